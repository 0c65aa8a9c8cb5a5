#include "services/transfer/deleted_here.h"

#include "platform/sqlite_database.h"
#include "services/transfer/transfer_internal.h"
#include "utils/errors.h"
#include "utils/log.h"

#include <limits>

namespace ormelune {

using namespace TransferInternal;

namespace {

struct Owner
{
    const char *table, *column, *owner;
};

// The owners a row belongs to: deleting one here deletes its rows with it.
const Owner kOwners[] = {
    {"travail", "bonsai_uuid", "bonsai"},
    {"travaux_substrat", "travail_uuid", "travail"},
    {"photo", "bonsai_uuid", "bonsai"},
    {"photo", "pot_uuid", "pot"},
    {"photo", "travail_uuid", "travail"},
    {"photo", "espece_uuid", "espece"},
    {"espece_document", "espece_uuid", "espece"},
    {"bonsai_culture_template", "bonsai_uuid", "bonsai"},
    {"bonsai_culture_template", "template_uuid", "culture_template"},
    {"culture_template_step", "template_uuid", "culture_template"},
    {"document_topics", "document_uuid", "documents"},
    {"notifications", "bonsai_uuid", "bonsai"},
    {"notifications", "travail_uuid", "travail"},
};

QString keyOf(const QString &table, const QString &uuid)
{
    return table + QLatin1Char('\n') + uuid;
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

DeletedHere::Verdict DeletedHere::judge(const QString &table, const QString &uuid, const Row &remote, qint64 remoteTime)
{
    if (m_tombstones.isEmpty())
        return Verdict::Take;
    qint64 deletedAt = 0;
    const auto own = m_tombstones.constFind(keyOf(table, uuid));
    if (own != m_tombstones.constEnd()) {
        if (*own < remoteTime) {
            Log::console(QStringLiteral("↩️ [%1] modifié ailleurs après sa suppression ici, repris : %2")
                             .arg(table, uuid));
            m_returned[table].append(uuid);
            return Verdict::Returned;
        }
        deletedAt = *own;
    } else {
        for (const Owner &o : kOwners) {
            if (table != QLatin1String(o.table))
                continue;
            const QString owner = textOf(remote.value(QLatin1String(o.column))).trimmed();
            if (owner.isEmpty())
                continue;
            const qint64 at = ownerDeletedAt(QLatin1String(o.owner), owner);
            if (at != 0 && remoteTime <= at)
                deletedAt = std::max(deletedAt, at);
        }
        if (deletedAt == 0)
            return Verdict::Take;
    }
    Log::console(QStringLiteral("🗑️ [%1] supprimé ici, non réimporté : %2").arg(table, uuid));
    m_keptOut.insert(keyOf(table, uuid), deletedAt);
    m_keptOutList[table].append(uuid);
    return Verdict::KeepOut;
}

} // namespace ormelune
