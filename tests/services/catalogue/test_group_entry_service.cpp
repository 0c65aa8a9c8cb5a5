#include "platform/clock.h"
#include "platform/sqlite_database.h"
#include "repositories/substrat_repository.h"
#include "repositories/travail_repository.h"
#include "repositories/travail_writes.h"
#include "services/care/substrat_resync.h"
#include "services/catalogue/group_entry_service.h"
#include "storage/database_core.h"
#include "support/db_fixture.h"
#include "support/local_time.h"
#include "utils/errors.h"

#include <QtTest>
#include <sqlite3.h>

namespace ormelune {

namespace {

const QString kDay = "aaaaaaaa-20260310";

struct Fixture : DbFixture
{
    Fixture()
    {
        db->execute("INSERT INTO tache_type (uuid, libelle, substrat_mode) VALUES ('rep', 'Rempotage', 'auto'), "
                    "('surf', 'Surfaçage', 'manual'), ('tai', 'Taille fine', NULL)");
    }
    QString substrat(const QString &tree)
    {
        return db->scalar("SELECT substrat FROM bonsai WHERE uuid = ?", {tree}).toString();
    }
    void tree(const QString &uuid, const QVariant &substrat = {})
    {
        db->execute("INSERT INTO bonsai (uuid, nom, substrat) VALUES (?, ?, ?)", {uuid, "Arbre " + uuid, substrat});
    }
    // A work of `type`, done on `doneDay` of March or pending on the day
    // (doneDay 0), with its mix.
    void work(const QString &uuid, const QString &tree, const QString &type, int doneDay,
              const QList<QPair<QString, int>> &mix = {})
    {
        const qint64 planned = localMs(2026, 3, doneDay > 0 ? doneDay : 10, 9);
        db->execute("INSERT INTO travail (uuid, bonsai_uuid, tache_type_uuid, done, done_date, planned_date, "
                    "group_uuid, template_step_uuid) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                    {uuid, tree, type, qint64(doneDay > 0 ? 1 : 0), doneDay > 0 ? QVariant(planned) : QVariant(),
                     planned, doneDay > 0 ? QVariant() : QVariant(kDay), doneDay > 0 ? QVariant() : QVariant("st")});
        for (const auto &[name, pct] : mix)
            TravailWrites::insertTravauxSubstrat(
                TravauxSubstrat(uuid, QString(), std::optional<qint64>(pct), name, {}));
    }
};

} // namespace

