/*
 * Checks the model behind a tree's care overview: works and programme steps are grouped by
 * category, type and month for one year, and turned into year lists, table rows and short texts.
 * Most tests set the present to 15 March 2026, build a model from compact text lines or hand-made
 * links, and compare its groupings as one string made by dump(). The last test works without a
 * model and places a single programme step on a calendar day.
 */
#include "services/care/care_fixture.h"
#include "services/care/suivi_soins_model.h"
#include "support/test_env.h"

#include <QtTest>

namespace ormelune {

// Works are written "type|done|planned yyyy-MM-dd|done date|step": the done
// date is a day, "0" for a stored 0, or empty for none.
class TestSuiviSoinsModel : public QObject
{
    Q_OBJECT

    static qint64 ms(const QString &day)
    {
        // Nine hours after local midnight, so the moment stays well inside the named day, even
        // when the clocks change.
        return QDate::fromString(day, Qt::ISODate).startOfDay().addSecs(9 * 3600).toMSecsSinceEpoch();
    }

    // Each line needs all four bars, since the five fields are read by position; the empty ones at
    // the end count too, as in "water|1|2023-12-20||".
    static QList<Travail> works(const QStringList &lines)
    {
        QList<Travail> out;
        for (const QString &line : lines) {
            const QStringList f = line.split('|');
            TravailOptions o;
            // Three cases must stay apart: a stored 0, a real day, and no value at all. "0" is
            // tested first because it is not a date that ms() could parse.
            if (f[3] == "0")
                o.doneDate = 0;
            else if (!f[3].isEmpty())
                o.doneDate = ms(f[3]);
            // Left unset when the field is empty, which makes the work a manual one.
            if (!f[4].isEmpty())
                o.templateStepUuid = f[4];
            out.append(Travail("b", f[0].isEmpty() ? std::nullopt : std::optional<QString>(f[0]), std::nullopt,
                               f[1].toLongLong(), ms(f[2]), o));
        }
        return out;
    }

    static QList<TacheType> types()
    {
        // "cut" has a colour that cannot be parsed, for the fallback in tableOrderAndColours().
        // Uuids used elsewhere but absent here, such as "gone", stand for deleted types.
        return {
            TacheType("Arrosage", {.uuid = QString("water"), .couleur = "#2196F3", .categorie = "entretien"}),
            TacheType("Taille", {.uuid = QString("cut"), .couleur = "pas une couleur", .categorie = "mise_en_forme"}),
            TacheType("Engrais", {.uuid = QString("feed"), .couleur = "#4CAF50", .categorie = "divers"})};
    }

    // "category/type/month=n" per cell, in grouping order.
    template <typename T>
    static QString dump(const SuiviGrouping<T> &g)
    {
        // Gives only the number of entries per month, so two works of one type in July show as
        // "7=2"; a grouping without entries gives an empty string.
        QStringList out;
        for (const auto &c : g.categories)
            for (const auto &t : c.types)
                for (auto it = t.months.begin(); it != t.months.end(); ++it)
                    out.append(QString("%1/%2/%3=%4").arg(c.key, t.uuid).arg(it.key()).arg(it.value().size()));
        return out.join(' ');
    }

private Q_SLOTS:
    void initTestCase()
    {
        qputenv("TZ", "Europe/Paris");
        tzset();
    }

    void groupings_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<int>("year");
        QTest::addColumn<QString>("done");
        QTest::addColumn<QString>("manual");
        QTest::addColumn<QString>("years");

