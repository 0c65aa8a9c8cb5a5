#include "storage/photo_folders.h"

#include "platform/known_folders.h"
#include "storage/app_file.h"
#include "storage/app_paths.h"
#include "utils/errors.h"
#include "utils/log.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <algorithm>

namespace {

// Folders whose own name starts with `prefix`: the direct entries of `root`,
// or every level below it when `recursive`. The listing is taken whole before
// anything is deleted, and symbolic links are never followed nor returned, so
// a link placed in the tree cannot lead a clean-up outside it.
QStringList matchingFolders(const QString &root, const QString &prefix, bool recursive)
{
    QStringList found;
    QDirIterator it(root, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks,
                    recursive ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
    while (it.hasNext()) {
        it.next();
        if (it.fileInfo().isSymLink())
            continue;
        if (it.fileName().startsWith(prefix))
            found.append(it.filePath());
    }
    // Parents before their children, so a nested match already gone is skipped.
    std::sort(found.begin(), found.end());
    return found;
}

void cleanOwnerFolders(const QString &prefix, bool recursive, const QString &doneLine, const QString &failLine)
{
    const QString root = PhotoFolders::basePhotoDirectory();
    if (!QFileInfo(root).isDir())
        return;
    for (const QString &folder : matchingFolders(root, prefix, recursive)) {
        try {
            if (AppFile::deleteDirectoryWithin(folder, root))
                Log::console(doneLine + folder);
        } catch (const std::exception &e) {
            Log::console(failLine + errorText(e));
        }
    }
}

} // namespace

QString PhotoFolders::basePhotoDirectory()
{
    try {
        return AppPaths::getPhotosDir();
    } catch (const std::exception &e) {
        Log::console(QStringLiteral("⚠️ basePhotoDirectory: ") + errorText(e));
        const QString fallback = KnownFolders::documentsDir() + QStringLiteral("/Ormelune/photos");
        QDir().mkpath(fallback);
        return fallback;
    }
}

void PhotoFolders::cleanAllForBonsai(const QString &bonsaiUuid)
{
    cleanOwnerFolders(QStringLiteral("bonsai_") + bonsaiUuid + QLatin1Char('_'), false,
                      QStringLiteral("🗑️ Supprimé : "), QStringLiteral("⚠️ cleanAllForBonsai: "));
}

void PhotoFolders::cleanAllForPot(const QString &potUuid)
{
    cleanOwnerFolders(QStringLiteral("pot_") + potUuid + QLatin1Char('_'), false,
                      QStringLiteral("🗑️ Supprimé pot : "), QStringLiteral("⚠️ cleanAllForPot: "));
}

void PhotoFolders::cleanAllForTravail(const QString &travailUuid)
{
    cleanOwnerFolders(QStringLiteral("travail_") + travailUuid + QLatin1Char('_'), true,
                      QStringLiteral("🗑️ Supprimé travail : "), QStringLiteral("⚠️ cleanAllForTravail: "));
}

void PhotoFolders::cleanAllForEspece(const QString &especeUuid)
{
    if (especeUuid.isEmpty())
        return;
    try {
        const QString especes = basePhotoDirectory() + QStringLiteral("/especes");
        const QString folder = especes + QLatin1Char('/') + especeUuid;
        if (QFileInfo(folder).isDir() && AppFile::deleteDirectoryWithin(folder, especes))
            Log::console(QStringLiteral("🗑️ Supprimé espèce : ") + folder);
    } catch (const std::exception &e) {
        Log::console(QStringLiteral("⚠️ cleanAllForEspece: ") + errorText(e));
    }
}

bool PhotoFolders::isSafeFolderPart(const QString &uuid)
{
    if (uuid.isEmpty() || uuid == QLatin1String(".") || uuid == QLatin1String(".."))
        return false;
    for (const QChar c : uuid)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control)
            return false;
    return true;
}
