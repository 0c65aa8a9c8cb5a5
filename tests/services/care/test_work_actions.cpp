/*
 * Checks that saving a work, removing it, or removing a programme's planned works is one change
 * across several tables and the picture files. Each test builds the same tree with one work, then
 * run() performs the operation named by the data row. One test makes a chosen statement fail and
 * expects every row and picture as before; the other lets everything pass and checks the final
 * state.
 */
#include "platform/clock.h"
#include "platform/sqlite_database.h"
#include "repositories/travail_repository.h"
#include "services/care/work_actions.h"
#include "storage/database_core.h"
#include "support/db_fixture.h"
#include "support/local_time.h"

#include <QFileInfo>
#include <QtTest>
#include <sqlite3.h>

namespace ormelune {

namespace {

const QString kFolder = "photos/bonsai_t1_Orme/travaux/travail_w1_Orme_Taille";

// A tree whose cover is a picture of its work w1, planned from a programme
// step, with another picture, a mix line and a reminder.
struct Fixture : DbFixture
{
    // The rows are written with plain SQL and old stamps of 1, so dates or stamps written later by
    // an operation stand out. w1 is planned for 1 April 2026, which has to lie after the fixture's
    // present, or the "programme" operation would not take it.
    Fixture()
    {
        db->execute("INSERT INTO bonsai (uuid, nom, cover_photo_path, updated_at) VALUES ('t1', 'Orme', ?, 1)",
                    {kFolder + "/cover.jpg"});
        db->execute("INSERT INTO travail (uuid, bonsai_uuid, done, planned_date, template_step_uuid, updated_at) "
                    "VALUES ('w1', 't1', 0, ?, 's1', 1)",
                    {localMs(2026, 4, 1, 9)});
        for (const char *name : {"cover", "p1"}) {
            TestEnv::writeFile(root + "/" + kFolder + "/" + name + ".jpg", "x");
            db->execute(
                "INSERT INTO photo (uuid, path, travail_uuid, created_at, updated_at) VALUES (?, ?, 'w1', 1, 1)",
                {QString(name), kFolder + "/" + name + ".jpg"});
        }
        db->execute("INSERT INTO travaux_substrat (uuid, travail_uuid, substrat_nom) VALUES ('m1', 'w1', 'Akadama')");
        db->execute("INSERT INTO notifications (uuid, travail_uuid, isCustom) VALUES ('w1_1', 'w1', 0)");
    }
    // Every row the cascades may write, as text.
    QStringList rows()
    {
        // Includes deletion_log, so a tombstone left behind by an undone removal would show as a
        // difference. The order by rowid makes two snapshots comparable.
        QStringList out;
        for (const char *table : {"bonsai", "travail", "photo", "travaux_substrat", "notifications", "deletion_log"})
            for (const Row &row : db->query(QString("SELECT * FROM %1 ORDER BY rowid").arg(table))) {
                QStringList values;
                for (const auto &[key, value] : row.entries())
                    values << key + "=" + value.toString();
                out << QString(table) + ": " + values.join(", ");
            }
        return out;
    }
    bool picture(const QString &name) const { return QFileInfo::exists(root + "/" + kFolder + "/" + name + ".jpg"); }
};

// Any name other than "save" and "remove" runs the programme removal.
void run(const QString &operation)
{
    if (operation == "save") {
        Travail work = *TravailRepository::instance().fetchTravailByUuid("w1");
        // Moved from 1 to 3 April, so the photos' dates have to move as well.
        work.plannedDate = localMs(2026, 4, 3, 9);
        WorkActions::save(work);
    } else if (operation == "remove") {
        WorkActions::remove("w1");
    } else {
        WorkActions::removeFuturePlannedForTemplate("t1", {"s1"});
    }
}

} // namespace

class TestWorkActions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A work's save moves its photos' dates with it, and a work's removal
    // takes its photo rows (a picture the tree's cover names stays, given to
    // the tree): each is one change with the work's own rows, so a statement
    // failing anywhere leaves every row and every picture as it was.
    void aFailingStatementUndoesTheWholeChange_data()
    {
        // "failing" is the text that picks the statement to break; the rows differ in how far the
        // operation has got by then.
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("failing");
        QTest::newRow("save: the work") << "save"
                                        << "UPDATE travail";
        QTest::newRow("save: its photos") << "save"
                                          << "UPDATE photo";
        // Longer than the plain "UPDATE photo" above, to name the statement that detaches the
        // cover picture from the work.
        QTest::newRow("remove: the cover given to the tree") << "remove"
                                                             << "UPDATE photo SET travail_uuid";
        QTest::newRow("remove: the photo rows") << "remove"
                                                << "DELETE FROM photo";
        QTest::newRow("remove: the reminders") << "remove"
                                               << "DELETE FROM notifications";
        QTest::newRow("remove: the work") << "remove"
                                          << "DELETE FROM travail";
        QTest::newRow("programme: the photo rows") << "programme"
                                                   << "DELETE FROM photo";
        QTest::newRow("programme: the work") << "programme"
                                             << "DELETE FROM travail";
    }
    void aFailingStatementUndoesTheWholeChange()
    {
        QFETCH(QString, operation);
        QFETCH(QString, failing);
        Fixture f;
        // Taken before the fault is set, as the state that must come back.
        const QStringList before = f.rows();
        Clock::advanceMs(1000);
        SqliteDatabase::injectFaultForTesting(SQLITE_IOERR_WRITE, 1, failing);
        QVERIFY_THROWS_EXCEPTION(std::exception, run(operation));
        SqliteDatabase::clearFaultsForTesting();
        QCOMPARE(f.rows(), before);
        // A deleted file cannot be rolled back like a row, so both pictures still being there
        // shows that no file was removed before the rows were settled.
        QVERIFY(f.picture("cover"));
        QVERIFY(f.picture("p1"));
        // A transaction left open would take in whatever is written next.
        QVERIFY(!f.db->inTransaction());
    }

