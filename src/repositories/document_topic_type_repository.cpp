/*
 * Lists the themes that topics can be filed under, and carries out their seeding, inserts, edits
 * and deletions. Seeding and deletion depend on each other through the deletion log: a logged
 * theme deletion stops the defaults from being written again. Both therefore have to use the same
 * type text in that log.
 */
#include "repositories/document_topic_type_repository.h"

#include "repositories/document_topic_type_writes.h"

#include "platform/clock.h"
#include "platform/sqlite_database.h"
#include "storage/database_core.h"
#include "storage/deletion_log_service.h"
#include "utils/log.h"

namespace ormelune {

namespace {

// The connection the writes run on, asked for on every call as the reads do.
std::shared_ptr<SqliteDatabase> database()
{
    return DatabaseCore::instance().database();
}

} // namespace

namespace {

// Serves as the table name and as the type in the deletion log. If the two uses drifted apart,
// seedDefaults would no longer see the deletions that deleteTopicType logs.
const QString kTable = QStringLiteral("document_topic_types");

} // namespace

DocumentTopicTypeRepository &DocumentTopicTypeRepository::instance()
{
    static DocumentTopicTypeRepository repository(DatabaseCore::instance());
    return repository;
}

std::shared_ptr<SqliteDatabase> DocumentTopicTypeRepository::database()
{
    return m_core.database();
}

const QList<DocumentTopicTypeRepository::Default> &DocumentTopicTypeRepository::defaults()
{
    // The uuids are written out here rather than generated, so each database that is seeded gets
    // the same identifiers for the same themes. The numbers 0 to 6 become `sort_order`.
    static const QList<Default> list{
        {"tt-0001-technique-feuillus", "Technique feuillus", 0},
        {"tt-0002-technique-coniferes", "Technique conifères", 1},
        {"tt-0003-esthetique-bonsai", "Esthétique bonsai", 2},
        {"tt-0004-esthetique-style", "Esthétique & style", 3},
        {"tt-0005-ceramique", "Céramique", 4},
        {"tt-0006-kazari", "Kazari", 5},
        {"tt-0007-histoire", "Histoire & biographie", 6},
    };
    return list;
}

QList<DocumentTopicType> DocumentTopicTypeRepository::fetchAll()
{
    QList<DocumentTopicType> out;
    // The label only decides between themes that share a `sort_order`.
    for (const Row &row : database()->queryTable(kTable, {}, {}, {}, QStringLiteral("sort_order ASC, label ASC")))
        out.append(DocumentTopicType::fromMap(row));
    return out;
}

void DocumentTopicTypeWrites::seedDefaults()
{
    // Read once, so all the seeded themes carry the same time in both stamps.
    const qint64 now = Clock::nowMs();
    auto db = database();
    // The defaults are a starting set, written once: a library that already
    // holds a theme, or from which a theme was ever deleted, is the grower's
    // own, and a deleted default stays deleted.
    if (db->scalar(QStringLiteral("SELECT 1 FROM document_topic_types LIMIT 1")).isValid()
        || db->scalar(QStringLiteral("SELECT 1 FROM deletion_log WHERE type = ? LIMIT 1"), {kTable}).isValid())
        return;
    // All seven or none: a set cut short would count as the grower's own.
    db->transaction([&] {
        for (const DocumentTopicTypeRepository::Default &d : DocumentTopicTypeRepository::defaults()) {
            const QString label = QString::fromUtf8(d.label);
            // Ignore makes the insert pass over a row that would conflict with a stored one,
            // instead of failing the whole set.
            db->insert(kTable,
                       Row{{"uuid", QString::fromUtf8(d.uuid)},
                           {"label", label},
                           {"sort_order", qint64(d.sortOrder)},
                           {"created_at", now},
                           {"updated_at", now}},
                       ConflictRule::Ignore);
            LOG_DEV(Info, QStringLiteral("🌱 Thème seedé : ") + label);
        }
    });
}

void DocumentTopicTypeWrites::insert(const DocumentTopicType &type)
{
    // With Ignore, a theme whose uuid is already taken leaves the stored row as it is; changes to
    // it go through update().
    database()->insert(kTable, DatabaseCore::withUpdatedAt(type.toMap()), ConflictRule::Ignore);
    LOG_DEV(Info, QStringLiteral("🏷️ DocumentTopicType inséré : %1 (%2)").arg(type.label(), type.uuid()));
}

void DocumentTopicTypeWrites::update(const DocumentTopicType &type)
{
    Row values = type.toMap();
    // The uuid selects the row below and stays out of the values written.
    values.remove(QStringLiteral("uuid"));
    values.insert(QStringLiteral("updated_at"), Clock::nowMs());
    // 0 when no theme has this uuid; the count is logged, not raised as an error.
    const int n = database()->update(kTable, values, QStringLiteral("uuid = ?"), {type.uuid()});
    LOG_DEV(Info, QStringLiteral("🏷️ DocumentTopicType mis à jour : %1, lignes=%2").arg(type.label()).arg(n));
}

void DocumentTopicTypeWrites::deleteTopicType(const QString &uuid)
{
    auto db = database();
    db->transaction([&] {
        // This entry outlives the row. Once the last theme is deleted the table is empty, yet
        // seedDefaults finds the entry and writes nothing.
        DeletionLogService::instance().log(*db, uuid, kTable);
        db->remove(kTable, QStringLiteral("uuid = ?"), {uuid});
    });
    LOG_DEV(Info, QStringLiteral("🗑️ DocumentTopicType supprimé : ") + uuid);
}

} // namespace ormelune
