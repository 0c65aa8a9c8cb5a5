#include "services/transfer/entity_merge.h"

#include "platform/sqlite_database.h"
#include "services/care/notification_service.h"
#include "services/transfer/deleted_here.h"
#include "services/transfer/imported_reference_fix.h"
#include "services/transfer/transfer_internal.h"
#include "storage/stored_path_columns.h"
#include "utils/log.h"

#include <QSet>
#include <limits>
#include <optional>

namespace ormelune {

using namespace TransferInternal;
using EntityMerge::MergeCounts;

namespace {

QString nameColumnOf(const QString &table)
{
    static const QHash<QString, QString> columns = {{QStringLiteral("tache_type"), QStringLiteral("libelle")},
                                                    {QStringLiteral("substrat"), QStringLiteral("nom")},
                                                    {QStringLiteral("espece"), QStringLiteral("nom")},
                                                    {QStringLiteral("documents"), QStringLiteral("title")}};
    return columns.value(table);
}

// What a row matched by name is, as the import report tells it.
QString kindOfNamedRow(const QString &table)
{
    static const QHash<QString, QString> kinds = {{QStringLiteral("tache_type"), QStringLiteral("Type d’intervention")},
                                                  {QStringLiteral("substrat"), QStringLiteral("Substrat")},
                                                  {QStringLiteral("espece"), QStringLiteral("Espèce")},
                                                  {QStringLiteral("documents"), QStringLiteral("Document")}};
    return kinds.value(table, table);
}

bool isMainTable(const QString &table)
{
    static const QStringList main = {QStringLiteral("bonsai"),     QStringLiteral("pot"),
                                     QStringLiteral("travail"),    QStringLiteral("espece"),
                                     QStringLiteral("tache_type"), QStringLiteral("substrat")};
    return main.contains(table);
}

int filledCount(const Row &row)
{
    int n = 0;
    for (const auto &entry : row.entries())
        if (entry.second.isValid())
            ++n;
    return n;
}

QString topicKey(const Row &row)
{
    const auto part = [&](const char *column) {
        const QVariant v = row.value(QLatin1String(column));
        return v.isValid() ? v.toString() : QStringLiteral("null");
    };
    return part("document_uuid") + QLatin1Char('|') + part("topic_type_uuid") + QLatin1Char('|') + part("page_start");
}

// An archive uuid that could not name a folder safely is refused whole:
// merged, it would only leave a row whose pictures are refused forever.
bool refuseUnsafeUuid(const QString &table, const Row &remote, MergeCounts &counts)
{
    const QString raw = textOf(remote.value(QStringLiteral("uuid")));
    const QString why = uuidRefusal(raw);
    if (why.isEmpty())
        return false;
    const QString line = refusedRowText(table, raw, why);
    LOG_CONSOLE(Warning, QStringLiteral("🚨 Ligne refusée : ") + line);
    counts.refused.append(line);
    return true;
}

qint64 topicTime(const Row &row)
{
    const QVariant updated = row.value(QStringLiteral("updated_at"));
    return rowTime(updated.isValid() ? updated : row.value(QStringLiteral("created_at")));
}

// Only what the merge decides on is kept of the live rows: their time
// (and a document's thumbnail). Whole rows of a large table would not
// fit twice in memory.
struct LiveRows
{
    QHash<QString, qint64> times;
    QHash<QString, QString> thumbnails;
};

LiveRows liveRowsOf(SqliteDatabase &live, const QString &table)
{
    LiveRows rows;
    const bool documents = table == QLatin1String("documents");
    for (const Row &r : live.query(documents ? QStringLiteral("SELECT uuid, updated_at, thumbnail_path FROM documents")
                                             : QStringLiteral("SELECT uuid, updated_at FROM %1").arg(table))) {
        const QString uuid = textOf(r.value(QStringLiteral("uuid")));
        if (uuid.isEmpty())
            continue;
        rows.times.insert(uuid, rowTime(r.value(QStringLiteral("updated_at"))));
        if (documents)
            rows.thumbnails.insert(uuid, textOf(r.value(QStringLiteral("thumbnail_path"))));
    }
    return rows;
}

// The live names, in table order, read again only after the merge wrote
// to the table: rows merged just before count.
class LiveNames
{
public:
    LiveNames(SqliteDatabase &live, const QString &table, const QString &nameColumn)
        : m_live(live), m_table(table), m_nameColumn(nameColumn)
    {
    }