        // The done date decides both month and year: the work shows in January 2024, and 2023 is
        // not even offered. 2026 is in the list as the current year.
        QTest::newRow("planned in December, done in January")
            << QStringList{"water|1|2023-12-20|2024-01-05|"} << 2024 << "entretien/water/1=1"
            << ""
            << "2026 2024";
        QTest::newRow("done without done date counts at planned date")
            << QStringList{"water|1|2023-12-20||"} << 2023 << "entretien/water/12=1"
            << ""
            << "2026 2023";
        QTest::newRow("done date 0 is no done date, not January 1970")
            << QStringList{"water|1|2022-05-02|0|"} << 2022 << "entretien/water/5=1"
            << ""
            << "2026 2022";
        // An open work that comes from a programme step appears in neither grouping, and its year
        // 2021 is not offered either.
        QTest::newRow("programme work not done: no row, no year")
            << QStringList{"water|0|2021-04-01||step-1"} << 2021 << ""
            << ""
            << "2026";
        QTest::newRow("programme work once done counts as done")
            << QStringList{"water|1|2021-04-01|2021-04-02|step-1"} << 2021 << "entretien/water/4=1"
            << ""
            << "2026 2021";
        // Both works are almost five years overdue on 15 March 2026, yet they stay under July 2021
        // instead of moving to the current year.
        QTest::newRow("overdue manual work stays in its year, empty step uuid is manual")
            << QStringList{"cut|0|2021-07-09||", "cut|0|2021-07-20||"} << 2021 << ""
            << "mise_en_forme/cut/7=2"
            << "2026 2021";
        // Types missing from types() fall under "divers" but keep their own uuid, so gone-a and
        // gone-b are not merged. Works without a type share the "__unknown__" row, here with one
        // in March and one in April.
        QTest::newRow("deleted types keep separate rows, no type shares one")
            << QStringList{"gone-a|1|2025-03-01||", "gone-b|1|2025-03-02||", "|1|2025-03-03||", "|1|2025-04-03||"}
            << 2025 << "divers/gone-a/3=1 divers/gone-b/3=1 divers/__unknown__/3=1 divers/__unknown__/4=1"
            << ""
            << "2026 2025";
        QTest::newRow("empty tree") << QStringList{} << 2026 << ""
                                    << ""
                                    << "2026";
    }
    void groupings()
    {
        QFETCH(QStringList, lines);
        QFETCH(int, year);
        // Set before the model is asked for its years, because the current year, 2026, is part of
        // the answer even for an empty tree.
        TestEnv env(QDateTime(QDate(2026, 3, 15), QTime(10, 0)));
        const SuiviSoinsModel model(works(lines), types(), {}, {});
        // QTEST compares with the named column of the current data row.
        QTEST(dump(model.doneGroupedForYear(year)), "done");
        QTEST(dump(model.manualPlannedGroupedForYear(year)), "manual");
        QStringList years;
        for (int y : model.availableYearsDesc())
            years.append(QString::number(y));
        QTEST(years.join(' '), "years");
    }

    void emptyTreeCounts()
    {
        TestEnv env;
        const SuiviSoinsModel model;
        // French keeps the singular for 0 as well as 1; the plural starts at 2.
        QCOMPARE(SuiviSoinsModel::doneCountText(model.doneGroupedForYear(2026).total()), "0 réalisée");
        QCOMPARE(SuiviSoinsModel::manualCountText(0), "0 planifiée manuelle");
        QCOMPARE(SuiviSoinsModel::programmeCountText(0), "0 planifiée (programme)");
        QCOMPARE(SuiviSoinsModel::doneCountText(1), "1 réalisée");
        QCOMPARE(SuiviSoinsModel::manualCountText(2), "2 planifiées manuelles");
        QCOMPARE(SuiviSoinsModel::programmeCountText(12), "12 planifiées (programme)");
        QCOMPARE(model.availableYearsDesc(), QList<int>{2026});
        // The current year is offered although it has nothing to show, so being available does not
        // mean having entries.
        QVERIFY(!model.hasEntries({2026}));
    }

