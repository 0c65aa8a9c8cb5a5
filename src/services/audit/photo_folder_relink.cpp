/*
 * Points database rows at pictures that are on disk but no longer where the rows say. relink
 * drives the work: it lists the folder's files, has missingRefs gather the stored paths whose file
 * is gone, pairs the two through matchesIn, then rewrites the matched rows in one transaction. A
 * pairing needs a shared owner key, taken from the folder name on one side and from the row's
 * uuids and old path on the other. Nothing is kept between calls, and files are never moved or
 * deleted.
 */
#include "services/audit/photo_folder_relink.h"

#include "platform/sqlite_database.h"
#include "services/audit/audit_internal.h"
#include "services/audit/photo_folder_scan.h"
#include "storage/app_file.h"
#include "storage/app_paths.h"
#include "storage/photo_folders.h"
#include "utils/errors.h"
#include "utils/log.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace ormelune {

using namespace AuditInternal;

namespace {

// Without a "/", lastIndexOf gives -1 and the whole text comes back. Backslashes are not
// separators here, so callers pass the path through slashed or toRelPath first.
QString fileNameOf(const QString &path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString slashed(QString path)
{
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return path;
}

} // namespace

// A row with no such owner gives an empty key, which missingRef later drops.
QString PhotoFolderRelink::ownerKey(const QString &kind, const QString &uuid)
{
    return uuid.isEmpty() ? QString() : kind + QLatin1Char('_') + uuid;
}

QStringList PhotoFolderRelink::ownerKeysOf(const QString &folderName)
{
    for (const char *kind : {"bonsai", "pot", "travail"}) {
        const QString k = QLatin1String(kind);
        // A bare "pot_" carries no uuid and is passed over.
        if (!folderName.startsWith(k + QLatin1Char('_')) || folderName.size() == k.size() + 1)
            continue;
        // Also the whole rest: a folder named without its owner's name
        // ("bonsai_<uuid>") is still that owner's.
        QStringList uuids = PhotoFolders::uuidReadings(folderName, k);
        uuids.append(folderName.mid(k.size() + 1));
        QStringList keys;
        keys.reserve(uuids.size());
        for (const QString &uuid : uuids)
            keys.append(ownerKey(k, uuid));
        // The first kind that fits settles it, since no name can start with two of these prefixes.
        return keys;
    }
    return {};
}

PhotoFolderRelink::MissingRef PhotoFolderRelink::missingRef(const QString &stored, QSet<QString> ownerKeys)
{
    const QString rel = AppPaths::toRelPath(slashed(stored));
    if (rel.startsWith(QLatin1String("photos/"))) {
        // "photos/" is 7 characters long, so "photos/pot_12/faces/a.jpg" yields the folder
        // "pot_12". This recovers the owner even when the row's own uuid columns are empty.
        for (const QString &key : ownerKeysOf(rel.mid(7).section(QLatin1Char('/'), 0, 0)))
            ownerKeys.insert(key);
    }
    ownerKeys.remove(QString());
    MissingRef ref;
    ref.stored = stored;
    ref.rel = rel;
    ref.ownerKeys = std::move(ownerKeys);
    return ref;
}

PhotoFolderRelink::FolderFiles::FolderFiles(const QString &folderPath, const QStringList &files) : m_path(folderPath)
{
    m_byPlace.reserve(files.size());
    for (const QString &f : files) {
        // Looked up by normalised path, but the value stays as listed, since that is what find
        // returns.
        m_byPlace.insert(normAbs(f), f);
        m_byName[fileNameOf(slashed(f))].append(f);
    }
}

std::optional<QString> PhotoFolderRelink::FolderFiles::find(const QString &rel) const
{
    // Below the owner folder the layout is kept (faces/, travaux/…).
    if (rel.startsWith(QLatin1String("photos/"))) {
        // The search starts past "photos/": in "photos/pot_1/faces/a.jpg" it stops at 12, leaving
        // "faces/a.jpg" to look for under this folder. A picture directly in photos/ has no second
        // slash and can only be found by name.
        const qsizetype slash = rel.indexOf(QLatin1Char('/'), 7);
        if (slash > 0) {
            const auto it = m_byPlace.constFind(normAbs(m_path + QLatin1Char('/') + rel.mid(slash + 1)));
            if (it != m_byPlace.constEnd())
                return it.value();
        }
    }
    // Two files of the same name in different subfolders are ambiguous, so neither is chosen and
    // the row stays as it is.
    const auto same = m_byName.constFind(fileNameOf(rel));
    if (same != m_byName.constEnd() && same->size() == 1)
        return same->first();
    return std::nullopt;
}

QList<PhotoFolderRelink::Match> PhotoFolderRelink::matchesIn(const QString &folderName, const QString &folderPath,
                                                             const QStringList &files, const QList<MissingRef> &missing)
{
    const QStringList keys = ownerKeysOf(folderName);
    if (keys.isEmpty() || missing.isEmpty())
        return {};
    const FolderFiles found(folderPath, files);
    QList<Match> out;
    for (const MissingRef &ref : missing) {
        // One common key is enough. Without this test, a common file name could link a row to
        // another owner's picture.
        if (std::none_of(keys.cbegin(), keys.cend(), [&](const QString &key) { return ref.ownerKeys.contains(key); }))
            continue;
        if (const std::optional<QString> file = found.find(ref.rel))
            out.append({ref, *file});
    }
    return out;
}

QList<PhotoFolderRelink::MissingRef> PhotoFolderRelink::missingRefs(SqliteDatabase &db,
                                                                    const std::function<bool(const QString &)> &onDisk)
{
    QList<MissingRef> out;
    // Rows are read one at a time (rowid first, then the listed columns
    // by position): only the paths whose file is missing are kept.
    const auto read = [&](const char *table, const char *columns, const char *column,
                          const std::function<QSet<QString>(const AuditInternal::RowValues &)> &keys) {
        forEachRow(db, QLatin1String(table), QLatin1String(columns), [&](const AuditInternal::RowValues &r) {
            // Position 0 is the first listed column, after the rowid. A NULL path reads as empty
            // and is skipped.
            const QString stored = AuditInternal::column(r, 0).toString();
            if (stored.isEmpty() || onDisk(stored))
                return;
            MissingRef ref = missingRef(stored, keys(r));
            ref.table = QLatin1String(table);
            ref.column = QLatin1String(column);
            ref.rowid = AuditInternal::rowidOf(r);
            out.append(ref);
        });
    };
    const auto text = [](const AuditInternal::RowValues &r, int i) { return AuditInternal::column(r, i).toString(); };
    // The numbers passed to text follow the order of this column list, so change both together.
    read("photo", "path, bonsai_uuid, pot_uuid, travail_uuid", "path", [&](const AuditInternal::RowValues &r) {
        return QSet<QString>{ownerKey(QStringLiteral("bonsai"), text(r, 1)),
                             ownerKey(QStringLiteral("pot"), text(r, 2)),
                             ownerKey(QStringLiteral("travail"), text(r, 3))};
    });
    read("bonsai", "cover_photo_path, uuid", "cover_photo_path", [&](const AuditInternal::RowValues &r) {
        return QSet<QString>{ownerKey(QStringLiteral("bonsai"), text(r, 1))};
    });
    read("pot", "cover_photo_path, uuid", "cover_photo_path",
         [&](const AuditInternal::RowValues &r) { return QSet<QString>{ownerKey(QStringLiteral("pot"), text(r, 1))}; });
    // A work's cover may be found in its own folder or in its tree's.
    read("travail", "cover_photo_path, uuid, bonsai_uuid", "cover_photo_path", [&](const AuditInternal::RowValues &r) {
        return QSet<QString>{ownerKey(QStringLiteral("travail"), text(r, 1)),
                             ownerKey(QStringLiteral("bonsai"), text(r, 2))};
    });
    return out;
}

int PhotoFolderRelink::relink(SqliteDatabase &db, const QString &folderPath)
{
    const QFileInfo info(folderPath);
    // isDir follows links, so a link to a folder needs its own test.
    if (!info.isDir() || info.isSymLink())
        throw AppError::forGrower(QStringLiteral("Le dossier « %1 » n’existe plus").arg(folderPath));
    if (!AppFile::isInside(folderPath, AppPaths::getPhotosDir()))
        throw AppError(QStringLiteral("🚨 Dossier hors du dossier des photos : ") + folderPath);
    QStringList files;
    PhotoFolderScan::listFiles(folderPath, files);
    const QList<MissingRef> missing = missingRefs(db, [](const QString &stored) {
        const QFileInfo f(AppPaths::toAbsPath(stored));
        return f.isFile();
    });
    // The owner is read from the last part of folderPath. With a trailing "/" that part is empty,
    // and nothing would match.
    const QList<Match> matches = matchesIn(info.fileName(), folderPath, files, missing);
    db.transaction([&] {
        // Table and column names come from the fixed list of missingRefs.
        for (const Match &m : matches)
            db.execute(QStringLiteral("UPDATE %1 SET %2 = ? WHERE rowid = ?").arg(m.ref.table, m.ref.column),
                       {AppPaths::toRelPath(QDir::cleanPath(m.file)), m.ref.rowid});
    });
    // A photo row and a cover can name the same picture: two paths rewritten, one picture counted.
    QSet<QString> pictures;
    for (const Match &m : matches)
        pictures.insert(m.file);
    LOG_CONSOLE(Info,
                QStringLiteral("🔧 [audit] %1 photo(s) reliée(s) au dossier %2 (%3 chemin(s) réécrit(s))")
                    .arg(pictures.size())
                    .arg(folderPath)
                    .arg(matches.size()));
    return int(pictures.size());
}

} // namespace ormelune
