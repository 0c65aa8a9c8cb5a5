#include "services/audit/photo_folder_relink.h"

#include "platform/sqlite_database.h"
#include "services/audit/audit_internal.h"
#include "services/audit/photo_folder_scan.h"
#include "storage/app_file.h"
#include "storage/app_paths.h"
#include "utils/errors.h"
#include "utils/log.h"

#include <QDir>
#include <QFileInfo>

using namespace AuditInternal;

namespace {

QString fileNameOf(const QString &path) { return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1); }

QString slashed(QString path)
{
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return path;
}

} // namespace

QString PhotoFolderRelink::ownerKey(const QString &kind, const QString &uuid)
{
    return uuid.isEmpty() ? QString() : kind + QLatin1Char('_') + uuid;
}

QString PhotoFolderRelink::ownerKeyOf(const QString &folderName)
{
    for (const char *kind : {"bonsai", "pot", "travail"}) {
        const QString prefix = QLatin1String(kind) + QLatin1Char('_');
        if (!folderName.startsWith(prefix))
            continue;
        return ownerKey(QLatin1String(kind), folderName.mid(prefix.size()).section(QLatin1Char('_'), 0, 0));
    }
    return {};
}

PhotoFolderRelink::MissingRef PhotoFolderRelink::missingRef(const QString &stored, QSet<QString> ownerKeys)
{
    const QString rel = AppPaths::toRelPath(slashed(stored));
    if (rel.startsWith(QLatin1String("photos/"))) {
        const QString key = ownerKeyOf(rel.mid(7).section(QLatin1Char('/'), 0, 0));
        if (!key.isEmpty())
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
        m_byPlace.insert(normAbs(f), f);
        m_byName[fileNameOf(slashed(f))].append(f);
    }
}

std::optional<QString> PhotoFolderRelink::FolderFiles::find(const QString &rel) const
{
    // Below the owner folder the layout is kept (faces/, travaux/…).
    if (rel.startsWith(QLatin1String("photos/"))) {
        const qsizetype slash = rel.indexOf(QLatin1Char('/'), 7);
        if (slash > 0) {
            const auto it = m_byPlace.constFind(normAbs(m_path + QLatin1Char('/') + rel.mid(slash + 1)));
            if (it != m_byPlace.constEnd())
                return it.value();
        }
    }
    const auto same = m_byName.constFind(fileNameOf(rel));
    if (same != m_byName.constEnd() && same->size() == 1)
        return same->first();
    return std::nullopt;
}

QList<PhotoFolderRelink::Match> PhotoFolderRelink::matchesIn(const QString &folderName, const QString &folderPath,
                                                             const QStringList &files, const QList<MissingRef> &missing)
{
    const QString key = ownerKeyOf(folderName);
    if (key.isEmpty() || missing.isEmpty())
        return {};
    const FolderFiles found(folderPath, files);
    QList<Match> out;
    for (const MissingRef &ref : missing) {
        if (!ref.ownerKeys.contains(key))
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
    const auto add = [&](const Row &r, const char *table, const char *column, const QSet<QString> &keys) {
        const QString stored = r.value(QStringLiteral("p")).toString();
        if (stored.isEmpty() || onDisk(stored))
            return;
        MissingRef ref = missingRef(stored, keys);
        ref.table = QLatin1String(table);
        ref.column = QLatin1String(column);
        ref.rowid = r.value(QStringLiteral("rid")).toLongLong();
        out.append(ref);
    };
    const auto text = [](const Row &r, const char *c) { return r.value(QLatin1String(c)).toString(); };
    for (const Row &r : db.query(QStringLiteral(
             "SELECT rowid AS rid, path AS p, bonsai_uuid, pot_uuid, travail_uuid FROM photo WHERE path <> ''")))
        add(r, "photo", "path",
            {ownerKey(QStringLiteral("bonsai"), text(r, "bonsai_uuid")), ownerKey(QStringLiteral("pot"), text(r, "pot_uuid")),
             ownerKey(QStringLiteral("travail"), text(r, "travail_uuid"))});
    for (const Row &r : db.query(
             QStringLiteral("SELECT rowid AS rid, cover_photo_path AS p, uuid FROM bonsai WHERE cover_photo_path <> ''")))
        add(r, "bonsai", "cover_photo_path", {ownerKey(QStringLiteral("bonsai"), text(r, "uuid"))});
    for (const Row &r :
         db.query(QStringLiteral("SELECT rowid AS rid, cover_photo_path AS p, uuid FROM pot WHERE cover_photo_path <> ''")))
        add(r, "pot", "cover_photo_path", {ownerKey(QStringLiteral("pot"), text(r, "uuid"))});
    for (const Row &r : db.query(QStringLiteral(
             "SELECT rowid AS rid, cover_photo_path AS p, uuid, bonsai_uuid FROM travail WHERE cover_photo_path <> ''")))
        add(r, "travail", "cover_photo_path",
            {ownerKey(QStringLiteral("travail"), text(r, "uuid")), ownerKey(QStringLiteral("bonsai"), text(r, "bonsai_uuid"))});
    return out;
}

int PhotoFolderRelink::relink(SqliteDatabase &db, const QString &folderPath)
{
    const QFileInfo info(folderPath);
    if (!info.isDir() || info.isSymLink())
        throw AppError(QStringLiteral("❌ Le dossier « %1 » n’existe plus").arg(folderPath));
    if (!AppFile::isInside(folderPath, AppPaths::getPhotosDir()))
        throw AppError(QStringLiteral("🚨 Dossier hors du dossier des photos : ") + folderPath);
    QStringList files;
    PhotoFolderScan::listFiles(folderPath, files);
    const QList<MissingRef> missing = missingRefs(db, [](const QString &stored) {
        const QFileInfo f(AppPaths::toAbsPath(stored));
        return f.isFile();
    });
    const QList<Match> matches = matchesIn(info.fileName(), folderPath, files, missing);
    db.transaction([&] {
        // Table and column names come from the fixed list of missingRefs.
        for (const Match &m : matches)
            db.execute(QStringLiteral("UPDATE %1 SET %2 = ? WHERE rowid = ?").arg(m.ref.table, m.ref.column),
                       {AppPaths::toRelPath(QDir::cleanPath(m.file)), m.ref.rowid});
    });
    QSet<QString> pictures;
    for (const Match &m : matches)
        pictures.insert(m.file);
    Log::console(QStringLiteral("🔧 [audit] %1 photo(s) reliée(s) au dossier %2 (%3 chemin(s) réécrit(s))")
                     .arg(pictures.size())
                     .arg(folderPath)
                     .arg(matches.size()));
    return int(pictures.size());
}
