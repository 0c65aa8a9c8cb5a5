/*
 * Keeps the rows of the `documents` table in step with the PDFs and thumbnails on disk. Reads turn
 * rows into BiblioDocument records, while the writes go through the shared connection and mostly
 * touch a few columns of one row. Deletion has an order: the row goes first and the files after,
 * because a PDF is kept as long as a row names it. Stored paths may come from another system, so
 * they are compared by their last segment once the slashes are unified. The folder scan works the
 * other way round, rewriting rows from what is really on disk.
 */
#include "repositories/biblio_document_repository.h"

#include "repositories/biblio_document_writes.h"

#include "platform/clock.h"
#include "platform/sqlite_database.h"
#include "storage/app_file.h"
#include "storage/app_paths.h"
#include "storage/database_core.h"
#include "storage/deletion_log_service.h"
#include "storage/document_thumbnail_files.h"
#include "storage/free_name_copy.h"
#include "utils/errors.h"
#include "utils/log.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

namespace ormelune {

namespace {

// The connection the writes run on, asked for on every call as the reads do.
std::shared_ptr<SqliteDatabase> database()
{
    return DatabaseCore::instance().database();
}

} // namespace

namespace {

const QString kTable = QStringLiteral("documents");
const QString kFolder = QStringLiteral("biblio_documents");

// A missing column and an SQL NULL both come back as an empty string, so callers need a single
// isEmpty() test.
QString textOf(const QVariant &v)
{
    return v.isValid() && !v.isNull() ? v.toString() : QString();
}

QString slashed(QString value)
{
    value.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return value;
}

// Begins with "/" or a drive letter, once "\" reads as "/".
bool looksAbsolute(const QString &slashedValue)
{
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:/"));
    return slashedValue.startsWith(QLatin1Char('/')) || drive.match(slashedValue).hasMatch();
}

// Empty parts are skipped, so a trailing slash does not hide the name: "docs/guide.pdf/" gives
// "guide.pdf", while "/" alone gives an empty string.
QString lastNonEmptySegment(const QString &slashedValue)
{
    const QStringList parts = slashedValue.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return parts.isEmpty() ? QString() : parts.last();
}

// A document uuid is used as a file name: it must not name another folder.
bool isPlainName(const QString &name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'))
        && name != QLatin1String(".") && name != QLatin1String("..");
}

// The library PDF of a deleted document: only a file of that name directly
// inside biblio_documents/, and only while no remaining row names it.
void deleteLibraryPdf(SqliteDatabase &db, const QString &storedFilePath)
{
    try {
        // Empty parts are kept here, unlike in lastNonEmptySegment(): "docs/" gives an empty name,
        // which stops the deletion instead of aiming at a file called "docs".
        const QString name = slashed(storedFilePath).split(QLatin1Char('/')).last();
        if (name.isEmpty())
            return;
        // Rows are compared in memory because they may hold folders or backslashes that an SQL
        // equality would miss. The document's own row must already be gone, or it would match
        // itself and the PDF would stay.
        for (const Row &row : db.query(QStringLiteral("SELECT file_path FROM documents"))) {
            const QString other = lastNonEmptySegment(slashed(textOf(row.value(QStringLiteral("file_path")))));
            // Ignoring case errs towards keeping: deleting "Guide.pdf" while another row holds
            // "D:\docs\guide.PDF" leaves the file, since both names may open the same one.
            if (other.compare(name, Qt::CaseInsensitive) == 0) {
                LOG_DEV(Info, QStringLiteral("📎 PDF conservé, encore utilisé par un autre document : ") + name);
                return;
            }
        }
        const QString folder = AppPaths::toAbsPath(kFolder);
        // Only the last segment is joined to the library folder: a row storing "/home/x/guide.pdf"
        // can cost biblio_documents/guide.pdf, not the file in /home/x.
        AppFile::deleteFileWithin(folder + QLatin1Char('/') + name, folder);
    } catch (const std::exception &e) {
        LOG_DEV(Warning,
                QStringLiteral("⚠️ Impossible de supprimer le PDF : %1 → %2").arg(storedFilePath, errorText(e)));
    }
}

// The thumbnail of a deleted document is biblio_documents/thumbnails/<uuid>.png
// of the current root, whatever folder the stored path names; a stored path
// naming another file is left alone.
void deleteOwnThumbnail(const QString &uuid, const std::optional<QString> &stored)
{
    if (!stored || stored->isEmpty())
        return;
    const QString expected = uuid + QStringLiteral(".png");
    // For uuid "a1", a stored "old\thumbnails\a1.png" passes because its last segment is "a1.png";
    // "b2.png" is refused.
    if (!isPlainName(uuid) || lastNonEmptySegment(slashed(*stored)) != expected) {
        LOG_CONSOLE(Warning, QStringLiteral("🚨 Suppression refusée (miniature d'un autre document) : ") + *stored);
        return;
    }
    // The path is rebuilt from the uuid; the stored value served only as a check.
    DocumentThumbnailFiles::deleteThumbnail(DocumentThumbnailFiles::relativePathFor(uuid));
}

} // namespace

BiblioDocumentRepository &BiblioDocumentRepository::instance()
{
    static BiblioDocumentRepository repository(DatabaseCore::instance());
    return repository;
}

// Inside this class the name hides the free database() above, so the reads go through m_core and
// the writes through the free function; both reach the same DatabaseCore.
std::shared_ptr<SqliteDatabase> BiblioDocumentRepository::database()
{
    return m_core.database();
}

QList<BiblioDocument> BiblioDocumentRepository::fetchAll()
{
    QList<BiblioDocument> out;
    for (const Row &row : database()->queryTable(kTable, {}, {}, {}, QStringLiteral("created_at DESC")))
        out.append(BiblioDocument::fromMap(row));
    return out;
}

std::optional<BiblioDocument> BiblioDocumentRepository::fetchByUuid(const QString &uuid)
{
    const auto rows = database()->queryTable(kTable, {}, QStringLiteral("uuid = ?"), {uuid}, {}, 1);
    if (rows.isEmpty())
        return std::nullopt;
    return BiblioDocument::fromMap(rows.first());
}

void BiblioDocumentWrites::insert(const BiblioDocument &document)
{
    // With Replace, a row already holding this uuid gives way to the new one as a whole, so
    // columns absent from toMap() do not survive from the old row.
    database()->insert(kTable, document.toMap(), ConflictRule::Replace);
    LOG_DEV(Info, QStringLiteral("📚 Document inséré → %1 \"%2\"").arg(document.uuid(), document.title));
}

void BiblioDocumentWrites::update(BiblioDocument &document)
{
    // Stamped on the caller's object before toMap(), so the record in memory and the row carry the
    // same time.
    document.updatedAt = Clock::nowMs();
    Row values = document.toMap();
    // The uuid is the key of the WHERE clause and is not rewritten. All the other columns of the
    // map are, so a stale record overwrites newer values.
    values.remove(QStringLiteral("uuid"));
    database()->update(kTable, values, QStringLiteral("uuid = ?"), {document.uuid()});
    LOG_DEV(Info, QStringLiteral("✏️ Document mis à jour → ") + document.uuid());
}

// Common path of the edits made from the document's sheet. The returned time is the one written to
// updated_at, so a caller can copy it into its own record; it comes back even when no row has this
// uuid.
qint64 BiblioDocumentWrites::updateEditedColumns(const QString &uuid, const Row &values)
{
    static const QSet<QString> editable{QStringLiteral("title"),       QStringLiteral("author"),
                                        QStringLiteral("description"), QStringLiteral("doc_category"),
                                        QStringLiteral("status"),      QStringLiteral("is_favorite")};
    // Checked in full before anything is written: one refused column, such as file_path or
    // last_page, cancels the whole edit.
    for (const QString &column : values.keys())
        if (!editable.contains(column))
            throw AppError(QStringLiteral("Colonne non modifiable depuis la fiche du document : ") + column);
    const qint64 now = Clock::nowMs();
    Row stamped = values;
    stamped.insert(QStringLiteral("updated_at"), now);
    database()->update(kTable, stamped, QStringLiteral("uuid = ?"), {uuid});
    LOG_DEV(Info, QStringLiteral("✏️ Document mis à jour → ") + uuid);
    return now;
}

qint64 BiblioDocumentWrites::setFavorite(const QString &uuid, bool favorite)
{
    return updateEditedColumns(uuid, Row{{"is_favorite", qint64(favorite ? 1 : 0)}});
}

qint64 BiblioDocumentWrites::setStatus(const QString &uuid, ReadStatus status)
{
    return updateEditedColumns(uuid, Row{{"status", ReadStatusExt::value(status)}});
}

qint64 BiblioDocumentWrites::updateDetails(const QString &uuid, const QString &title,
                                           const std::optional<QString> &author,
                                           const std::optional<QString> &docCategory,
                                           const std::optional<QString> &description)
{
    // An absent value is written as NULL and clears its column; it does not mean "leave
    // unchanged".
    const auto nullable = [](const std::optional<QString> &v) { return v ? QVariant(*v) : QVariant(); };
    return updateEditedColumns(uuid,
                               Row{{"title", title},
                                   {"author", nullable(author)},
                                   {"doc_category", nullable(docCategory)},
                                   {"description", nullable(description)}});
}

// Records the reading position and derives the status from it. Reaching the last page while it is
// shown gives done; otherwise a done document stays done and one in another status becomes
// reading.
void BiblioDocumentWrites::updateLastPage(const QString &uuid, qint64 page, std::optional<qint64> pageCount,
                                          bool pageShown)
{
    auto db = database();
    std::optional<QString> status;
    // With 120 pages, page 120 gives done only if pageShown is true. Page 119, an unknown count or
    // a page not shown goes to the other branch.
    if (pageShown && pageCount && page >= *pageCount) {
        status = ReadStatusExt::value(ReadStatus::done);
    } else {
        // The current status is read first so that reopening a finished document at page 5 does
        // not turn it back to reading. Without a row, status stays unset and the update below
        // matches nothing.
        const auto rows = db->query(QStringLiteral("SELECT status FROM documents WHERE uuid = ? LIMIT 1"), {uuid});
        if (!rows.isEmpty()) {
            const bool done =
                textOf(rows.first().value(QStringLiteral("status"))) == ReadStatusExt::value(ReadStatus::done);
            status = ReadStatusExt::value(done ? ReadStatus::done : ReadStatus::reading);
        }
    }
    Row values{{"last_page", page}, {"updated_at", Clock::nowMs()}};
    if (status)
        values.insert(QStringLiteral("status"), *status);
    // An unknown or zero count is left out of the update, so a count stored earlier is kept.
    if (pageCount && *pageCount > 0)
        values.insert(QStringLiteral("page_count"), *pageCount);
    db->update(kTable, values, QStringLiteral("uuid = ?"), {uuid});
}

void BiblioDocumentWrites::updateThumbnail(const QString &uuid, const QString &thumbnailPath)
{
    // updated_at is left alone: a new thumbnail does not count as an edit of the document.
    database()->update(kTable, Row{{"thumbnail_path", thumbnailPath}}, QStringLiteral("uuid = ?"), {uuid});
}

void BiblioDocumentWrites::deleteDocumentRow(const QString &uuid)
{
    auto db = database();
    // The log entry and the removal share one transaction, so a failure in either leaves neither.
    // The files are not touched here; deleteDocumentFiles() handles them afterwards.
    db->transaction([&] {
        DeletionLogService::instance().log(*db, uuid, kTable);
        db->remove(kTable, QStringLiteral("uuid = ?"), {uuid});
    });
}

void BiblioDocumentRepository::deleteDocumentFiles(const BiblioDocument &document)
{
    deleteLibraryPdf(*database(), document.filePath());
    deleteOwnThumbnail(document.uuid(), document.thumbnailPath());
}

QString BiblioDocumentRepository::resolveAbsolutePath(const QString &storedFilePath)
{
    QString value = slashed(storedFilePath);
    if (looksAbsolute(value)) {
        // A path absolute on this system is returned exactly as stored, even if nothing exists
        // there. On Linux "C:\docs\guide.pdf" fails this test, is cut to "guide.pdf" and is looked
        // up in the library folder.
        if (QDir::isAbsolutePath(storedFilePath))
            return storedFilePath;
        // Written on another system: only its file name still means something.
        value = lastNonEmptySegment(value);
    }
    return QDir(AppPaths::getBiblioDocumentsDir()).filePath(value);
}

std::optional<QString> BiblioDocumentRepository::resolveToLocalPath(const QString &storedFilePath)
{
    // An empty value or one ending in a slash names no file; resolved, it could only lead to a
    // folder.
    if (slashed(storedFilePath).split(QLatin1Char('/')).last().isEmpty())
        return std::nullopt;
    const QString path = resolveAbsolutePath(storedFilePath);
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    return path;
}

QString BiblioDocumentRepository::copyToAppDir(const QString &absSourcePath)
{
    AppFile::createDirectory(kFolder);
    // The name returned is the one the copy really received, which can differ from the source's
    // when that was taken. Store this one.
    const QString name = copyUnderFreeName(absSourcePath, AppPaths::toAbsPath(kFolder));
    LOG_DEV(Info, QStringLiteral("📎 PDF copié : %1 → biblio_documents/%2").arg(absSourcePath, name));
    return name;
}

// Matches rows to the folder's PDFs by file name, ignoring case, and rewrites those not stored as
// the bare name on disk. Rows whose file is not in the folder keep their path.
BiblioDocumentRepository::ScanResult BiblioDocumentWrites::relinkAndScanFolder()
{
    const QString folder = AppPaths::getBiblioDocumentsDir();
    QStringList names;
    QSet<QString> exactNames;
    QHash<QString, QString> byLower;
    for (const QFileInfo &info : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name)) {
        if (!info.filePath().toLower().endsWith(QStringLiteral(".pdf")))
            continue;
        names.append(info.fileName());
        exactNames.insert(info.fileName());
        // Where two files differ only by case, this map keeps the last one listed; exactNames lets
        // a row that spells either name exactly keep its own.
        byLower.insert(info.fileName().toLower(), info.fileName());
    }

