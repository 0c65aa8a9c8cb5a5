/*
 * Checks that deleting a topic type is all or nothing. A fresh database receives one type and one
 * range that uses it, then the deletion runs either undisturbed or with a write error injected
 * into a chosen statement. Row counts taken afterwards show which of the two states the database
 * is in, and the range's timestamp shows whether it was touched.
 */
#include "platform/clock.h"
#include "platform/sqlite_database.h"
#include "repositories/document_topic_repository.h"
#include "repositories/document_topic_type_repository.h"
#include "repositories/document_topic_type_writes.h"
#include "repositories/document_topic_writes.h"
#include "services/library/document_topic_type_service.h"
#include "storage/database_core.h"
#include "support/db_fixture.h"
#include "utils/errors.h"

#include <QtTest>
#include <sqlite3.h>

namespace ormelune {

class TestDocumentTopicTypeService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A theme's deletion detaches its ranges, then leaves its tombstone and
    // removes its row, as one change: a failing statement anywhere leaves
    // every row as it was.
    void deletionDetachesTheRangesOrChangesNothing_data()
    {
        QTest::addColumn<QString>("failingStatement"); // none: the deletion goes through
        QTest::newRow("done") << QString();
        // Text of the statement the injected error must hit. The first case fails while detaching;
        // the next fails at the last step, so work already done has to be undone.
        QTest::newRow("ranges") << "UPDATE document_topics";
        QTest::newRow("row") << "DELETE FROM document_topic_types";
    }
    void deletionDetachesTheRangesOrChangesNothing()
    {
        QFETCH(QString, failingStatement);
        DbFixture f;
        DocumentTopicType type("Taille", 10);
        DocumentTopicTypeWrites::insert(type);
        const DocumentTopic topic("doc", type.uuid(), {}, QString("A"), {}, 3, 5);
        DocumentTopicWrites::insert(topic);
        // Kept to prove that a failed deletion also restores the timestamp.
        const qint64 before = f.db->scalar("SELECT updated_at FROM document_topics").toLongLong();
        // Type rows, ranges still attached, tombstones: {1, 1, 0} before the deletion and {0, 0,
        // 1} after it.
        const auto traces = [&] {
            return QList<qint64>{
                f.db->scalar("SELECT COUNT(*) FROM document_topic_types WHERE uuid = ?", {type.uuid()}).toLongLong(),
                f.db->scalar("SELECT COUNT(*) FROM document_topics WHERE topic_type_uuid = ?", {type.uuid()})
                    .toLongLong(),
                f.db->scalar("SELECT COUNT(*) FROM deletion_log WHERE type = 'document_topic_types'").toLongLong()};
        };
        // Without this step a rewritten updated_at could equal the old one and go unnoticed.
        Clock::advanceMs(5000);
        if (failingStatement.isEmpty()) {
            DocumentTopicTypeService::deleteTopicType(type.uuid());
            QCOMPARE(traces(), (QList<qint64>{0, 0, 1}));
            QCOMPARE(f.db->scalar("SELECT COUNT(*) FROM document_topics").toLongLong(), 1); // kept, untyped
            QCOMPARE(f.db->scalar("SELECT updated_at FROM document_topics").toLongLong(), Clock::nowMs());
            return;
        }
        // Armed only after the inserts, so that the setup cannot use up the fault.
        SqliteDatabase::injectFaultForTesting(SQLITE_IOERR_WRITE, 1, failingStatement);
        QVERIFY_THROWS_EXCEPTION(DatabaseError, DocumentTopicTypeService::deleteTopicType(type.uuid()));
        QCOMPARE(traces(), (QList<qint64>{1, 1, 0}));
        QCOMPARE(f.db->scalar("SELECT updated_at FROM document_topics").toLongLong(), before);
        // A transaction left open would swallow later writes on this connection.
        QVERIFY(!f.db->inTransaction());
    }
};

} // namespace ormelune

QTEST_GUILESS_MAIN(ormelune::TestDocumentTopicTypeService)
#include "test_document_topic_type_service.moc"
