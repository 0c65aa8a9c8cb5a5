/*
 * Brings picture files into the folder they belong in and makes the database rows follow. Items
 * are first gathered with collect, then gatherInto works in two passes: one only looks at the disk
 * and decides where each picture goes, the other moves one file at a time and rewrites its stored
 * paths straight after. When that rewrite fails, it tries to put the file back under its old name,
 * so that files and rows agree before the next picture.
 */
#include "services/photos/photo_gathering.h"

#include "platform/clock.h"
#include "platform/sqlite_database.h"
#include "services/photos/photo_folder_mover.h"
#include "storage/app_file.h"
#include "storage/app_paths.h"
#include "storage/rename_journal.h"
#include "utils/errors.h"
#include "utils/log.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <optional>

namespace ormelune {

namespace {

QString join(const QString &a, const QString &b)
{
    return a + QLatin1Char('/') + b;
}

bool taken(const QString &path)
{
    // exists() follows links, so a link whose target is gone reads as absent; the isSymLink test
    // makes its name count as taken all the same.
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// After a picture file changed place: its row, and every other stored path
// that named the same file, follow it. A work picture's row and the work
// covers are stamped `now` when given.
void repointFile(SqliteDatabase &db, qint64 rowid, const QString &oldStored, const QString &newRel,
                 std::optional<qint64> now)
{
    // The same file may be named by the stored text or by its relative form, so each path
    // comparison below accepts both.
    const QVariantList olds{oldStored, AppPaths::toRelPath(oldStored)};
    db.transaction([&] {
        if (now) {
            db.execute(QStringLiteral("UPDATE photo SET path = ?, updated_at = ? WHERE rowid = ?"),
                       {newRel, *now, rowid});
            db.execute(QStringLiteral(
                           "UPDATE travail SET cover_photo_path = ?, updated_at = ? WHERE cover_photo_path IN (?, ?)"),
                       {newRel, *now, olds[0], olds[1]});
        } else {
            db.execute(QStringLiteral("UPDATE photo SET path = ? WHERE rowid = ?"), {newRel, rowid});
            db.execute(QStringLiteral("UPDATE travail SET cover_photo_path = ? WHERE cover_photo_path IN (?, ?)"),
                       {newRel, olds[0], olds[1]});
        }
        // Other photo rows naming this file follow too. That matters because gatherInto plans a
        // file once, even when several rows name it. Their `updated_at` is left as it was.
        db.execute(QStringLiteral("UPDATE photo SET path = ? WHERE path IN (?, ?)"), {newRel, olds[0], olds[1]});
        db.execute(QStringLiteral("UPDATE bonsai SET cover_photo_path = ? WHERE cover_photo_path IN (?, ?)"),
                   {newRel, olds[0], olds[1]});
        db.execute(QStringLiteral("UPDATE pot SET cover_photo_path = ? WHERE cover_photo_path IN (?, ?)"),
                   {newRel, olds[0], olds[1]});
    });
}

} // namespace

void PhotoGathering::collect(QList<Item> &items, const QList<Row> &rows, const QString &folder, bool stamp,
                             const QString &failLine)
{
    for (const Row &row : rows)
        items.append({row.value(QStringLiteral("rid")).toLongLong(), row.value(QStringLiteral("path")).toString(),
                      folder, stamp, failLine});
}

void PhotoGathering::gatherInto(SqliteDatabase &db, const PhotoFolderMover &mover, const QString &photos,
                                const QList<Item> &items, const QString &kind)
{
    struct Planned
    {
        const Item *item;
        QString abs;
        QString target;
        bool drop;
    };
    QList<Planned> plan;
    QList<RenameJournal::Move> journaled;
    // Names promised in each folder by earlier steps of this plan, which the disk cannot show yet.
    // Two different "a.jpg" bound for the same empty folder get "a.jpg" and "a_1.jpg"; without
    // this set both would be given "a.jpg".
    QHash<QString, QSet<QString>> claimed;
    QSet<QString> planned;
    for (const Item &item : items) {
        if (item.stored.isEmpty())
            continue;
        try {
            const QString abs = QDir::cleanPath(AppPaths::toAbsPath(item.stored));
            const QFileInfo info(abs);
            if (!info.isFile() || planned.contains(abs))
                continue;
            const QString wanted = join(item.folder, info.fileName());
            // The text comparison settles the plain case; sameEntry also catches a picture already
            // in place under another spelling of its path.
            if (abs == QDir::cleanPath(wanted) || PhotoFolderMover::sameEntry(abs, wanted))
                continue;
            if (!AppFile::isInside(abs, photos)) {
                LOG_CONSOLE(Warning,
                            item.failLine + QStringLiteral("fichier hors du dossier des photos laissé en place : ")
                                + abs);
                continue;
            }
            // A link reads as the bytes of the file it points to, so equal content proves a second
            // copy only when neither side is a link. Any other clash keeps both files, under a
            // free name.
            const QFileInfo existing(wanted);
            const bool drop = existing.isFile() && !existing.isSymLink() && !info.isSymLink()
                && PhotoFolderMover::sameContent(abs, wanted);
            const QString target = drop
                ? wanted
                : join(item.folder,
                       PhotoFolderMover::freeName(item.folder, info.fileName(), claimed.value(item.folder)));
            if (!drop)
                claimed[item.folder].insert(QFileInfo(target).fileName());
            planned.insert(abs);
            plan.append({&item, abs, target, drop});
            journaled.append({abs, target});
        } catch (const std::exception &e) {
            LOG_CONSOLE(Warning, item.failLine + errorText(e));
        }
    }
    if (plan.isEmpty())
        return;

    RenameJournal::Intent intent(kind, QString(), QString(), QString());
    RenameJournal::cover(journaled);
    bool apart = false; // a picture and its rows left apart: the journal stays for the next start
    for (const Planned &p : std::as_const(plan)) {
        const Item &item = *p.item;
        try {
            // Planning ended before the first move, so the file may have gone since; its rows are
            // then left untouched.
            if (!QFileInfo(p.abs).isFile())
                continue;
            if (p.drop)
                mover.dropDuplicate(p.abs, p.target);
            else
                mover.move(p.abs, p.target);
            try {
                repointFile(db, item.rowid, item.stored, AppPaths::toRelPath(p.target),
                            item.stamp ? std::optional<qint64>(Clock::nowMs()) : std::nullopt);
                RenameJournal::checkpoint(QStringLiteral("rows"));
            } catch (...) {
                // The rows still name the old place: put the picture back there
                // (a copy when it was dropped as a duplicate of the file there).
                try {
                    if (!taken(p.abs)) {
                        if (p.drop)
                            AppFile::copyFileAtomically(p.target, p.abs);
                        else
                            mover.move(p.target, p.abs);
                    }
                } catch (...) {
                    // Set only when putting the picture back failed. The throw leaves with that
                    // second error, which the outer handler logs, and the loop goes on; one such
                    // picture keeps the journal entry of the whole batch open.
                    apart = true;
                    throw;
                }
                throw;
            }
        } catch (const std::exception &e) {
            LOG_CONSOLE(Warning, item.failLine + errorText(e));
        }
    }
    if (!apart)
        intent.complete();
}

} // namespace ormelune
