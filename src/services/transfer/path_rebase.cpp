#include "services/transfer/path_rebase.h"

#include "platform/sqlite_database.h"
#include "repositories/bonsai_repository.h"
#include "repositories/bonsai_writes.h"
#include "repositories/espece_repository.h"
#include "repositories/espece_writes.h"
#include "repositories/pot_repository.h"
#include "repositories/pot_writes.h"
#include "repositories/travail_repository.h"
#include "repositories/travail_writes.h"
#include "services/transfer/transfer_internal.h"
#include "storage/app_file.h"
#include "storage/app_paths.h"
#include "storage/database_core.h"
#include "utils/log.h"

#include <QFileInfo>

namespace ormelune {

using namespace TransferInternal;

namespace {

// A rewritten path is taken only when it names a file that really lies in
// `folder` of the root: a stored path from an archive must not steer the row
// at a file elsewhere through ".." pieces.
bool existsWithin(const QString &relPath, const QString &folder)
{
    if (!AppFile::exists(relPath))
        return false;
    return AppFile::isInside(AppPaths::toAbsPath(relPath), AppPaths::toAbsPath(folder));
}

bool isPlainSegment(const QString &s)
{
    return !s.isEmpty() && s != QLatin1String(".") && s != QLatin1String("..") && !s.contains(QLatin1Char('/'))
        && !s.contains(QLatin1Char('\\'));
}

} // namespace

namespace PathRebase {

void rebaseAllPathsForCurrentRoot()
{
    auto db = DatabaseCore::instance().database();
    rebasePhotoPaths(*db);
    BonsaiWrites::updateCoverPhotoPaths();
    PotWrites::updatePotCoverPhotoPaths();
    TravailWrites::updateTravailCoverPhotoPaths();
    EspeceWrites::updateEspeceCoverPhotoPaths();
    rebaseEspecePhotoPaths(*db);
    rebaseEspeceDocumentPaths(*db);
    rebaseDocumentThumbnailPaths(*db);
}

void rebasePhotoPaths(SqliteDatabase &db)
{
    // Streamed: only the rows whose path changes are kept, and a path
    // already in its place (every row, after an import) costs no look-up.
    QList<QPair<QVariant, QString>> moved;
    db.forEachRow(QStringLiteral("SELECT uuid, path FROM photo"), {}, [&](const StatementRow &row) {
        if (row.kind(1) != StatementRow::Kind::Text)
            return;
        const QString stored = row.text(1);
        const auto part = photoTreePart(stored);
        if (!part)
            return;
        const QString rebased = QStringLiteral("photos/") + *part;
        if (rebased == stored)
            return;
        if (existsWithin(rebased, QStringLiteral("photos")))
            moved.append({row.value(0), rebased});
        else
            LOG_CONSOLE(Warning,
                        QStringLiteral("⚠️ Fichier manquant après rebase, entrée conservée : ") + stored);
    });
    // Joins the transaction of an import when one is open.
    db.transaction([&] {
        for (const auto &[uuid, rebased] : std::as_const(moved))
            // updated_at stays: the picture itself did not change.
            db.execute(QStringLiteral("UPDATE photo SET path = ? WHERE uuid = ?"), {rebased, uuid});
    });
}

void rebaseEspecePhotoPaths(SqliteDatabase &db)
{
    const QList<Row> rows = db.query(QStringLiteral("SELECT uuid, photo_path FROM espece"));
    for (const Row &row : rows) {
        const QString stored = textOf(row.value(QStringLiteral("photo_path")));
        if (stored.isEmpty())
            continue;
        const auto part = photoTreePart(stored);
        if (!part)
            continue;
        const QString rebased = QStringLiteral("photos/") + *part;
        if (existsWithin(rebased, QStringLiteral("photos"))) {
            db.execute(QStringLiteral("UPDATE espece SET photo_path = ? WHERE uuid = ?"),
                       {rebased, row.value(QStringLiteral("uuid"))});
        } else {
            LOG_CONSOLE(Warning, QStringLiteral("⚠️ Fichier d'espèce manquant pour ") + stored);
        }
    }
}

void rebaseEspeceDocumentPaths(SqliteDatabase &db, const AttachmentMove &move)
{
    const QList<Row> rows = db.query(QStringLiteral("SELECT uuid, path, espece_uuid FROM espece_document"));
    for (const Row &row : rows) {
        const QString uuid = textOf(row.value(QStringLiteral("uuid")));
        const QString stored = textOf(row.value(QStringLiteral("path")));
        const QString especeUuid = textOf(row.value(QStringLiteral("espece_uuid")));
        if (uuid.isEmpty() || stored.isEmpty() || especeUuid.isEmpty())
            continue;
        QString slashed = stored;
        slashed.replace(QLatin1Char('\\'), QLatin1Char('/'));
        const QString baseName = slashed.section(QLatin1Char('/'), -1);
        // A species uuid or a file name that is not one plain path piece
        // would aim outside the species' own folder.
        if (!isPlainSegment(especeUuid) || !isPlainSegment(baseName)) {
            LOG_CONSOLE(Warning, QStringLiteral("⚠️ PDF espèce manquant après rebase : ") + stored);
            continue;
        }
        const QString folder = QStringLiteral("espece_documents/") + especeUuid;
        const QString target = folder + QLatin1Char('/') + baseName;
        if (stored == target)
            continue;
        if (existsWithin(target, QStringLiteral("espece_documents"))) {
            // updated_at stays: the path follows this computer's folders,
            // the attachment did not change.
            db.execute(QStringLiteral("UPDATE espece_document SET path = ? WHERE uuid = ?"), {target, uuid});
        } else if (existsWithin(slashed, QStringLiteral("espece_documents"))) {
            // In the folder of another species (one merged away by its
            // name): it follows its species when it may be moved, else it
            // stays where it is, its row still naming it.
            if (!move || QFileInfo(AppPaths::toAbsPath(slashed)).isSymLink())
                continue;
            const QString moved = move(slashed, folder);
            // updated_at stays: following its species is no edit of the
            // attachment.
            db.execute(QStringLiteral("UPDATE espece_document SET path = ? WHERE uuid = ?"), {moved, uuid});
            LOG_CONSOLE(
                Info, QStringLiteral("📎 PDF espèce rangé dans le dossier de son espèce : %1 → %2").arg(stored, moved));
        } else {
            LOG_CONSOLE(Warning, QStringLiteral("⚠️ PDF espèce manquant après rebase : ") + stored);
        }
    }
}

void rebaseDocumentThumbnailPaths(SqliteDatabase &db)
{
    static const QString folder = QStringLiteral("biblio_documents/thumbnails");
    const QList<Row> rows = db.query(QStringLiteral(
        "SELECT uuid, thumbnail_path FROM documents WHERE thumbnail_path IS NOT NULL AND thumbnail_path != ''"));
    for (const Row &row : rows) {
        const QString uuid = textOf(row.value(QStringLiteral("uuid")));
        const QString stored = textOf(row.value(QStringLiteral("thumbnail_path")));
        QString slashed = stored;
        slashed.replace(QLatin1Char('\\'), QLatin1Char('/'));
        const QString baseName = slashed.section(QLatin1Char('/'), -1);
        if (uuid.isEmpty() || !isPlainSegment(baseName))
            continue;
        const QString target = folder + QLatin1Char('/') + baseName;
        if (stored == target)
            continue;
        if (existsWithin(target, folder)) {
            // updated_at stays: the thumbnail is drawn from the document, which
            // did not change.
            db.execute(QStringLiteral("UPDATE documents SET thumbnail_path = ? WHERE uuid = ?"), {target, uuid});
        } else {
            LOG_CONSOLE(Warning, QStringLiteral("⚠️ Miniature manquante après rebase : ") + stored);
        }
    }
}

} // namespace PathRebase

} // namespace ormelune