    void programmeEntries()
    {
        TestEnv env(QDateTime(QDate(2026, 3, 15), QTime(10, 0)));
        const CultureTemplate tpl("Printemps", std::nullopt, "#607D8B", true, 1, {.uuid = QString("tpl")});
        auto step = [](const QString &uuid, std::optional<qint64> mois, std::optional<QString> type) {
            return CultureTemplateStep("tpl", mois, {.uuid = uuid, .tacheTypeUuid = type});
        };
        // Of these seven steps only "s-mar" and "s-gone" can be shown. Months 13 and 0 are out of
        // range, and an empty type uuid is treated like a missing one.
        const QList<CultureTemplateStep> steps{
            step("s-mar", 3, "feed"),           step("s-bad13", 13, "feed"),
            step("s-bad0", 0, "feed"),          step("s-nomonth", std::nullopt, "feed"),
            step("s-notype", 5, std::nullopt),  step("s-gone", 6, "gone"),
            step("s-emptytype", 7, QString(""))};
        // A link without a year applies to the current one, so "l-now" and "l-2026" both cover
        // 2026 and each shown step counts twice.
        const QList<BonsaiCultureTemplate> links{
            BonsaiCultureTemplate("b", "tpl", std::nullopt, true, {.uuid = QString("l-now")}),
            BonsaiCultureTemplate("b", "tpl", 2026, true, {.uuid = QString("l-2026")}),
            BonsaiCultureTemplate("b", "tpl", 2019, false, {.uuid = QString("l-off")}),
            BonsaiCultureTemplate("b", "lost", 2030, true, {.uuid = QString("l-lost")})};
        // Keyed by the link's uuid, not the programme's. "l-lost" has no entry, which is how a
        // vanished programme looks to the model.
        QHash<QString, SuiviSoinsModel::LinkTemplate> templates{{"l-now", {tpl, steps}}, {"l-2026", {tpl, steps}}};
        const SuiviSoinsModel model({}, types(), links, templates);

        // Both links of the current year count; bad months and steps
        // without month or type are left out; a missing type files as "Autre".
        QCOMPARE(dump(model.plannedGroupedForYear(2026)), "divers/feed/3=2 divers/gone/6=2");
        QCOMPARE(model.resolveTacheType(QString("gone")).libelle(), "Autre");
        QCOMPARE(model.resolveTacheType(QString("")).uuid(), "__unknown__");
        // The inactive link adds no year; a link whose programme is gone does.
        QCOMPARE(model.availableYearsDesc(), (QList<int>{2030, 2026}));
        // 2030 is offered because of the "l-lost" link, but without a programme there are no steps
        // to show in it.
        QVERIFY(dump(model.plannedGroupedForYear(2030)).isEmpty());
        QVERIFY(model.hasActiveLink());
        // "l-lost" still counts as active along with the two links of 2026; only "l-off" is left
        // out.
        QCOMPARE(model.activeLinks().size(), 3);
    }

    void visibleYears()
    {
        TestEnv env(QDateTime(QDate(2026, 3, 15), QTime(10, 0)));
        const SuiviSoinsModel model(works({"water|1|2019-05-01||", "cut|0|2021-07-09||", "water|1|2023-01-01||"}),
                                    types(), {}, {});
        // With no earlier choice, every available year is shown.
        QCOMPARE(model.mergeVisibleYears({}), (QSet<int>{2019, 2021, 2023, 2026}));
        // A hidden manual year and the current year come back; a year no
        // longer available goes.
        QCOMPARE(model.mergeVisibleYears({2019, 1990}), (QSet<int>{2019, 2021, 2026}));
        // Three calendar years are meant, 2024 to 2026, not the last three that have works; 2023
        // is therefore just outside.
        QCOMPARE(model.lastThreeYearsSelection(), QSet<int>{2026});
        QCOMPARE(SuiviSoinsModel::visibleYearsText({2019, 2021, 2024, 2026}), "2026 • 2024 • 2021 • 2019");
        // Newest first, and at most four years are written out; a fifth turns into the ellipsis.
        QCOMPARE(SuiviSoinsModel::visibleYearsText({2019, 2020, 2021, 2024, 2026}), "2026 • 2024 • 2021 • 2020 • …");
    }

