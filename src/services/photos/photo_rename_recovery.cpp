/*
 * Repairs what an interrupted picture move left behind, one journal entry at a time. For each
 * entry the stored paths are relinked to files found on disk, a half-moved owner folder is joined
 * to its current one, the old folder is removed if empty, and the entry is dropped last. That
 * order matters, because an exception at an earlier step leaves the entry in the journal to be
 * tried again. Path lookups go through maps of the moves, searched from the longest prefix down
 * and followed in both directions.
 */
#include "services/photos/photo_rename_recovery.h"

#include "platform/sqlite_database.h"
#include "services/photos/photo_service.h"
#include "storage/app_paths.h"
#include "storage/database_core.h"
#include "storage/stored_path_columns.h"
#include "utils/errors.h"
#include "utils/log.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

namespace ormelune {

namespace {

// Brings a stored path to the form the moves are looked up in. Backslashes are turned first,
// because the prefix search in mapped() cuts only at forward slashes.
QString relForm(const QString &stored)
{
    QString p = stored;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return AppPaths::toRelPath(p);
}

// A folder of that name does not count, so a picture's path is never linked to a directory.
bool fileThere(const QString &rel)
{
    const QFileInfo info(AppPaths::toAbsPath(rel));
    return info.isFile();
}

// Where `rel` went by the most precise move of `map` that holds it.
std::optional<QString> mapped(const QHash<QString, QString> &map, const QString &rel)
{
    // Tries the whole path, then each parent in turn, so a file's own move wins over its folder's.
    // With only photos/a → photos/b in the map, photos/a/faces/x.jpg is cut twice, matches
    // photos/a, and gives photos/b/faces/x.jpg.
    QString probe = rel;
    for (;;) {
        const auto it = map.constFind(probe);
        if (it != map.constEnd())
            return it.value() + rel.mid(probe.size());
        const qsizetype slash = probe.lastIndexOf(QLatin1Char('/'));
        // No slash left gives -1, and a slash at 0 would leave an empty prefix: both end the
        // search.
        if (slash <= 0)
            return std::nullopt;
        probe.truncate(slash);
    }
}

// Follows the moves one after the other (a folder may have passed through a
// temporary name) until an existing file is found.
std::optional<QString> followTo(const QHash<QString, QString> &map, const QString &rel)
{
    QString at = rel;
    // The bound ends a loop such as a → b with b → a, where no hop reaches a file.
    for (int hop = 0; hop < 8; ++hop) {
        const auto next = mapped(map, at);
        if (!next || *next == at)
            return std::nullopt;
        if (fileThere(*next))
            return next;
        at = *next;
    }
    return std::nullopt;
}

// Accepts only a folder directly under photos/: mid(7) skips the seven characters of that prefix,
// and a further slash means a deeper folder, as in photos/x/faces. The kind is later put into SQL
// as a table name, so this check also limits it to two known tables.
bool isOwnerFolderRename(const RenameJournal::Entry &e)
{
    return (e.kind == QLatin1String("bonsai") || e.kind == QLatin1String("pot")) && !e.uuid.isEmpty()
        && e.oldFolder.startsWith(QLatin1String("photos/")) && !e.oldFolder.mid(7).contains(QLatin1Char('/'));
}

// What is left of an owner's old folder joins the folder its current name
// gives. Returns a line for the log, empty when nothing was to be done.
QString finishOwnerRename(SqliteDatabase &db, const RenameJournal::Entry &e)
{
    if (!isOwnerFolderRename(e))
        return {};
    const QString oldName = e.oldFolder.mid(7);
    const QFileInfo oldInfo(AppPaths::toAbsPath(e.oldFolder));
    // Without an old folder nothing is left to join, and a symbolic link is not taken for the
    // owner's folder.
    if (!oldInfo.isDir() || oldInfo.isSymLink())
        return {};
    const QList<Row> owner =
        db.query(QStringLiteral("SELECT nom FROM %1 WHERE uuid = ? LIMIT 1").arg(e.kind), {e.uuid});
    if (owner.isEmpty())
        return QStringLiteral("propriétaire introuvable, dossier « %1 » laissé en place").arg(oldName);
    // Same pattern as PhotoService::bonsaiFolderName and potFolderName: kind bonsai, uuid 42 and
    // name "Pin noir" give bonsai_42_Pin_noir. The name comes from the row as it is now, not from
    // the journal, so a rename made since is respected.
    const QString expected = e.kind + QLatin1Char('_') + e.uuid + QLatin1Char('_')
        + PhotoService::sanitizeFolderName(owner.first().value(QStringLiteral("nom")).toString());
    // The old folder already bears the current name, so it is the one in use.
    if (expected == oldName)
        return {};
    PhotoService::moveOwnerFolder(e.kind, e.uuid, oldName, expected);
    return QStringLiteral("dossier « %1 » rejoint « %2 »").arg(oldName, expected);
}

// An old folder the moves emptied goes; one that still holds anything stays.
void removeIfEmpty(const QString &rel)
{
    if (rel.isEmpty() || !rel.startsWith(QLatin1String("photos/")))
        return;
    const QString abs = AppPaths::toAbsPath(rel);
    const QFileInfo info(abs);
    if (!info.isDir() || info.isSymLink())
        return;
    // Hidden and system entries count as content. rmdir() also refuses a folder that is not empty,
    // so a file that arrives after this check is kept.
    if (QDir(abs).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
        QDir().rmdir(abs);
}

} // namespace

int PhotoRenameRecovery::relinkMovedPaths(SqliteDatabase &db, const QList<RenameJournal::Move> &moves)
{
    // The backward map serves rows that name a destination the file never reached. When two moves
    // share a key, the later one replaces the earlier.
    QHash<QString, QString> forward, backward;
    for (const RenameJournal::Move &m : moves) {
        forward.insert(m.from, m.to);
        backward.insert(m.to, m.from);
    }
    if (forward.isEmpty())
        return 0;
    int relinked = 0;
    db.transaction([&] {
        // The columns that can name a picture of an owner's folder.
        for (const StoredPathColumn &pc : StoredPathColumns::withRole(StoredPathColumn::Role::OwnerPicture)) {
            const QString &table = pc.table, &column = pc.column;
            const QList<Row> rows =
                db.query(QStringLiteral("SELECT rowid AS rid, %1 AS p FROM %2 WHERE %1 IS NOT NULL AND %1 <> ''")
                             .arg(column, table));
            for (const Row &row : rows) {
                const QString stored = row.value(QStringLiteral("p")).toString();
                const QString rel = relForm(stored);
                // Rows that the moves do not concern are passed over before any look at the disk.
                if (!mapped(forward, rel) && !mapped(backward, rel))
                    continue;
                // A path that still leads to a file stays as it is, even if a move names it.
                if (fileThere(stored))
                    continue;
                // Forward comes first: the row may hold the old path of a file that moved.
                // Otherwise it may hold the new path of one that stayed or was put back.
                std::optional<QString> found = followTo(forward, rel);
                if (!found)
                    found = followTo(backward, rel);
                if (!found)
                    continue;
                db.execute(QStringLiteral("UPDATE %1 SET %2 = ? WHERE rowid = ?").arg(table, column),
                           {*found, row.value(QStringLiteral("rid"))});
                ++relinked;
            }
        }
    });
    return relinked;
}

void PhotoRenameRecovery::recoverInterruptedRenames()
{
    QList<RenameJournal::Entry> entries;
    // An unreadable journal ends the recovery with a warning and does not stop the start-up.
    try {
        entries = RenameJournal::pending();
    } catch (const std::exception &e) {
        LOG_CONSOLE(Warning, QStringLiteral("⚠️ [Photos] Journal des déplacements illisible : ") + errorText(e));
        return;
    }
    for (const RenameJournal::Entry &entry : std::as_const(entries)) {
        const QString what = entry.kind.isEmpty() ? QStringLiteral("déplacement")
                                                  : QStringLiteral("%1 %2").arg(entry.kind, entry.uuid).trimmed();
        // The try is inside the loop, so an entry that fails does not keep the next ones from
        // being mended.
        try {
            auto db = DatabaseCore::instance().database();
            // Commits on its own, before the folder is finished. Repeating it is harmless: paths
            // relinked by an earlier run now lead to a file and are skipped.
            const int relinked = relinkMovedPaths(*db, entry.moves);
            const QString finished = finishOwnerRename(*db, entry);
            // Comes after the join, which may be what empties the folder.
            removeIfEmpty(entry.oldFolder);
            RenameJournal::remove(entry.id);
            QString line = QStringLiteral("🔧 [Photos] Déplacement interrompu repris (%1) : %2 chemin(s) relié(s)")
                               .arg(what)
                               .arg(relinked);
            if (!entry.oldFolder.isEmpty() || !entry.newFolder.isEmpty())
                line += QStringLiteral(", %1 → %2").arg(entry.oldFolder, entry.newFolder);
            if (!finished.isEmpty())
                line += QStringLiteral(" ; ") + finished;
            LOG_CONSOLE(Info, line);
        } catch (const std::exception &e) {
            LOG_CONSOLE(
                Warning,
                QStringLiteral("⚠️ [Photos] Déplacement interrompu non repris (%1) : %2 — nouvel essai au "
                               "prochain démarrage")
                    .arg(what, errorText(e)));
        }
    }
}

} // namespace ormelune