    // The uuid of the first live row whose name has `key`, or nothing.
    QString uuidNamed(const QString &key)
    {
        if (m_stale) {
            m_names.clear();
            for (const Row &r : m_live.query(QStringLiteral("SELECT uuid, %1 AS n FROM %2").arg(m_nameColumn, m_table)))
                if (const QString u = textOf(r.value(QStringLiteral("uuid"))); !u.isEmpty())
                    m_names.append({nameKey(r.value(QStringLiteral("n"))), u});
            m_stale = false;
        }
        for (const auto &[name, uuid] : std::as_const(m_names))
            if (name == key)
                return uuid;
        return QString();
    }

    void wrote() { m_stale = true; }

private:
    SqliteDatabase &m_live;
    QString m_table;
    QString m_nameColumn;
    QList<QPair<QString, QString>> m_names; // (name key, uuid)
    bool m_stale = true;
};

// A document row keeps only the bare file name inside biblio_documents,
// and never an archive's thumbnail. A path that leaves no name names no
// file of the library: the row is refused, and false returned.
bool keepDocumentFileName(Row &data, const QString &uuid, const QString &liveThumbnail, MergeCounts &counts)
{
    const QString table = QStringLiteral("documents");
    QString p = textOf(data.value(QStringLiteral("file_path")));
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QStringList pieces = p.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const QString name = pieces.isEmpty() ? QString() : pieces.last().trimmed();
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) {
        const QString line = refusedRowText(table, uuid, QStringLiteral("chemin de fichier invalide"));
        LOG_CONSOLE(Warning, QStringLiteral("🚨 Ligne refusée : ") + line);
        counts.refused.append(line);
        return false;
    }
    data.insert(QStringLiteral("file_path"), pieces.last());
    if (data.contains(QStringLiteral("thumbnail_path")))
        data.insert(QStringLiteral("thumbnail_path"), liveThumbnail.isEmpty() ? QVariant() : QVariant(liveThumbnail));
    return true;
}

// A work whose task type the archive does not hold comes without one.
void dropOrphanTaskType(SqliteDatabase &archive, Row &data, std::optional<QSet<QString>> &archiveTypes)
{
    const QString typeUuid = textOf(data.value(QStringLiteral("tache_type_uuid"))).trimmed();
    if (typeUuid.isEmpty())
        return;
    // The archive's task types, read once for all its works.
    if (!archiveTypes) {
        archiveTypes.emplace();
        archive.forEachRow(QStringLiteral("SELECT uuid FROM tache_type WHERE uuid IS NOT NULL"), {},
                           [&archiveTypes](const StatementRow &r) { archiveTypes->insert(r.text(0)); });
    }
    if (!archiveTypes->contains(typeUuid)) {
        LOG_CONSOLE(Info, QStringLiteral("🔧 [travail] tache_type_uuid orphelin ignoré : ") + typeUuid);
        data.insert(QStringLiteral("tache_type_uuid"), QVariant());
    }
}

// Updates the live row `uuid` with the archive's more recent `data`; returns
// whether it was written. A NULL in a NOT NULL column leaves the row as it
// was.
bool updateLiveRow(SqliteDatabase &live, const QString &table, const Row &data, const QString &uuid,
                   MergeCounts &counts)
{
    try {
        live.update(table, data, QStringLiteral("uuid = ?"), {uuid});
        LOG_CONSOLE(Info, QStringLiteral("🔄 [%1] mis à jour (plus récent) : %2").arg(table, uuid));
        ++counts.updated;
        return true;
    } catch (const std::exception &e) {
        if (live.transactionLost())
            throw;
        LOG_CONSOLE(Warning,
                    QStringLiteral("⚠️ [%1] mise à jour rejetée %2 → %3").arg(table, uuid, errorText(e)));
        ++counts.rejected;
        return false;
    }
}

// Inserts the archive's row `uuid`; returns whether it was written.
bool insertLiveRow(SqliteDatabase &live, const QString &table, const Row &data, const QString &uuid,
                   MergeCounts &counts)
{
    try {
        if (live.insert(table, data, ConflictRule::Ignore) == 0) {
            QStringList nulls;
            for (const auto &[column, value] : data.entries())
                if (!value.isValid())
                    nulls.append(column);
            LOG_CONSOLE(Warning,
                        QStringLiteral("⚠️ [%1] insert rejeté (contrainte) uuid=%2").arg(table, uuid)
                            + (nulls.isEmpty()
                                   ? QString()
                                   : QStringLiteral(" — colonnes null : ") + nulls.join(QStringLiteral(", "))));
            ++counts.rejected;
            return false;
        }
        LOG_CONSOLE(Info, QStringLiteral("➕ [%1] ajouté : %2").arg(table, uuid));
        ++counts.inserted;
        return true;
    } catch (const std::exception &e) {
        if (live.transactionLost())
            throw;
        LOG_CONSOLE(Warning, QStringLiteral("⚠️ [%1] erreur insert %2 → %3").arg(table, uuid, errorText(e)));
        ++counts.rejected;
        return false;
    }
}

// The columns in which the archive's `data` differs from the live row
// `uuid`, apart from its times and the paths and cover that say where and
// how this computer keeps its files.
QStringList differingColumns(SqliteDatabase &live, const QString &table, const QString &uuid, const Row &data)
{
    const QList<Row> rows = live.query(QStringLiteral("SELECT * FROM %1 WHERE uuid = ? LIMIT 1").arg(table), {uuid});
    if (rows.isEmpty())
        return {};
    QSet<QString> skipped = {QStringLiteral("uuid"), QStringLiteral("created_at"), QStringLiteral("updated_at"),
                             QStringLiteral("cover_photo_uuid")};
    for (const StoredPathColumn &pc : StoredPathColumns::all())
        if (pc.table == table)
            skipped.insert(pc.column);
    QStringList fields;
    for (const auto &[column, value] : data.entries()) {
        if (skipped.contains(column))
            continue;
        const QVariant mine = rows.first().value(column);
        if (mine.isValid() != value.isValid() || (mine.isValid() && mine.toString() != value.toString()))
            fields.append(column);
    }
    return fields;
}

} // namespace

