/*
 * Checks that deleting a culture template through the service is all or nothing. The test seeds
 * one template with its steps, links, works and attached rows. It then calls the same deletion
 * twice, first with an injected database fault and next without it. The first call must leave rows
 * and files as they were, and the second must leave only the works and reminder that don't belong
 * to the template's future.
 */
#include "platform/sqlite_database.h"
#include "repositories/culture_template_repository.h"
#include "repositories/culture_template_writes.h"
#include "services/care/culture_template_service.h"
#include "support/db_fixture.h"
#include "support/local_time.h"

#include <QFileInfo>
#include <QtTest>
#include <ctime>
#include <sqlite3.h>

namespace ormelune {

namespace {

struct Fixture : DbFixture
{
    // Starts at 15 March 2026, 10:00, so a work planned for 1 March is past while those of 1 April
    // and 1 May are still ahead.
    Fixture() : DbFixture(QDateTime(QDate(2026, 3, 15), QTime(10, 0))) { }
    qint64 count(const QString &sql) { return db->scalar(sql).toLongLong(); }
    QStringList column(const QString &sql)
    {
        QStringList out;
        // Only the first column of each row is kept, so a query must select the wanted value
        // first.
        for (const Row &row : db->query(sql))
            out.append(row.entries().first().second.toString());
        return out;
    }
    // Sorting by type, then uuid, gives a fixed order that can be compared with a literal list.
    QStringList tombstones() { return column("SELECT type || ':' || uuid FROM deletion_log ORDER BY type, uuid"); }
};

CultureTemplateStep step(const QString &uuid, qint64 mois, qint64 jour)
{
    return CultureTemplateStep("p1", mois, {.uuid = uuid, .jour = jour});
}

} // namespace

class TestCultureTemplateServiceDeletion : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Must run before any local date is turned into milliseconds; tzset makes the C library
        // reread TZ.
        qputenv("TZ", "Europe/Paris");
        tzset();
    }

    // The programme's future planned works go whole (pictures, mix lines,
    // reminders, tombstones); done and past works stay; one transaction.
    void deleteTemplateRemovesEverythingAtOnce()
    {
        Fixture f;
        CultureTemplateWrites::insertTemplate(
            CultureTemplate("Printemps", std::nullopt, "#607D8B", true, 1, {.uuid = "p1"}));
        CultureTemplateWrites::replaceStepsForTemplate("p1", {step("s1", 4, 1), step("s2", 5, 1)});
        CultureTemplateWrites::insertLink(BonsaiCultureTemplate("t1", "p1", 2026, true, {.uuid = "l1"}));
        CultureTemplateWrites::insertLink(BonsaiCultureTemplate("t2", "p1", 2026, false, {.uuid = "l2"}));
        // Each work below differs from "future" in one respect that decides its fate: the tree,
        // the done flag, the date or the step. "manual" has an empty step uuid, so it stays
        // although its date is ahead.
        auto work = [&](const QString &uuid, const QString &tree, qint64 planned, qint64 done,
                        const QString &stepUuid) {
            f.db->insert("travail",
                         Row{{"uuid", uuid},
                             {"bonsai_uuid", tree},
                             {"planned_date", planned},
                             {"done", done},
                             {"template_step_uuid", stepUuid}});
        };
        work("future", "t1", localMs(2026, 4, 1), 0, "s1");
        work("future-t2", "t2", localMs(2026, 5, 1), 0, "s2");
        work("done", "t1", localMs(2026, 4, 1), 1, "s1");
        work("past", "t1", localMs(2026, 3, 1), 0, "s1");
        work("manual", "t1", localMs(2026, 4, 1), 0, "");
        const QString folder = "photos/bonsai_t1_A/travaux/travail_future_Engrais";
        TestEnv::writeFile(f.root + "/" + folder + "/p.jpg", "x");
        f.db->insert("photo", Row{{"uuid", "ph"}, {"path", folder + "/p.jpg"}, {"travail_uuid", "future"}});
        f.db->insert("travaux_substrat", Row{{"uuid", "mix"}, {"travail_uuid", "future"}});
        f.db->insert("notifications", Row{{"id", 1}, {"uuid", "future_2"}, {"travail_uuid", "future"}});
        // Hangs on the same work as "future_2" but is marked custom, so it must outlive that work.
        f.db->insert("notifications", Row{{"id", 2}, {"uuid", "mine"}, {"travail_uuid", "future"}, {"isCustom", 1}});

        // The trailing WHERE keeps the pattern from matching a delete on culture_template_step, so
        // the failure strikes the template row itself.
        SqliteDatabase::injectFaultForTesting(SQLITE_FULL, 1, "DELETE FROM culture_template WHERE");
        QVERIFY_THROWS_EXCEPTION(DatabaseError, CultureTemplateService::deleteTemplate("p1"));
        SqliteDatabase::clearFaultsForTesting();
        QCOMPARE(f.count("SELECT COUNT(*) FROM travail"), 5);
        QCOMPARE(f.count("SELECT COUNT(*) FROM culture_template_step"), 2);
        QCOMPARE(f.count("SELECT COUNT(*) FROM deletion_log"), 0);
        // A rollback can't bring back a file, so the picture must still be on disk after the
        // failed call.
        QVERIFY(QFileInfo::exists(f.root + "/" + folder + "/p.jpg"));

        CultureTemplateService::deleteTemplate("p1");
        QCOMPARE(f.column("SELECT uuid FROM travail ORDER BY uuid"), (QStringList{"done", "manual", "past"}));
        // Counts can't be negative, so a sum of 0 proves that both tables are empty.
        QCOMPARE(f.count("SELECT COUNT(*) FROM photo") + f.count("SELECT COUNT(*) FROM travaux_substrat"), 0);
        QCOMPARE(f.column("SELECT uuid FROM notifications"), QStringList{"mine"});
        QVERIFY(!QFileInfo::exists(f.root + "/" + folder));
        // Both links and the works of both trees are covered, whatever flag the link carries.
        // Pictures and reminders leave no tombstone.
        QCOMPARE(f.tombstones(),
                 (QStringList{"bonsai_culture_template:l1", "bonsai_culture_template:l2", "culture_template:p1",
                              "culture_template_step:s1", "culture_template_step:s2", "travail:future",
                              "travail:future-t2", "travaux_substrat:mix"}));
        QCOMPARE(f.count("SELECT COUNT(*) FROM culture_template")
                     + f.count("SELECT COUNT(*) FROM bonsai_culture_template"),
                 0);
    }
};

} // namespace ormelune

QTEST_GUILESS_MAIN(ormelune::TestCultureTemplateServiceDeletion)
#include "test_culture_template_service_deletion.moc"
