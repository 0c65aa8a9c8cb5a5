/*
 * Checks the storage of culture programmes: the templates, their ordered steps, and the links that
 * attach a programme to a tree for a year. Tests write through CultureTemplateWrites, then read
 * back through CultureTemplateRepository or by direct SQL where the stored column itself matters.
 * Deletions are followed into deletion_log, where a removed step or link must leave a tombstone.
 * Local dates depend on the time zone set once before the first test.
 */
#include "platform/clock.h"
#include "platform/sqlite_database.h"
#include "repositories/culture_template_repository.h"
#include "repositories/culture_template_writes.h"
#include "support/db_fixture.h"
#include "support/local_time.h"

#include <QtTest>
#include <ctime>

namespace ormelune {

namespace {

struct Fixture : DbFixture
{
    // The date and time are local, so the instant they stand for depends on the TZ that
    // initTestCase sets before any fixture is built.
    Fixture() : DbFixture(QDateTime(QDate(2026, 3, 15), QTime(10, 0))) { }
    qint64 count(const QString &sql) { return db->scalar(sql).toLongLong(); }
    // Takes the first column of each row and ignores the rest, so queries join what they need into
    // one expression, as in uuid || '=' || ordre.
    QStringList column(const QString &sql)
    {
        QStringList out;
        for (const Row &row : db->query(sql))
            out.append(row.entries().first().second.toString());
        return out;
    }
    // Sorted by type and uuid, so the expected list does not depend on the order in which things
    // were deleted.
    QStringList tombstones() { return column("SELECT type || ':' || uuid FROM deletion_log ORDER BY type, uuid"); }
};

// A minimal step of programme "p1", with only its month and day set; the optional task and note
// fields stay empty.
CultureTemplateStep step(const QString &uuid, qint64 mois, qint64 jour)
{
    return CultureTemplateStep("p1", mois, {.uuid = uuid, .jour = jour});
}

QStringList uuidsOf(const QList<CultureTemplateStep> &steps)
{
    QStringList out;
    for (const auto &s : steps)
        out.append(s.uuid());
    return out;
}

} // namespace

// No test here inserts a row for programme "p1" or tree "t1": steps and links are stored under
// those uuids alone.
class TestCultureTemplateRepository : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QtTest runs this slot once before the tests. tzset() makes the C library read the changed
    // TZ; without a fixed zone, local dates would shift with the machine.
    void initTestCase()
    {
        qputenv("TZ", "Europe/Paris");
        tzset();
    }

    // Every column of a step is stored and read back, so saving a programme
    // unchanged keeps its task code and note; each save renumbers the steps
    // and tombstones only the steps that went away.
    void replaceStepsKeepsEveryColumn()
    {
        Fixture f;
        auto &repo = CultureTemplateRepository::instance();
        // Gives every optional field shown here a value that would be missed if lost. ordre is 7
        // although the step is saved second, and the two texts have outer spaces, to show what a
        // save rewrites.
        const CultureTemplateStep full("p1", 3,
                                       {.uuid = "s1",
                                        .ordre = 7,
                                        .tacheTypeUuid = "tt",
                                        .tacheTypeSlug = "engrais",
                                        .commentaire = "  demi-dose ",
                                        .note = " après la pluie ",
                                        .jour = 31,
                                        .anchorMode = "weekday",
                                        .weekday = 7,
                                        .weekdayNth = -1});
        // The result is the list of steps that the programme had before the save, which is empty
        // the first time.
        QVERIFY(CultureTemplateWrites::replaceStepsForTemplate("p1", {step("s0", 2, 1), full}).isEmpty());
        const auto stored = repo.fetchStepsForTemplate("p1");
        QCOMPARE(uuidsOf(stored), (QStringList{"s0", "s1"}));
        const CultureTemplateStep &s1 = stored.at(1);
        // The position in the saved list replaces the 7 that was given; numbering starts at 0.
        QCOMPARE(s1.ordre(), qint64(1));
        QCOMPARE(s1.tacheTypeSlug(), std::optional<QString>("engrais"));
        QCOMPARE(s1.note(), std::optional<QString>("après la pluie"));
        QCOMPARE(s1.commentaire(), std::optional<QString>("demi-dose"));
        QCOMPARE(s1.tacheTypeUuid(), std::optional<QString>("tt"));
        QCOMPARE(s1.jour(), std::optional<qint64>(31));
        QCOMPARE(s1.anchorMode(), QString("weekday"));
        QCOMPARE(s1.weekday(), std::optional<qint64>(7));
        QCOMPARE(s1.weekdayNth(), std::optional<qint64>(-1));
        QCOMPARE(s1.createdAt(), Clock::nowMs());

        // Saves the same two steps the other way round. The result still shows the earlier order,
        // s0 then s1, and as both uuids remain, nothing is tombstoned.
        const auto again = CultureTemplateWrites::replaceStepsForTemplate("p1", {stored.at(1), stored.at(0)});
        QCOMPARE(uuidsOf(again), (QStringList{"s0", "s1"}));
        QCOMPARE(f.count("SELECT COUNT(*) FROM deletion_log"), 0);
        // s1 is still read second although its ordre is now 0: reading does not go by ordre alone,
        // and s0 falls in month 2, s1 in month 3.
        QCOMPARE(repo.fetchStepsForTemplate("p1").at(1).tacheTypeSlug(), std::optional<QString>("engrais"));
        QCOMPARE(f.column("SELECT uuid || '=' || ordre FROM culture_template_step ORDER BY ordre"),
                 (QStringList{"s1=0", "s0=1"}));

        CultureTemplateWrites::replaceStepsForTemplate("p1", {stored.at(1)});
        QCOMPARE(f.tombstones(), QStringList{"culture_template_step:s0"});
        // An empty list removes the remaining step and returns it, which brings the tombstones to
        // two: s0 and s1.
        QCOMPARE(uuidsOf(CultureTemplateWrites::replaceStepsForTemplate("p1", {})), QStringList{"s1"});
        QCOMPARE(f.count("SELECT COUNT(*) FROM culture_template_step"), 0);
        QCOMPARE(f.count("SELECT COUNT(*) FROM deletion_log"), 2);
    }