namespace EntityMerge {

MergeCounts mergeEntitiesWithUuidSync(SqliteDatabase &live, SqliteDatabase &archive, const QString &table,
                                      QHash<QString, QString> *droppedByName, DeletedHere *deleted)
{
    MergeCounts counts;
    if (!transferTables().contains(table))
        throw AppError(QStringLiteral("Table inconnue pour la fusion : ") + table);
    if (!archive.scalar(QStringLiteral("SELECT 1 FROM %1 LIMIT 1").arg(table)).isValid())
        return counts;

    QSet<QString> liveColumns;
    for (const Row &c : live.tableInfo(table))
        liveColumns.insert(c.value(QStringLiteral("name")).toString());
    LiveRows liveRows = liveRowsOf(live, table);
    QHash<QString, qint64> &liveTimes = liveRows.times;
    const QString nameColumn = nameColumnOf(table);
    LiveNames liveNames(live, table, nameColumn);

    // A row whose local copy is as recent is left as it is: most rows of an
    // archive of the same collection. They are told apart on their uuid and
    // time alone, and only the others are read whole (those the local copy
    // outdates, to tell an identical one from a different one).
    const PendingRows pending = rowsToMerge(archive, table, [&](const QString &uuid, qint64 time) {
        const auto local = liveTimes.constFind(uuid);
        return local != liveTimes.constEnd() && *local == time;
    });
    const qint64 unchanged = pending.all ? 0 : pending.total - pending.rowids.size();

    std::optional<QSet<QString>> archiveTypes;
    forEachPendingRow(archive, table, pending, [&](const Row &remote) {
        const QString uuid = textOf(remote.value(QStringLiteral("uuid"))).trimmed();
        if (uuid.isEmpty()) {
            LOG_CONSOLE(Warning, QStringLiteral("⚠️ [%1] Ligne ignorée : pas d'UUID présent").arg(table));
            return;
        }
        if (refuseUnsafeUuid(table, remote, counts))
            return;

        const auto local = liveTimes.constFind(uuid);
        const bool hasLocal = local != liveTimes.constEnd();
        const qint64 remoteTime = rowTime(remote.value(QStringLiteral("updated_at")));
        const qint64 localTime = hasLocal ? *local : 0;
        if (!hasLocal && deleted && deleted->judge(table, uuid, remote, remoteTime) == DeletedHere::Verdict::KeepOut)
            return;

        Row data;
        for (const auto &[column, value] : remote.entries())
            if (column != QLatin1String("id") && column != QLatin1String("rowid")
                && column != QLatin1String("archive_rowid") && liveColumns.contains(column))
                data.insert(column, value);

        // The local row a name matches under another uuid, if any.
        QString namedUuid;
        if (!nameColumn.isEmpty())
            if (const QString key = nameKey(remote.value(nameColumn)); !key.isEmpty())
                if (const QString found = liveNames.uuidNamed(key); found != uuid)
                    namedUuid = found;
        if (!namedUuid.isEmpty()) {
            ++counts.ignored;
            // What named the dropped row names the kept one; a local row of
            // that uuid keeps its own references.
            if (droppedByName && !hasLocal)
                droppedByName->insert(uuid, namedUuid);
        }
        // The newer values win; a row matched by name keeps the local uuid,
        // so that a grower's text never gives way to an older one, bundled
        // or not.
        const bool newer =
            namedUuid.isEmpty() ? localTime < remoteTime : !hasLocal && liveTimes.value(namedUuid) < remoteTime;
        if (!newer) {
            if (!namedUuid.isEmpty()) {
                LOG_CONSOLE(Info,
                            QStringLiteral("🔁 [%1] '%2' déjà présent — UUID conservé.")
                                .arg(table, nameKey(remote.value(nameColumn))));
            } else if (hasLocal) {
                LOG_CONSOLE(Info, QStringLiteral("⏸️ [%1] version locale plus récente : %2").arg(table, uuid));
                if (const QStringList fields = differingColumns(live, table, uuid, data); !fields.isEmpty())
                    counts.discarded.insert(uuid, fields);
            }
            if (hasLocal || !namedUuid.isEmpty())
                return;
        }
        if (table == QLatin1String("documents")
            && !keepDocumentFileName(data, uuid, liveRows.thumbnails.value(namedUuid.isEmpty() ? uuid : namedUuid),
                                     counts))
            return;
        if (table == QLatin1String("travail"))
            dropOrphanTaskType(archive, data, archiveTypes);
        // A path outside its folder refuses the row: nothing here changes,
        // and a new row comes without it.
        if (const QStringList refused = ImportedReferenceFix::refusePathsOutsideTheirFolder(table, uuid, data);
            !refused.isEmpty()) {
            counts.refused += refused;
            if (hasLocal || !namedUuid.isEmpty())
                return;
        }
        if (!namedUuid.isEmpty()) {
            data.remove(QStringLiteral("uuid"));
            // The local row keeps the files it names here (a library
            // document's file, a species' picture under its own uuid).
            for (const StoredPathColumn &pc : StoredPathColumns::all())
                if (pc.table == table)
                    data.remove(pc.column);
            if (updateLiveRow(live, table, data, namedUuid, counts)) {
                liveTimes.insert(namedUuid, remoteTime);
                liveNames.wrote();
                counts.takenByName.append(
                    QStringLiteral("%1 « %2 » : valeurs plus récentes de l’archive reprises dans la fiche du même "
                                   "nom déjà présente ici")
                        .arg(kindOfNamedRow(table), textOf(remote.value(nameColumn)).trimmed()));
            }
            return;
        }
        if (hasLocal) {
            if (updateLiveRow(live, table, data, uuid, counts))
                liveNames.wrote();
            return;
        }

        if (insertLiveRow(live, table, data, uuid, counts)) {
            liveTimes.insert(uuid, remoteTime);
            liveNames.wrote();
        }
    });
    LOG_CONSOLE(Info,
                QStringLiteral("✅ Fusion %1 : %2 insérés, %3 maj, %4 ignorés, %5 rejetés, %6 inchangés")
                    .arg(table)
                    .arg(counts.inserted)
                    .arg(counts.updated)
                    .arg(counts.ignored)
                    .arg(counts.rejected)
                    .arg(unchanged));
    return counts;
}

MergeCounts mergeNotifications(SqliteDatabase &live, SqliteDatabase &archive, DeletedHere *deleted)
{
    MergeCounts counts;
    const QSet<QString> liveColumns = columnsOf(live, QStringLiteral("notifications"));
    QHash<QString, Row> liveByUuid;
    for (const Row &r : live.query(QStringLiteral("SELECT * FROM notifications"))) {
        const QString uuid = textOf(r.value(QStringLiteral("uuid"))).trimmed();
        if (!uuid.isEmpty())
            liveByUuid.insert(uuid, r);
    }
    const QStringList dropped = {QStringLiteral("id"), QStringLiteral("rowid")};
    for (const Row &remote : archive.query(QStringLiteral("SELECT * FROM notifications"))) {
        const QString uuid = textOf(remote.value(QStringLiteral("uuid"))).trimmed();
        if (uuid.isEmpty() || refuseUnsafeUuid(QStringLiteral("notifications"), remote, counts))
            continue;
        Row data = withoutColumns(remote, liveColumns, dropped);
        const auto local = liveByUuid.constFind(uuid);
        if (local == liveByUuid.constEnd()) {
            // A reminder has no time of its own: any deletion here of its
            // tree or work is later.
            if (deleted
                && deleted->judge(QStringLiteral("notifications"), uuid, remote, 0) == DeletedHere::Verdict::KeepOut)
                continue;
            // The id the reminder records give this uuid; another uuid holding
            // it already sends this row to a free id.
            std::optional<qint64> id = NotificationService::idFromUuid(uuid);
            if (live.scalar(QStringLiteral("SELECT 1 FROM notifications WHERE id = ?"), {*id}).isValid())
                id = live.scalar(QStringLiteral("SELECT COALESCE(MAX(id), 0) + 1 FROM notifications")).toLongLong();
            Row withId{{QStringLiteral("id"), *id}};
            for (const auto &entry : data.entries())
                withId.insert(entry.first, entry.second);
            try {
                if (live.insert(QStringLiteral("notifications"), withId, ConflictRule::Ignore) != 0) {
                    LOG_CONSOLE(Info, QStringLiteral("➕ [notifications] ajoutée : ") + uuid);
                    ++counts.inserted;
                    liveByUuid.insert(uuid, withId);
                } else {
                    ++counts.ignored;
                }
            } catch (const std::exception &e) {
                LOG_CONSOLE(Warning,
                            QStringLiteral("⚠️ [notifications] erreur insert %1 → %2").arg(uuid, errorText(e)));
                ++counts.ignored;
            }
            continue;
        }
        if (filledCount(*local) < filledCount(remote)) {
            live.update(QStringLiteral("notifications"), data, QStringLiteral("id = ?"),
                        {local->value(QStringLiteral("id"))});
            LOG_CONSOLE(Info, QStringLiteral("🔄 [notifications] mis à jour (plus complet) : ") + uuid);
            ++counts.updated;
        } else {
            ++counts.ignored;
        }
    }
    LOG_CONSOLE(
        Info,
        QStringLiteral("✅ Fusion notifications : %1 insérées, %2 ignorées").arg(counts.inserted).arg(counts.ignored));
    return counts;
}

} // namespace EntityMerge

