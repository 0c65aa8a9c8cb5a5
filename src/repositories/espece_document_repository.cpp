/*
 * Keeps the files attached to species as rows of `espece_document` plus copies on disk in one
 * folder per species. A new attachment takes two calls: copyToAppDir puts the file in the folder
 * and returns its path, then insertDocument stores that path, shortened to the part below the data
 * root. Reading goes the other way, through resolvePath. Deletions commit the rows and their
 * deletion log entries first and touch the disk afterwards, because a file cannot be rolled back.
 */
#include "repositories/espece_document_repository.h"

#include "repositories/espece_document_writes.h"

#include "platform/sqlite_database.h"
#include "storage/app_file.h"
#include "storage/app_paths.h"
#include "storage/database_core.h"
#include "storage/deletion_log_service.h"
#include "storage/free_name_copy.h"
#include "storage/photo_folders.h"
#include "utils/errors.h"
#include "utils/log.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace ormelune {

namespace {

// The connection the writes run on, asked for on every call as the reads do.
std::shared_ptr<SqliteDatabase> database()
{
    return DatabaseCore::instance().database();
}

} // namespace

namespace {

// A species uuid names a folder: it must not be able to name another one.
bool isPlainFolderName(const QString &name)
{
    // The first character may not be a dot and the set has no slash or backslash, so ".", "/tmp"
    // and "a/b" fail; the empty string fails too, as one character is required. The second test
    // also turns down "a..b", which the pattern alone would let through.
    static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9_-][A-Za-z0-9._-]*$"));
    return allowed.match(name).hasMatch() && !name.contains(QStringLiteral(".."));
}

// Attachments are stored root-relative, like every other path, so that they
// travel with an archive and survive a move of the data root. A path that
// does not lie under the root is kept as given.
QString storedForm(const QString &path)
{
    // With the root "/data/app/", "/data/app/espece_documents/u1/a.pdf" becomes
    // "espece_documents/u1/a.pdf". Both sides are brought to forward slashes first, since
    // copyToAppDir returns native separators and the prefix test compares plain text.
    const QString slashed = QDir::fromNativeSeparators(path);
    if (AppPaths::isRelative(slashed))
        return path;
    QString root = QDir::fromNativeSeparators(AppPaths::getRoot());
    while (root.size() > 1 && root.endsWith(QLatin1Char('/')))
        root.chop(1);
    // The slash added to the root makes the match end at a folder boundary: "/data/app2/a.pdf"
    // does not count as lying under "/data/app". The same slash is the extra character skipped by
    // mid() below.
    if (!slashed.startsWith(root + QLatin1Char('/')))
        return path;
    return QDir::cleanPath(slashed.mid(root.size() + 1));
}

QList<EspeceDocument> toDocuments(const QList<Row> &rows)
{
    QList<EspeceDocument> out;
    out.reserve(rows.size());
    for (const Row &row : rows)
        out.append(EspeceDocument::fromMap(row));
    return out;
}

} // namespace

EspeceDocumentRepository &EspeceDocumentRepository::instance()
{
    static EspeceDocumentRepository repository(DatabaseCore::instance());
    return repository;
}

std::shared_ptr<SqliteDatabase> EspeceDocumentRepository::database()
{
    return m_core.database();
}

QList<EspeceDocument> EspeceDocumentRepository::fetchForEspece(const QString &especeUuid)
{
    return toDocuments(database()->queryTable(QStringLiteral("espece_document"), {}, QStringLiteral("espece_uuid = ?"),
                                              {especeUuid}, QStringLiteral("created_at DESC")));
}

// An unknown uuid gives an empty optional, not an error.
std::optional<EspeceDocument> EspeceDocumentRepository::fetchByUuid(const QString &uuid)
{
    const auto rows =
        database()->queryTable(QStringLiteral("espece_document"), {}, QStringLiteral("uuid = ?"), {uuid}, {}, 1);
    if (rows.isEmpty())
        return std::nullopt;
    return EspeceDocument::fromMap(rows.first());
}

qint64 EspeceDocumentWrites::insertDocument(const EspeceDocument &document)
{
    // The document passed in is left as it is: the path is shortened in the row alone, so the
    // caller's object still holds the path it was given.
    Row row = document.toMap();
    row.insert(QStringLiteral("path"), storedForm(document.path()));
    const qint64 id = database()->insert(QStringLiteral("espece_document"), row, ConflictRule::Ignore);
    LOG_DEV(Info, QStringLiteral("📎 Document inséré → id=%1, espece=%2").arg(id).arg(document.especeUuid()));
    return id;
}

