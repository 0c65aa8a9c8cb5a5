#include "services/transfer/deleted_here.h"

#include "platform/sqlite_database.h"
#include "services/transfer/transfer_internal.h"
#include "storage/deletion_log_service.h"
#include "utils/errors.h"
#include "utils/log.h"

#include <limits>

namespace ormelune {

using namespace TransferInternal;

namespace {

QString keyOf(const QString &table, const QString &uuid)
{
    return table + QLatin1Char('\n') + uuid;
}

bool isReminders(const OwnedRows &owned)
{
    return qstrcmp(owned.table, "notifications") == 0;
}

} // namespace

DeletedHere::DeletedHere(SqliteDatabase &live) : m_live(live)
{
    if (!live.tableExists(QStringLiteral("deletion_log")))
        return;
    live.forEachRow(QStringLiteral("SELECT type, uuid, deleted_at FROM deletion_log WHERE typeof(deleted_at) = "
                                   "'integer'"),
                    {}, [this](const StatementRow &r) {
                        const QString key = keyOf(r.text(0), r.text(1).trimmed());
                        const qint64 at = r.value(2).toLongLong();
                        // The latest deletion of a pair is the one that counts.
                        if (at > m_tombstones.value(key, std::numeric_limits<qint64>::min()))
                            m_tombstones.insert(key, at);
                    });
}

qint64 DeletedHere::ownerDeletedAt(const QString &table, const QString &uuid)
{
    const QString key = keyOf(table, uuid);
    if (const auto kept = m_keptOut.constFind(key); kept != m_keptOut.constEnd())
        return *kept;
    const auto tombstone = m_tombstones.constFind(key);
    if (tombstone == m_tombstones.constEnd())
        return 0;
    // A tombstone whose row is here (come back, or never applied) deletes
    // nothing of what belongs to it.
    auto absent = m_absent.constFind(key);
    if (absent == m_absent.constEnd())
        absent = m_absent.insert(
            key,
            !m_live.scalar(QStringLiteral("SELECT 1 FROM %1 WHERE uuid = ? LIMIT 1").arg(table), {uuid}).isValid());
    return *absent ? *tombstone : 0;
}

bool DeletedHere::bringBack(SqliteDatabase &archive, const QString &table, const QString &uuid, int depth)
{
    const QString key = keyOf(table, uuid);
    if (const auto known = m_broughtBack.constFind(key); known != m_broughtBack.constEnd())
        return *known;
    // Settled as not coming back until shown otherwise: a loop of owners
    // brings nothing back.
    m_broughtBack.insert(key, false);
    if (depth > 4)
        return false;
    const QList<Row> rows = archive.query(QStringLiteral("SELECT * FROM %1 WHERE uuid = ? LIMIT 1").arg(table), {uuid});
    if (rows.isEmpty())
        return false;
    // Its own owners deleted here come back with it, or it stays out.
    for (const OwnedRows &owned : DeletionLogService::ownedRows()) {
        if (table != QLatin1String(owned.table))
            continue;
        const QString owner = textOf(rows.first().value(QLatin1String(owned.column))).trimmed();
        if (!owner.isEmpty() && ownerDeletedAt(QLatin1String(owned.owner), owner) != 0
            && !bringBack(archive, QLatin1String(owned.owner), owner, depth + 1))
            return false;
    }
    m_broughtBack.insert(key, true);
    return true;
}

void DeletedHere::weighArchive(SqliteDatabase &archive)
{
    if (m_tombstones.isEmpty())
        return;
    // The owner types that have tombstones here: only their rows are looked for.
    QSet<QString> deletedTypes;
    for (auto it = m_tombstones.constBegin(); it != m_tombstones.constEnd(); ++it)
        deletedTypes.insert(it.key().section(QLatin1Char('\n'), 0, 0));
    for (const OwnedRows &owned : DeletionLogService::ownedRows()) {
        // A reminder has no time of its own: it never tells of a later change.
        const QString table = QLatin1String(owned.table), column = QLatin1String(owned.column);
        if (isReminders(owned) || !deletedTypes.contains(QLatin1String(owned.owner)) || !archive.tableExists(table))
            continue;
        QList<std::pair<QString, QString>> later; // (row, owner) added or changed after the owner's deletion
        archive.forEachRow(
            QStringLiteral("SELECT uuid, %1, updated_at FROM %2 WHERE %1 IS NOT NULL AND %1 != ''").arg(column, table),
            {}, [&](const StatementRow &r) {
                const QString uuid = r.text(0).trimmed(), owner = r.text(1).trimmed();
                if (uuid.isEmpty() || owner.isEmpty())
                    return;
                const qint64 time = rowTime(r.value(2));
                const qint64 ownerAt = ownerDeletedAt(QLatin1String(owned.owner), owner);
                if (ownerAt == 0 || time <= ownerAt)
                    return;
                // A row itself deleted here since its change tells nothing new.
                if (m_tombstones.value(keyOf(table, uuid), 0) >= time)
                    return;
                later.append({uuid, owner});
            });
        for (const auto &[uuid, owner] : std::as_const(later)) {
            // A row already here (its owner gone all the same) is no news
            // from the archive.
            if (m_live.scalar(QStringLiteral("SELECT 1 FROM %1 WHERE uuid = ? LIMIT 1").arg(table), {uuid}).isValid())
                continue;
            if (bringBack(archive, QLatin1String(owned.owner), owner, 0))
                LOG_CONSOLE(Info,
                            QStringLiteral("↩️ [%1] reçoit une modification faite ailleurs après sa suppression "
                                           "ici : %2 (par %3 %4)")
                                .arg(QLatin1String(owned.owner), owner, table, uuid));
        }
    }
}

DeletedHere::Verdict DeletedHere::judge(const QString &table, const QString &uuid, const Row &remote, qint64 remoteTime)
{
    if (m_tombstones.isEmpty())
        return Verdict::Take;
    if (m_broughtBack.value(keyOf(table, uuid), false)) {
        LOG_CONSOLE(
            Info,
            QStringLiteral("↩️ [%1] repris : une ligne qui lui appartient a été modifiée ailleurs après sa "
                           "suppression ici : %2")
                .arg(table, uuid));
        m_returned[table].append(uuid);
        return Verdict::Returned;
    }
    // Never a row without its owner: an owner deleted here that does not
    // come back keeps out what belongs to it, however recent.
    qint64 deletedAt = 0;
    for (const OwnedRows &o : DeletionLogService::ownedRows()) {
        if (table != QLatin1String(o.table))
            continue;
        const QString owner = textOf(remote.value(QLatin1String(o.column))).trimmed();
        if (owner.isEmpty() || m_broughtBack.value(keyOf(QLatin1String(o.owner), owner), false))
            continue;
        deletedAt = std::max(deletedAt, ownerDeletedAt(QLatin1String(o.owner), owner));
    }
    if (const auto own = m_tombstones.constFind(keyOf(table, uuid)); own != m_tombstones.constEnd()) {
        if (*own < remoteTime && deletedAt == 0) {
            LOG_CONSOLE(Info,
                        QStringLiteral("↩️ [%1] modifié ailleurs après sa suppression ici, repris : %2")
                            .arg(table, uuid));
            m_returned[table].append(uuid);
            return Verdict::Returned;
        }
        if (*own >= remoteTime)
            deletedAt = std::max(deletedAt, *own);
    }
    if (deletedAt == 0)
        return Verdict::Take;
    LOG_CONSOLE(Info, QStringLiteral("🗑️ [%1] supprimé ici, non réimporté : %2").arg(table, uuid));
    m_keptOut.insert(keyOf(table, uuid), deletedAt);
    m_keptOutList[table].append(uuid);
    return Verdict::KeepOut;
}

} // namespace ormelune
