#include "services/photos/photo_crop.h"

#include "platform/clock.h"
#include "platform/sqlite_database.h"
#include "repositories/photo_repository.h"
#include "repositories/photo_writes.h"
#include "services/photos/app_image_provider.h"
#include "storage/app_paths.h"
#include "storage/database_core.h"
#include "storage/photo_file_guard.h"
#include "storage/safe_file.h"
#include "utils/errors.h"
#include "utils/json_util.h"
#include "utils/log.h"
#include "utils/seam.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <algorithm>

namespace ormelune {

namespace {

ORMELUNE_SEAM(StepHook, void(const char *step));

void stepDone(const char *step)
{
    StepHook::reached(step);
}

// One note per crop under way, in a folder of the data root the start
// reads: no walk of the picture folders is needed to find them.
QString notesFolder()
{
    return AppPaths::getRoot() + QStringLiteral("/.recadrages_en_cours");
}

// Where the new picture waits, beside the one it replaces, under a name no
// row uses.
QString pendingPathOf(const QString &target)
{
    const QFileInfo info(target);
    return info.path() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".recadrage");
}

enum class Within
{
    Root,
    Photos
};

void removeQuietly(const QString &file, Within within)
{
    try {
        SafeFile::removeFileWithin(file, within == Within::Photos ? AppPaths::getPhotosDir() : AppPaths::getRoot());
    } catch (const std::exception &e) {
        LOG_CONSOLE(Warning,
                    QStringLiteral("⚠️ Reste d’un recadrage non retiré : %1 — %2").arg(file, errorText(e)));
    }
}

// The new picture takes the old one's place, then the note goes.
void putInPlace(const QString &pending, const QString &target, const QString &note)
{
    SafeFile::commit(pending, target);
    stepDone("replaced");
    removeQuietly(note, Within::Root);
}

} // namespace

void PhotoCrop::replacePicture(const QString &path, const QByteArray &bytes)
{
    AppPaths::requireRoot();
    const QString target = PhotoFileGuard::writablePath(path);
    if (!QFileInfo(target).isFile())
        throw AppError::forGrower(
            QStringLiteral("Cette photo n’est plus sur le disque (disque débranché, fichier déplacé ou supprimé) : le "
                           "recadrage n’a pas été enregistré."));
    // A time no row of the picture had yet: the start tells a committed crop
    // from one that was not by it, whatever the clock says.
    const qint64 stamp = std::max(Clock::nowMs(), PhotoRepository::instance().latestUpdateOfPath(path) + 1);
    const QString pending = pendingPathOf(target);
    const QString folder = notesFolder();
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder))
        SafeFile::checkWritable(folder + QStringLiteral("/note.json"));
    const QString note =
        folder + QLatin1Char('/') + QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".json");
    Json content = Json::object();
    content["path"] = toStd(path);
    content["updated_at"] = stamp;
    SafeFile::write(note, dumpJson(content) + '\n');
    stepDone("note");
    try {
        SafeFile::write(pending, bytes);
        stepDone("picture");
        DatabaseCore::instance().database()->transaction([&] { PhotoWrites::touchPhotoByPath(path, stamp); });
    } catch (...) {
        removeQuietly(pending, Within::Photos);
        removeQuietly(note, Within::Root);
        throw;
    }
    stepDone("commit");
    // The rows say the crop is kept: from here on the start finishes it,
    // should the picture not take its place now.
    try {
        putInPlace(pending, target, note);
    } catch (...) {
        AppImageProvider::instance().evict(path);
        throw;
    }
    stepDone("done");
    LOG_CONSOLE(Info, QStringLiteral("✅ Recadrage écrit (%1 octets) : %2").arg(bytes.size()).arg(path));
    AppImageProvider::instance().evict(path);
}

void PhotoCrop::finishInterrupted()
{
    QString folder;
    try {
        folder = notesFolder();
    } catch (const std::exception &e) {
        LOG_CONSOLE(Warning, QStringLiteral("⚠️ Recadrages interrompus non vérifiés : ") + errorText(e));
        return;
    }
    const QStringList notes = QDir(folder).entryList({QStringLiteral("*.json")}, QDir::Files);
    for (const QString &name : notes) {
        const QString note = folder + QLatin1Char('/') + name;
        try {
            QFile file(note);
            if (!file.open(QIODevice::ReadOnly))
                throw AppError(QStringLiteral("note illisible : ") + file.errorString());
            const QByteArray bytes = file.readAll();
            file.close();
            QString path;
            qint64 stamp = 0;
            try {
                const Json content = parseJson(bytes);
                path = fromStd(content.value("path", std::string()));
                stamp = content.value("updated_at", qint64(0));
            } catch (const std::exception &) {
                // A note is written whole: a damaged one names nothing to settle.
            }
            if (path.isEmpty() || stamp <= 0) {
                LOG_CONSOLE(Warning, QStringLiteral("⚠️ Note de recadrage illisible retirée : ") + note);
                removeQuietly(note, Within::Root);
                continue;
            }
            const QString target = PhotoFileGuard::writablePath(path);
            const QString pending = pendingPathOf(target);
            if (!QFileInfo(pending).isFile()) {
                removeQuietly(note, Within::Root);
                continue;
            }
            if (PhotoRepository::instance().pathUpdatedAt(path, stamp)) {
                putInPlace(pending, target, note);
                LOG_CONSOLE(Info, QStringLiteral("✂️ Recadrage interrompu terminé : ") + path);
            } else {
                SafeFile::removeFileWithin(pending, AppPaths::getPhotosDir());
                removeQuietly(note, Within::Root);
                LOG_CONSOLE(Info, QStringLiteral("↩️ Recadrage interrompu annulé : ") + path);
            }
            AppImageProvider::instance().evict(path);
        } catch (const std::exception &e) {
            LOG_CONSOLE(Warning,
                        QStringLiteral("⚠️ Recadrage interrompu non réglé (%1) : %2").arg(note, errorText(e)));
        }
    }
}

void PhotoCrop::setStepHookForTesting(std::function<void(const char *)> hook)
{
    StepHook::set(std::move(hook));
}

} // namespace ormelune