    auto db = DatabaseCore::instance().database();
    BiblioDocumentRepository::ScanResult result;
    QSet<QString> referenced;
    // All rewrites of file_path are committed together, so a failure midway leaves the rows as
    // they were.
    db->transaction([&] {
        for (const Row &row : db->query(QStringLiteral("SELECT uuid, file_path FROM documents"))) {
            const QString uuid = textOf(row.value(QStringLiteral("uuid")));
            if (uuid.isEmpty())
                continue;
            const QString stored = textOf(row.value(QStringLiteral("file_path")));
            const QString value = slashed(stored);
            const QString fileName = lastNonEmptySegment(value);
            if (fileName.isEmpty() || !byLower.contains(fileName.toLower()))
                continue;
            // The name as the folder spells it: "guide.pdf" does not open
            // "Guide.PDF" on a file system that tells letter cases apart.
            const QString onDisk = exactNames.contains(fileName) ? fileName : byLower.value(fileName.toLower());
            // A stored "C:\old\guide.pdf" with "Guide.PDF" in the folder becomes "Guide.PDF". A
            // row already holding the exact name is not written, so its updated_at does not move.
            if (looksAbsolute(value) || stored != onDisk) {
                db->update(kTable, Row{{"file_path", onDisk}, {"updated_at", Clock::nowMs()}},
                           QStringLiteral("uuid = ?"), {uuid});
                result.relinkedUuids.append(uuid);
                LOG_DEV(Info, QStringLiteral("🔗 [BiblioDoc] Relinké : %1 → %2").arg(uuid, onDisk));
            }
            // Recorded for rewritten and untouched rows alike, in lower case, to match the test
            // that fills unlinked.
            referenced.insert(fileName.toLower());
        }
    });
    for (const QString &name : names)
        if (!referenced.contains(name.toLower()))
            result.unlinked.append(name);