    void tableOrderAndColours()
    {
        TestEnv env;
        const SuiviSoinsModel model(works({"feed|0|2026-05-01||", "gone|1|2026-05-01||", "feed|1|2026-06-01||",
                                           "gone|1|2026-06-01||", "cut|1|2026-02-01||"}),
                                    types(), {}, {});
        const auto done = model.doneGroupedForYear(2026);
        const auto manual = model.manualPlannedGroupedForYear(2026);
        const auto prog = model.plannedGroupedForYear(2026);
        // "entretien" is missing because no work of type "water" was given.
        QCOMPARE(SuiviSoinsModel::presentCategories(done, manual, prog), (QStringList{"divers", "mise_en_forme"}));
        const auto rows = SuiviSoinsModel::tableTypes("divers", done, manual, prog);
        // A type has one row for all its kinds of work: "feed" has one done and one manual work,
        // but does not appear twice.
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0].uuid, "gone");
        QCOMPARE(rows[1].uuid, "feed");
        QCOMPARE(rows[1].manual, 1);
        // A colour that cannot be parsed gives the neutral grey. An unknown category, below, keeps
        // its key as label and gets a colour of its own.
        QCOMPARE(SuiviSoinsModel::tacheTypeColor(model.resolveTacheType(QString("cut"))), QColor("#9E9E9E"));
        QCOMPARE(SuiviSoinsModel::categoryLabel("inconnue"), "inconnue");
        QCOMPARE(SuiviSoinsModel::categoryColor("inconnue"), QColor("#607D8B"));
        // The programme count is 0 and is left out of the text.
        QCOMPARE(SuiviSoinsModel::summaryPillText("divers", 2, 1, 0), "Apports & divers : 2 réel · 1 manuel");
    }

    // The day a programme entry shows is the day the engine writes its work.
    void stepDate_data()
    {
        QTest::addColumn<CultureTemplateStep>("step");
        QTest::addColumn<QString>("shown");
        QTest::newRow("fixed day") << fixedStep("s", 4, 15) << "15/04/2026";
        QTest::newRow("no day is the 10th") << fixedStep("s", 3, std::nullopt) << "10/03/2026";
        // A day past the end of the month runs on into the next: April has 30 days, so the 31st
        // becomes 1 May.
        QTest::newRow("31 April carries into May") << fixedStep("s", 4, 31) << "01/05/2026";
        QTest::newRow("29 February in a common year") << fixedStep("s", 2, 29) << "01/03/2026";
        // The rank decides, not the stored day: the Thursdays of November 2026 are the 5th, 12th,
        // 19th and 26th, so the fourth is the 26th although 27 is stored.
        QTest::newRow("4th Thursday, placed on the 27th in 2025") << weekdayStep("s", 11, 4, 4, 27) << "26/11/2026";
        // Rank -1 means the last one in the month.
        QTest::newRow("last Sunday, placed on the 30th in 2025") << weekdayStep("s", 3, 7, -1, 30) << "29/03/2026";
        // February 2026 has Fridays on the 6th, 13th, 20th and 27th only, so rank 5 falls back to
        // the last of them and does not run into March.
        QTest::newRow("missing 5th Friday: the 4th") << weekdayStep("s", 2, 5, 5, 29) << "27/02/2026";
        // 12 April 2026 is a Sunday, not the Wednesday asked for: without a rank the weekday is
        // ignored.
        QTest::newRow("weekday without rank: its day") << weekdayStep("s", 4, 3, std::nullopt, 12) << "12/04/2026";
        QTest::newRow("absurd day has no date") << fixedStep("s", 2, 1000000) << "";
        QTest::newRow("month outside 1-12 has no date") << fixedStep("s", 13, 1) << "";
    }
    void stepDate()
    {
        QFETCH(CultureTemplateStep, step);
        const auto date = SuiviSoinsModel::stepDate(2026, step);
        // No date becomes an empty string, which is what the last two rows expect.
        QTEST(date ? date->toString("dd/MM/yyyy") : QString(), "shown");
    }
};

} // namespace ormelune

QTEST_GUILESS_MAIN(ormelune::TestSuiviSoinsModel)
#include "test_suivi_soins_model.moc"