    void readsAndTemplates()
    {
        Fixture f;
        auto &repo = CultureTemplateRepository::instance();
        for (const QString nom : {"abricot", "Zèbre", "Érable", "Azalée"})
            CultureTemplateWrites::insertTemplate(
                CultureTemplate(nom, std::nullopt, "#607D8B", true, 1, {.uuid = "u-" + nom}));
        QStringList names;
        for (const auto &t : repo.fetchAllTemplates())
            names.append(t.nom());
        // Names come in code-unit order, unlike the tree list: capitals, then small letters, then
        // É, whose code lies above the unaccented letters.
        QCOMPARE(names, (QStringList{"Azalée", "Zèbre", "abricot", "Érable"}));
        // An unknown programme gives an empty optional, while a known one without steps gives a
        // value whose step list is empty. Callers can tell the two apart.
        QVERIFY(!repo.fetchFullTemplate("absent"));
        QVERIFY(repo.fetchFullTemplate("u-Zèbre")->second.isEmpty());

        // Carries its own createdAt of 5, and the update writes it to the row. Code that edits a
        // programme must therefore pass on the original creation time; updated_at comes from the
        // clock instead.
        CultureTemplate renamed("Zèbre ", std::optional<QString>(" rayé "), "#112233", false, 3,
                                {.uuid = "u-Zèbre", .createdAt = 5});
        Clock::advanceMs(1000);
        CultureTemplateWrites::updateTemplate(renamed);
        const Row row = f.db->query("SELECT * FROM culture_template WHERE uuid = 'u-Zèbre'").value(0);
        QCOMPARE(row["description"].toString(), QString("rayé"));
        QCOMPARE(row["notif_enabled"].toLongLong(), qint64(0));
        QCOMPARE(row["created_at"].toLongLong(), qint64(5));
        QCOMPARE(row["updated_at"].toLongLong(), Clock::nowMs());

        // The map leads from a step's uuid to the uuid of its programme.
        CultureTemplateWrites::replaceStepsForTemplate("u-Zèbre", {CultureTemplateStep("u-Zèbre", 4, {.uuid = "z1"})});
        QCOMPARE(repo.fetchStepTemplateMap().value("z1"), QString("u-Zèbre"));
    }