namespace {

// Archive document uuid → live document uuid of the same title.
QHash<QString, QString> buildDocUuidRemap(SqliteDatabase &live, SqliteDatabase &archive)
{
    QHash<QString, QString> byTitle;
    for (const Row &r : live.query(QStringLiteral("SELECT uuid, title FROM documents")))
        byTitle.insert(nameKey(r.value(QStringLiteral("title"))), textOf(r.value(QStringLiteral("uuid"))));
    QHash<QString, QString> remap;
    for (const Row &r : archive.query(QStringLiteral("SELECT uuid, title FROM documents"))) {
        const QString uuid = textOf(r.value(QStringLiteral("uuid"))).trimmed();
        const QString key = nameKey(r.value(QStringLiteral("title")));
        const QString localUuid = byTitle.value(key);
        if (uuid.isEmpty() || key.isEmpty() || localUuid.isEmpty() || localUuid == uuid)
            continue;
        remap.insert(uuid, localUuid);
        LOG_CONSOLE(Info, QStringLiteral("🔁 [documents] \"%1\" : import=%2 → local=%3").arg(key, uuid, localUuid));
    }
    return remap;
}

MergeCounts mergeDocumentTopicsWithRemap(SqliteDatabase &live, SqliteDatabase &archive,
                                         const QHash<QString, QString> &remap)
{
    const QString table = QStringLiteral("document_topics");
    if (remap.isEmpty())
        return EntityMerge::mergeEntitiesWithUuidSync(live, archive, table);
    MergeCounts counts;
    const QList<Row> archiveRows = archive.query(QStringLiteral("SELECT * FROM document_topics"));
    if (archiveRows.isEmpty())
        return counts;
    const QSet<QString> liveColumns = columnsOf(live, table);
    QHash<QString, Row> liveByUuid;
    QSet<QString> knownKeys;
    for (const Row &r : live.query(QStringLiteral("SELECT * FROM document_topics"))) {
        const QString uuid = textOf(r.value(QStringLiteral("uuid")));
        if (!uuid.isEmpty())
            liveByUuid.insert(uuid, r);
        knownKeys.insert(topicKey(r));
    }
    for (const Row &remote : archiveRows) {
        const QString uuid = textOf(remote.value(QStringLiteral("uuid"))).trimmed();
        if (uuid.isEmpty() || refuseUnsafeUuid(table, remote, counts))
            continue;
        const QString documentUuid = textOf(remote.value(QStringLiteral("document_uuid")));
        Row data = withoutColumns(remote, liveColumns, {QStringLiteral("rowid")});
        data.insert(QStringLiteral("document_uuid"), remap.value(documentUuid, documentUuid));
        const QString key = topicKey(data);
        const auto local = liveByUuid.constFind(uuid);
        if (local == liveByUuid.constEnd()) {
            if (knownKeys.contains(key)) {
                LOG_CONSOLE(Info, QStringLiteral("🔁 [document_topics] doublon ignoré : ") + key);
                ++counts.ignored;
                continue;
            }
            live.insert(table, data, ConflictRule::Ignore);
            knownKeys.insert(key);
            ++counts.inserted;
        } else if (topicTime(*local) < topicTime(remote)) {
            live.update(table, data, QStringLiteral("uuid = ?"), {local->value(QStringLiteral("uuid"))});
            ++counts.updated;
        } else {
            ++counts.ignored;
        }
    }
    LOG_CONSOLE(Info,
                QStringLiteral("📰 [document_topics] %1 insérées, %2 mises à jour, %3 ignorées")
                    .arg(counts.inserted)
                    .arg(counts.updated)
                    .arg(counts.ignored));
    return counts;
}

} // namespace

