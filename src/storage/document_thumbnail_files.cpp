/*
 * Maps a document uuid to its thumbnail and failure-note paths, deletes those files within one
 * folder, and remembers which version of a PDF could not be drawn. recordFailure writes a stamp
 * made of the PDF's size and modification time, and failedBefore compares that note with a fresh
 * stamp, so a changed file no longer matches. clearFailure and deleteThumbnail remove the note.
 * Nothing is held in memory: the files on disk are the only state.
 */
#include "storage/document_thumbnail_files.h"

#include "storage/app_file.h"
#include "storage/app_paths.h"
#include "utils/errors.h"
#include "utils/log.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace ormelune {

namespace {

const QString kFailureSuffix = QStringLiteral(".failed");

// What identifies the version of a file that failed: its size and its
// modification time, to the millisecond.
QByteArray fileStamp(const QString &absPath)
{
    const QFileInfo info(absPath);
    // A missing file, or a folder, gives an empty stamp: recordFailure then writes no note and
    // failedBefore answers false.
    if (!info.isFile())
        return {};
    // A file of 1234 bytes modified at 1700000000000 ms gives "1234 1700000000000\n". The content
    // is not read, so a rewrite that keeps both numbers counts as the same version.
    return QByteArray::number(info.size()) + ' ' + QByteArray::number(info.lastModified().toMSecsSinceEpoch()) + '\n';
}

} // namespace

QString DocumentThumbnailFiles::relativeFolder()
{
    return QStringLiteral("biblio_documents/thumbnails");
}

QString DocumentThumbnailFiles::relativePathFor(const QString &uuid)
{
    return relativeFolder() + QLatin1Char('/') + uuid + QStringLiteral(".png");
}

QString DocumentThumbnailFiles::thumbnailsFolder()
{
    return AppPaths::toAbsPath(relativeFolder());
}

void DocumentThumbnailFiles::deleteThumbnail(const QString &thumbnailPath)
{
    if (thumbnailPath.isEmpty())
        return;
    try {
        const QString abs = AppPaths::toAbsPath(thumbnailPath);
        const QFileInfo info(abs);
        const QString folder = thumbnailsFolder();
        const bool inFolder = QDir(info.absolutePath()).canonicalPath() == QDir(folder).canonicalPath();
        const bool isThumbnail = inFolder && info.fileName().endsWith(QStringLiteral(".png"), Qt::CaseInsensitive);
        // A document whose cover could never be drawn has only its note.
        const QString note = QDir(folder).filePath(info.completeBaseName() + kFailureSuffix);
        // This has to come before the existence test below, which returns early when there is no
        // picture and would leave the note behind. For "ab.png" the note is "ab.failed".
        if (isThumbnail && QFileInfo::exists(note))
            AppFile::deleteFileWithin(note, folder);
        // exists() follows links and is false for a link whose target is gone; the second test
        // lets such a link go on to be deleted.
        if (!info.exists() && !info.isSymLink())
            return;
        if (!isThumbnail) {
            LOG_CONSOLE(Warning,
                        QStringLiteral("🚨 Suppression refusée (pas une miniature de %1) : %2").arg(folder, abs));
            return;
        }
        AppFile::deleteFileWithin(abs, folder);
    } catch (const std::exception &e) {
        LOG_DEV(
            Warning,
            QStringLiteral("⚠️ [Thumbnail] Suppression impossible : %1 → %2").arg(thumbnailPath, errorText(e)));
    }
}

QString DocumentThumbnailFiles::failureNotePathFor(const QString &uuid)
{
    return relativeFolder() + QLatin1Char('/') + uuid + kFailureSuffix;
}

void DocumentThumbnailFiles::recordFailure(const QString &uuid, const QString &absPdfPath)
{
    try {
        const QByteArray stamp = fileStamp(absPdfPath);
        if (stamp.isEmpty())
            return;
        AppFile::createDirectory(relativeFolder());
        AppFile::writeBytes(failureNotePathFor(uuid), stamp);
    } catch (const std::exception &e) {
        LOG_DEV(Warning,
                QStringLiteral("⚠️ [Thumbnail] Échec non mémorisé : %1 → %2").arg(uuid, errorText(e)));
    }
}

bool DocumentThumbnailFiles::failedBefore(const QString &uuid, const QString &absPdfPath)
{
    try {
        QFile note(AppPaths::toAbsPath(failureNotePathFor(uuid)));
        if (!note.open(QIODevice::ReadOnly))
            return false;
        const QByteArray stamp = fileStamp(absPdfPath);
        // Two 64-bit numbers, a space and a newline fit well within 256 bytes, so a longer note
        // cannot match. Without the isEmpty test, an empty note and a missing PDF would compare
        // equal.
        return !stamp.isEmpty() && note.read(256) == stamp;
    } catch (const std::exception &) {
        return false;
    }
}

void DocumentThumbnailFiles::clearFailure(const QString &uuid)
{
    try {
        const QString abs = AppPaths::toAbsPath(failureNotePathFor(uuid));
        if (QFileInfo::exists(abs))
            AppFile::deleteFileWithin(abs, thumbnailsFolder());
    } catch (const std::exception &e) {
        LOG_DEV(Warning,
                QStringLiteral("⚠️ [Thumbnail] Note d'échec non effacée : %1 → %2").arg(uuid, errorText(e)));
    }
}

} // namespace ormelune