QString EspeceDocumentRepository::folderFor(const QString &especeUuid)
{
    // The check comes before the uuid is joined to a path, so mkpath cannot be led to create a
    // folder elsewhere. An existing folder is fine: mkpath succeeds on it, which lets each copy
    // call this method again.
    if (!isPlainFolderName(especeUuid))
        throw AppError::forGrower(QStringLiteral("Identifiant d’espèce invalide : ") + especeUuid);
    const QString folder = AppPaths::getEspeceDocumentsDir() + QLatin1Char('/') + especeUuid;
    if (!QDir().mkpath(folder))
        throw AppError::forGrower(QStringLiteral("Impossible de créer le dossier « %1 »").arg(folder));
    return folder;
}

QString EspeceDocumentRepository::copyToAppDir(const QString &sourcePath, const QString &especeUuid)
{
    const QString folder = folderFor(especeUuid);
    // copyUnderFreeName returns a bare file name, which may differ from the source's when that one
    // is taken, so the destination is built from its result and not from sourcePath.
    const QString dest = folder + QLatin1Char('/') + copyUnderFreeName(sourcePath, folder);
    LOG_DEV(Info, QStringLiteral("📎 Fichier copié : %1 → %2").arg(sourcePath, dest));
    return QDir::toNativeSeparators(dest);
}

QList<EspeceDocument> EspeceDocumentWrites::deleteRowsForEspece(const QString &especeUuid)
{
    auto db = database();
    // Reading, logging and removing share one transaction, so the returned list is exactly the set
    // of rows removed. The caller needs it: once the rows are gone, nothing in the table tells
    // which files to delete.
    return db->transaction([&] {
        const QList<EspeceDocument> documents = EspeceDocumentRepository::instance().fetchForEspece(especeUuid);
        for (const EspeceDocument &document : documents) {
            DeletionLogService::instance().log(*db, document.uuid(), QStringLiteral("espece_document"));
            db->remove(QStringLiteral("espece_document"), QStringLiteral("uuid = ?"), {document.uuid()});
        }
        return documents;
    });
}

void EspeceDocumentWrites::deleteDocument(const EspeceDocument &document)
{
    auto db = database();
    db->transaction([&] {
        DeletionLogService::instance().log(*db, document.uuid(), QStringLiteral("espece_document"));
        db->remove(QStringLiteral("espece_document"), QStringLiteral("uuid = ?"), {document.uuid()});
    });
    // Runs after the commit. If the transaction throws, this line is not reached and the row still
    // has its file; if the file cannot be removed, deleteFile logs it and the row stays deleted.
    EspeceDocumentRepository::deleteFile(document.path());
}

void EspeceDocumentWrites::deleteAllForEspece(const QString &especeUuid)
{
    // The range expression is evaluated once, before the first turn, so every row is already
    // deleted and committed when the first file goes. One file that fails does not stop the
    // others, as deleteFile catches the error.
    for (const EspeceDocument &document : deleteRowsForEspece(especeUuid))
        EspeceDocumentRepository::deleteFile(document.path());
}

QString EspeceDocumentRepository::resolvePath(const QString &storedPath)
{
    // Root-relative; absolute when an earlier version attached it.
    return AppPaths::toAbsPath(storedPath);
}

void EspeceDocumentRepository::deleteFile(const QString &storedPath)
{
    // An empty path stands for no file; resolving it could only lead to a folder.
    if (storedPath.trimmed().isEmpty())
        return;
    try {
        const QString abs = resolvePath(storedPath);
        const QString folder = AppPaths::getEspeceDocumentsDir();
        const QFileInfo info(abs);
        // exists() follows links and is false for a link whose target is gone, hence the second
        // test: such a link is still an entry on disk to be judged by its place.
        const bool present = info.exists() || info.isSymLink();
        if (present && !AppFile::isInside(abs, folder)) {
            AppFile::deleteFileWithin(abs, folder); // refuses, with its "🚨" line
            return;
        }
        // The species' folder goes with its last attachment.
        if (AppFile::deleteFileWithin(abs, folder))
            PhotoFolders::removeEmptyFoldersAbove(abs, folder);
        LOG_DEV(Info, QStringLiteral("🗑️ Fichier supprimé : ") + storedPath);
    } catch (const std::exception &e) {
        LOG_DEV(Warning,
                QStringLiteral("⚠️ Impossible de supprimer le fichier : %1 → %2").arg(storedPath, errorText(e)));
    }
}

int EspeceDocumentWrites::repointEspece(SqliteDatabase &db, const QString &from, const QString &to, qint64 now)
{
    // Only the link to the species moves. The paths are unchanged, so the files remain in the
    // folder named after `from`, and deleteFile still finds them since it works from the stored
    // path. Runs on the caller's connection, to be part of its transaction.
    return db.execute(
        QStringLiteral("UPDATE espece_document SET espece_uuid = ?, updated_at = ? WHERE espece_uuid = ?"),
        {to, now, from});
}

} // namespace ormelune