    relinkExistingThumbnails(*db);
    return result;
}

// Gives a thumbnail path back to rows that have none when the file expected for their uuid exists.
// Rows already holding a path are not selected, and updated_at does not change.
void BiblioDocumentWrites::relinkExistingThumbnails(SqliteDatabase &db)
{
    const auto rows = db.query(
        QStringLiteral("SELECT uuid, thumbnail_path FROM documents WHERE thumbnail_path IS NULL OR thumbnail_path = ?"),
        {QString()});
    int relinked = 0;
    for (const Row &row : rows) {
        const QString uuid = textOf(row.value(QStringLiteral("uuid")));
        // The uuid becomes part of a file path, so one containing a slash is skipped before the
        // disk is looked at.
        if (!isPlainName(uuid))
            continue;
        const QString rel = DocumentThumbnailFiles::relativePathFor(uuid);
        if (!AppFile::exists(rel))
            continue;
        // Root-relative, like every stored path, so that it survives a move.
        db.update(kTable, Row{{"thumbnail_path", rel}}, QStringLiteral("uuid = ?"), {uuid});
        ++relinked;
    }
    if (relinked > 0)
        LOG_DEV(Info, QStringLiteral("🖼 [BiblioDoc] %1 miniature(s) re-liée(s)").arg(relinked));
}

} // namespace ormelune
