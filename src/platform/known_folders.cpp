/*
 * Answers where the program's folders are, from Qt's standard locations unless an override was set
 * for that kind. The overrides sit in one table shared by the whole process, and each lookup reads
 * it afresh, so setting or clearing one takes effect at the next call. The assets folder has no
 * override of its own: it follows the executable's.
 */
#include "platform/known_folders.h"

#include "ormelune_version.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QStandardPaths>

namespace ormelune {

namespace {

// Built at first use. No lock guards it, so overrides are to be set while no other thread looks a
// folder up.
QHash<int, QString> &overrides()
{
    static QHash<int, QString> o;
    return o;
}

} // namespace

QString KnownFolders::executableDir()
{
    if (auto it = overrides().constFind(int(Kind::Executable)); it != overrides().constEnd())
        return *it;
    return QCoreApplication::applicationDirPath();
}

QString KnownFolders::assetsDir()
{
    const QString exe = executableDir();
    QStringList candidates{exe + QStringLiteral("/assets"),
                           QDir::cleanPath(exe + QLatin1Char('/') + QStringLiteral(ORMELUNE_ASSETS_FROM_BIN))};
    // A test that stands in for the executable's folder sees only that one.
    if (!overrides().contains(int(Kind::Executable)))
        for (const QString &dataDir : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
            candidates << dataDir + QStringLiteral("/ormelune/assets");
    // Order decides: the first candidate with a data subfolder wins, so assets beside the
    // executable hide installed ones.
    for (const QString &dir : candidates)
        if (QFileInfo(dir + QStringLiteral("/data")).isDir())
            return dir;
    return candidates.first();
}

QString KnownFolders::appSupportDir()
{
    if (auto it = overrides().constFind(int(Kind::AppSupport)); it != overrides().constEnd())
        return *it;
    QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (dir.isEmpty())
        dir = QDir::homePath() + QStringLiteral("/.local/share/Ormelune");
    return dir;
}

QString KnownFolders::documentsDir()
{
    if (auto it = overrides().constFind(int(Kind::Documents)); it != overrides().constEnd())
        return *it;
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

void KnownFolders::setOverride(Kind kind, const QString &path)
{
    overrides().insert(int(kind), path);
}

void KnownFolders::clearOverrides()
{
    overrides().clear();
}

} // namespace ormelune
