/*
 * Lists page ranges of documents as DocumentTopic objects and carries out their inserts, edits and
 * deletions. Reads go through the core the repository holds, writes through a file-level function,
 * and both ask for the connection on each call. Deletions log the uuids and remove the rows in one
 * transaction. When a species or a topic type goes away, the topics stay and only their reference
 * is emptied or pointed elsewhere, with a new `updated_at`.
 */
#include "repositories/document_topic_repository.h"

#include "repositories/document_topic_writes.h"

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

const QString kTable = QStringLiteral("document_topics");
// Same text as kTable but another role: this one is the type under which deletions are logged, the
// other names the SQL table.
const QString kType = QStringLiteral("document_topics");

// Keeps the order of the rows; a row that fromMap refuses ends the read.
QList<DocumentTopic> toTopics(const QList<Row> &rows)
{
    QList<DocumentTopic> out;
    out.reserve(rows.size());
    for (const Row &row : rows)
        out.append(DocumentTopic::fromMap(row));
    return out;
}

} // namespace

DocumentTopicRepository &DocumentTopicRepository::instance()
{
    // Only the reference to the core is kept for the life of the program; the connection is
    // fetched anew in database().
    static DocumentTopicRepository repository(DatabaseCore::instance());
    return repository;
}

std::shared_ptr<SqliteDatabase> DocumentTopicRepository::database()
{
    return m_core.database();
}

QList<DocumentTopic> DocumentTopicRepository::fetchByDocument(const QString &documentUuid)
{
    return toTopics(database()->queryTable(kTable, {}, QStringLiteral("document_uuid = ?"), {documentUuid},
                                           QStringLiteral("page_start ASC")));
}

// The order runs across documents, so their topics mix: pages 1 and 30 of one document and page 10
// of another come as 1, 10, 30.
QList<DocumentTopic> DocumentTopicRepository::fetchAll()
{
    return toTopics(database()->queryTable(kTable, {}, {}, {}, QStringLiteral("page_start ASC")));
}

QList<DocumentTopic> DocumentTopicRepository::fetchByEspece(const QString &especeUuid)
{
    return toTopics(database()->queryTable(kTable, {}, QStringLiteral("espece_uuid = ?"), {especeUuid},
                                           QStringLiteral("page_start ASC")));
}

void DocumentTopicWrites::insert(const DocumentTopic &topic)
{
    database()->insert(kTable, DatabaseCore::withUpdatedAt(topic.toMap()));
    LOG_DEV(Info,
            QStringLiteral("📰 DocumentTopic inséré : %1 (doc=%2 p.%3-%4)")
                .arg(topic.uuid(), topic.documentUuid())
                .arg(topic.pageStart())
                .arg(topic.pageEnd()));
}

void DocumentTopicWrites::update(const DocumentTopic &topic)
{
    Row values = topic.toMap();
    // The uuid serves to find the row and is not rewritten.
    values.remove(QStringLiteral("uuid"));
    // Overrides any time the model brought along, so the row carries the moment of this write.
    values.insert(QStringLiteral("updated_at"), Clock::nowMs());
    // A uuid that matches no row gives 0, which shows in the log line and raises no error.
    const int n = database()->update(kTable, values, QStringLiteral("uuid = ?"), {topic.uuid()});
    LOG_DEV(Info, QStringLiteral("📰 DocumentTopic mis à jour : %1, lignes=%2").arg(topic.uuid()).arg(n));
}

void DocumentTopicWrites::deleteTopic(const QString &uuid)
{
    auto db = database();
    db->transaction([&] {
        // Logged in the same transaction as the removal, so both stand or fall together.
        DeletionLogService::instance().log(*db, uuid, kType);
        db->remove(kTable, QStringLiteral("uuid = ?"), {uuid});
    });
    LOG_DEV(Info, QStringLiteral("🗑️ DocumentTopic supprimé : ") + uuid);
}

void DocumentTopicWrites::deleteByDocument(const QString &documentUuid)
{
    auto db = database();
    // The lambda returns what remove() gives, and transaction() hands it on as the number logged
    // below.
    const int n = db->transaction([&] {
        // The uuids must be read before the rows go, since each topic gets its own entry in the
        // deletion log.
        const auto rows =
            db->query(QStringLiteral("SELECT uuid FROM document_topics WHERE document_uuid = ?"), {documentUuid});
        for (const Row &row : rows)
            DeletionLogService::instance().log(*db, row.value(QStringLiteral("uuid")).toString(), kType);
        return db->remove(kTable, QStringLiteral("document_uuid = ?"), {documentUuid});
    });
    LOG_DEV(Info,
            QStringLiteral("🗑️ DocumentTopics supprimés pour doc=%1 : %2 entrées").arg(documentUuid).arg(n));
}

void DocumentTopicWrites::clearEspeceUuid(const QString &especeUuid)
{
    // Only topics that point at this species are touched, so the others keep their `updated_at`.
    const int n = database()->execute(
        QStringLiteral("UPDATE document_topics SET espece_uuid = NULL, updated_at = ? WHERE espece_uuid = ?"),
        {Clock::nowMs(), especeUuid});
    LOG_DEV(Info, QStringLiteral("🔗 espece_uuid vidé sur %1 article(s) pour espece=%2").arg(n).arg(especeUuid));
}

void DocumentTopicWrites::clearTopicTypeUuid(const QString &topicTypeUuid)
{
    database()->execute(QStringLiteral("UPDATE document_topics SET topic_type_uuid = NULL, updated_at = ? "
                                       "WHERE topic_type_uuid = ?"),
                        {Clock::nowMs(), topicTypeUuid});
}

// Takes the connection from the caller instead of asking for one, so it can run inside a
// transaction the caller has open. The time is passed in as well, which lets several changes of
// one operation carry the same stamp. Returns the result of the statement.
int DocumentTopicWrites::repointEspece(SqliteDatabase &db, const QString &from, const QString &to, qint64 now)
{
    // Bound in the order of the placeholders, not of the parameters: new species, time, old
    // species.
    return db.execute(
        QStringLiteral("UPDATE document_topics SET espece_uuid = ?, updated_at = ? WHERE espece_uuid = ?"),
        {to, now, from});
}

} // namespace ormelune