    void theWholeChangeWhenNothingFails_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::newRow("save") << "save";
        QTest::newRow("remove") << "remove";
        QTest::newRow("programme") << "programme";
    }
    void theWholeChangeWhenNothingFails()
    {
        QFETCH(QString, operation);
        Fixture f;
        Clock::advanceMs(1000);
        run(operation);
        if (operation == "save") {
            // One arg() fills both places: the two photos must carry the work's new planned
            // moment.
            QCOMPARE(f.db->scalar("SELECT group_concat(created_at) FROM photo").toString(),
                     QString("%1,%1").arg(localMs(2026, 4, 3, 9)));
            // Both rows also get the present as their change stamp.
            QCOMPARE(f.db->scalar("SELECT COUNT(*) FROM photo WHERE updated_at = ?", {Clock::nowMs()}).toInt(), 2);
            return;
        }
        QCOMPARE(f.db->scalar("SELECT COUNT(*) FROM travail").toInt(), 0);
        // Only the cover's row is left, detached from the work and given to tree t1. IFNULL is
        // needed because joining text with NULL gives NULL, and group_concat would skip the row.
        QCOMPARE(f.db->scalar("SELECT group_concat(uuid || ':' || IFNULL(travail_uuid, '') || ':' || bonsai_uuid) "
                              "FROM photo")
                     .toString(),
                 QString("cover::t1"));
        // Neither count can be negative, so a sum of 0 means both tables are empty.
        QCOMPARE(f.db->scalar("SELECT COUNT(*) FROM travaux_substrat").toInt()
                     + f.db->scalar("SELECT COUNT(*) FROM notifications").toInt(),
                 0);
        // The work and its mix line leave tombstones; the deleted photo row and the reminder do
        // not.
        QCOMPARE(f.db->scalar("SELECT group_concat(type || ':' || uuid) FROM "
                              "(SELECT * FROM deletion_log ORDER BY type)")
                     .toString(),
                 QString("travail:w1,travaux_substrat:m1"));
        // The cover's file stays because the tree still names it, while p1 goes with its row.
        QVERIFY(f.picture("cover"));
        QVERIFY(!f.picture("p1"));
    }
};

} // namespace ormelune

QTEST_GUILESS_MAIN(ormelune::TestWorkActions)
#include "test_work_actions.moc"