    // One link per tree, programme and year: reused while active, reactivated
    // as never generated once unlinked; another year is another link.
    void insertLinkReusesAndReactivates()
    {
        Fixture f;
        auto &repo = CultureTemplateRepository::instance();
        const auto first =
            CultureTemplateWrites::insertLink(BonsaiCultureTemplate("t1", "p1", 2026, true, {.uuid = "l1"}));
        QCOMPARE(first.uuid(), QString("l1"));

        // Gives the link a generation date, so that its later return to NULL proves that
        // reactivation cleared it.
        CultureTemplateWrites::updateGeneratedUntil("l1", QDateTime::fromMSecsSinceEpoch(localMs(2026, 6, 1)));
        // The link for 2026 is active, so the insert stores nothing new and returns l1; the uuid
        // l2 offered by the caller is dropped. Callers must go on with the link returned, not the
        // one they passed.
        QCOMPARE(
            CultureTemplateWrites::insertLink(BonsaiCultureTemplate("t1", "p1", 2026, true, {.uuid = "l2"})).uuid(),
            QString("l1"));

        CultureTemplateWrites::deactivateLink("l1");
        QVERIFY(repo.fetchAllActiveLinks().isEmpty());
        const auto back =
            CultureTemplateWrites::insertLink(BonsaiCultureTemplate("t1", "p1", 2026, true, {.uuid = "l3"}));
        QCOMPARE(back.uuid(), QString("l1"));
        QVERIFY(back.isActive() && !back.generatedUntil());
        // The column is read directly too, since the returned object could be right while the row
        // still held the old date.
        QCOMPARE(f.db->scalar("SELECT generated_until FROM bonsai_culture_template WHERE uuid = 'l1'"), QVariant());

        CultureTemplateWrites::insertLink(BonsaiCultureTemplate("t1", "p1", 2027, true, {.uuid = "l4"}));
        CultureTemplateWrites::insertLink(BonsaiCultureTemplate("t1", "p1", std::nullopt, true, {.uuid = "l5"}));
        // Two links without a year do not count as the same link: l5 and l6 are both stored, which
        // makes four with l1 and l4.
        CultureTemplateWrites::insertLink(BonsaiCultureTemplate("t1", "p1", std::nullopt, true, {.uuid = "l6"}));
        QCOMPARE(f.count("SELECT COUNT(*) FROM bonsai_culture_template"), qint64(4));

        // An epoch, a text and a number kept as text by an older version.
        f.db->execute("UPDATE bonsai_culture_template SET generated_until = 0 WHERE uuid = 'l4'");
        f.db->execute("UPDATE bonsai_culture_template SET generated_until = 'jamais' WHERE uuid = 'l5'");
        f.db->execute("UPDATE bonsai_culture_template SET generated_until = '1780000000000' WHERE uuid = 'l6'");
        // -1 stands for a link without a date. Both 0 and the text "jamais" must read as no date,
        // while digits kept as text must give their number.
        QHash<QString, qint64> until;
        for (const auto &l : repo.fetchLinksForBonsai("t1"))
            until.insert(l.uuid(), l.generatedUntil() ? l.generatedUntil()->toMSecsSinceEpoch() : -1);
        QCOMPARE(until.value("l4"), qint64(-1));
        QCOMPARE(until.value("l5"), qint64(-1));
        QCOMPARE(until.value("l6"), qint64(1780000000000));
        QCOMPARE(repo.fetchLinksForTemplate("p1").size(), 4);
    }

    // The work was planned from step s1, yet removing the link and then the step must not take it
    // away: a planned work belongs to the tree.
    void deleteLinkAndStepLeaveWorks()
    {
        Fixture f;
        CultureTemplateWrites::replaceStepsForTemplate("p1", {step("s1", 4, 1)});
        CultureTemplateWrites::insertLink(BonsaiCultureTemplate("t1", "p1", 2026, true, {.uuid = "l1"}));
        f.db->insert("travail",
                     Row{{"uuid", "w"},
                         {"bonsai_uuid", "t1"},
                         {"planned_date", localMs(2026, 4, 1)},
                         {"template_step_uuid", "s1"}});
        CultureTemplateWrites::deleteLink("l1");
        CultureTemplateWrites::deleteStep("s1");
        QCOMPARE(f.tombstones(), (QStringList{"bonsai_culture_template:l1", "culture_template_step:s1"}));
        // Counts cannot be negative, so a sum of 0 means that both tables are empty.
        QCOMPARE(f.count("SELECT COUNT(*) FROM culture_template_step")
                     + f.count("SELECT COUNT(*) FROM bonsai_culture_template"),
                 0);
        QCOMPARE(f.count("SELECT COUNT(*) FROM travail"), 1);
    }
};

} // namespace ormelune

QTEST_GUILESS_MAIN(ormelune::TestCultureTemplateRepository)
#include "test_culture_template_repository.moc"