namespace EntityMerge {

QStringList mergeAllEntitiesByUuid(SqliteDatabase &live, SqliteDatabase &archive, NameRemap *remap,
                                   DeletedHere *deleted, MergeFindings *findings, const JobProgress &progress)
{
    // The rows of each table, counted first: the merge is told in rows.
    QHash<QString, qint64> rowsOf;
    qint64 allRows = 0;
    for (const QString &table : mergeTables())
        if (archive.tableExists(table))
            allRows += rowsOf[table] =
                archive.scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).toLongLong();
    CountedStage merged(progress, QStringLiteral("Lignes"), allRows);
    const QHash<QString, QString> docRemap = buildDocUuidRemap(live, archive);
    QStringList refused;
    std::optional<DeletedHere> ownDeletions;
    if (!deleted)
        deleted = &ownDeletions.emplace(live);
    deleted->weighArchive(archive);
    live.transaction([&] {
        QStringList failed;
        for (const QString &table : mergeTables()) {
            try {
                MergeCounts counts;
                if (table == QLatin1String("notifications"))
                    counts = mergeNotifications(live, archive, deleted);
                else if (table == QLatin1String("document_topics"))
                    counts = mergeDocumentTopicsWithRemap(live, archive, docRemap);
                else
                    counts =
                        mergeEntitiesWithUuidSync(live, archive, table, remap ? &(*remap)[table] : nullptr, deleted);
                merged.relabel(QStringLiteral("Lignes (%1)").arg(table));
                merged.advance(rowsOf.value(table));
                refused += counts.refused;
                if (findings) {
                    if (!counts.discarded.isEmpty())
                        findings->discarded.insert(table, counts.discarded);
                    findings->takenByName += counts.takenByName;
                }
            } catch (const std::exception &e) {
                LOG_CONSOLE(Warning, QStringLiteral("⚠️ Erreur fusion %1 : %2").arg(table, errorText(e)));
                failed.append(table);
                // A full disk or a lost file rolls SQLite's transaction back:
                // nothing would stay of the tables merged so far.
                if (!live.inTransaction())
                    throw;
            }
        }
        merged.finish();
        QStringList failedMain;
        for (const QString &table : failed)
            if (isMainTable(table))
                failedMain.append(table);
        // Thrown inside the transaction: the tables merged so far go with it.
        if (!failedMain.isEmpty())
            throw AppError::forGrower(
                QStringLiteral("Import annulé : les données suivantes n’ont pas pu être fusionnées : %1. "
                               "Rien n’a été modifié : votre collection est restée telle qu’elle était "
                               "avant l’import.")
                    .arg(failedMain.join(QStringLiteral(", "))));
        if (!failed.isEmpty())
            LOG_CONSOLE(Warning,
                        QStringLiteral("⚠️ Tables non critiques non fusionnées : ")
                            + failed.join(QStringLiteral(", ")));
    });
    LOG_CONSOLE(Info, QStringLiteral("🌱 Toutes les entités fusionnées (UUID + updated_at)"));
    return refused;
}

} // namespace EntityMerge

} // namespace ormelune