class TestGroupEntryService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Validating a programme day brings the substrate of each tree with a
    // repotting among its works up to its latest done repotting, the latest
    // repottings of all those trees read together; a tree whose latest
    // repotting did not move is not written. The result is the one each tree
    // brought up to date alone gives.
    void validatingADayFollowsEachTreesLatestRepotting()
    {
        Fixture f;
        // Repotted on the day itself, over an older repotting.
        f.tree("t1", "Kiryu 100%");
        f.work("old1", "t1", "rep", 2, {{"Kiryu", 100}});
        f.work("day1", "t1", "rep", 0, {{"Akadama", 70}, {"Pouzzolane", 30}});
        // Repotted on the day, but a later repotting is already recorded.
        f.tree("t2", "Akadama 50% • Kiryu 50%");
        f.work("later2", "t2", "rep", 11, {{"Akadama", 50}, {"Kiryu", 50}});
        f.work("day2", "t2", "rep", 0, {{"Kanuma", 100}});
        // Repotted on the day without a mix: none is taken from an older one.
        f.tree("t3", "Akadama 100%");
        f.work("old3", "t3", "rep", 1, {{"Akadama", 100}});
        f.work("day3", "t3", "rep", 0);
        // The same, with a mix applied by hand: it stays.
        f.tree("t4", "Pouzzolane 100%");
        f.work("hand4", "t4", "surf", 4, {{"Pouzzolane", 100}});
        f.work("day4", "t4", "rep", 0);
        // Pruned on the day: its last repotting stands.
        f.tree("t5", "Akadama 50% • Kiryu 50%");
        f.work("old5", "t5", "rep", 3, {{"Akadama", 50}, {"Kiryu", 50}});
        f.work("day5", "t5", "tai", 0);
        f.db->execute("UPDATE bonsai SET updated_at = 1");
        // A photo of a work marked done is dated at the done date, with the work's type.
        f.db->execute(
            "INSERT INTO photo (uuid, path, travail_uuid, created_at) VALUES ('p1', 'photos/a.jpg', 'day1', 1)");

        const int marked = GroupEntryService::validateProgrammeDay(
            kDay, "tpl", QDate(2026, 3, 10), {"day1", "day2", "day3", "day4", "day5"}, localMs(2026, 3, 10, 12));
        QCOMPARE(marked, 5);
        QCOMPARE(f.db->scalar("SELECT COUNT(*) FROM travail WHERE done = 1 AND group_uuid = ?", {kDay}).toInt(), 5);
        QCOMPARE(f.db->scalar("SELECT created_at || ' ' || tache_type_uuid FROM photo").toString(),
                 QString("%1 rep").arg(localMs(2026, 3, 10, 12)));

        const QStringList trees{"t1", "t2", "t3", "t4", "t5"};
        QStringList after;
        for (const QString &t : trees)
            after << f.substrat(t);
        QCOMPARE(after,
                 QStringList({"Akadama 70% • Pouzzolane 30%", "Akadama 50% • Kiryu 50%", QString(), "Pouzzolane 100%",
                              "Akadama 50% • Kiryu 50%"}));
        QCOMPARE(
            f.db->scalar("SELECT group_concat(uuid) FROM (SELECT uuid FROM bonsai WHERE updated_at = 1 ORDER BY uuid)")
                .toString(),
            QString("t2,t4,t5"));
        // Each tree brought up to date on its own comes to the same.
        for (const QString &t : trees)
            SubstratResync::resyncSubstratForBonsai(t);
        QStringList alone;
        for (const QString &t : trees)
            alone << f.substrat(t);
        QCOMPARE(alone, after);
    }

    // A failure anywhere in the validation, a tree's substrate text
    // included, writes nothing: every work stays pending, every tree keeps
    // its text, the day keeps its reminder, and the grower is told.
    void aFailureUndoesTheWholeValidation_data()
    {
        QTest::addColumn<QString>("failing");
        QTest::newRow("a tree's text cannot be written") << "UPDATE bonsai SET substrat";
        QTest::newRow("the works' photos cannot be dated") << "UPDATE photo SET created_at";
        QTest::newRow("the latest repottings cannot be read") << "SELECT bonsai_uuid, uuid, moment, auto FROM";
        QTest::newRow("the reminders cannot be rebuilt") << "SELECT DISTINCT annee FROM bonsai_culture_template";
    }
    void aFailureUndoesTheWholeValidation()
    {
        QFETCH(QString, failing);
        Fixture f;
        f.tree("t1", "Kiryu 100%");
        f.work("day1", "t1", "rep", 0, {{"Akadama", 70}, {"Pouzzolane", 30}});
        f.tree("t2", "Terreau");
        f.work("day2", "t2", "tai", 0);
        f.db->execute("INSERT INTO culture_template (uuid, nom) VALUES ('tpl', 'Printemps')");
        f.db->execute(
            "INSERT INTO culture_template_step (uuid, template_uuid, mois, jour) VALUES ('st', 'tpl', 3, 10)");
        const QString payload = "template:tpl:" + QString::number(QDate(2026, 3, 10).startOfDay().toMSecsSinceEpoch());
        f.db->execute("INSERT INTO notifications (id, uuid, groupUuid, payload, dateTime) VALUES (1, ?, 'tpl', ?, ?)",
                      {kDay, payload, localMs(2026, 3, 9, 9)});

        SqliteDatabase::injectFaultForTesting(SQLITE_IOERR_WRITE, 1, failing);
        try {
            GroupEntryService::validateProgrammeDay(kDay, "tpl", QDate(2026, 3, 10), {"day1", "day2"},
                                                    localMs(2026, 3, 10, 12));
            QFAIL("the validation was committed");
        } catch (const AppError &e) {
            QVERIFY(e.isForGrower());
            QVERIFY2(!e.message().contains("SQLite"), qPrintable(e.message()));
        }
        SqliteDatabase::clearFaultsForTesting();
        QCOMPARE(f.db->scalar("SELECT COUNT(*) FROM travail WHERE done = 0 AND done_date IS NULL").toInt(), 2);
        QCOMPARE(f.substrat("t1"), QString("Kiryu 100%"));
        QCOMPARE(f.substrat("t2"), QString("Terreau"));
        QCOMPARE(f.db->scalar("SELECT COUNT(*) FROM notifications WHERE payload = ?", {payload}).toInt(), 1);
    }
};

} // namespace ormelune

QTEST_MAIN(ormelune::TestGroupEntryService)
#include "test_group_entry_service.moc"
