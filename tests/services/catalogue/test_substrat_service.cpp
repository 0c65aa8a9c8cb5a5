/*
 * Follows a substrate mix from its lines to the text kept on the tree. Works and lines are stored
 * through the Fixture; getLastAutoSubstrat picks the work that decides, formatMixAsText turns its
 * lines into text, and SubstratResync, applySubstratToBonsai or saveMix put that text on the tree
 * and stamp updated_at. The clock stands still unless a test advances it, so stamps are compared
 * with Clock::nowMs() exactly, and a tree stored with updated_at 1 shows whether it was written at
 * all. The fault tests check that mix, tree text and tombstones change together or not at all.
 */
#include "platform/clock.h"
#include "platform/sqlite_database.h"
#include "repositories/substrat_repository.h"
#include "repositories/substrat_writes.h"
#include "repositories/travail_repository.h"
#include "repositories/travail_writes.h"
#include "services/care/substrat_resync.h"
#include "services/catalogue/substrat_service.h"
#include "storage/database_core.h"
#include "support/db_fixture.h"
#include "support/local_time.h"

#include <QtTest>
#include <sqlite3.h>

namespace ormelune {

namespace {

// Works and trees are written as plain SQL, while lines go through TravailWrites and so must keep
// to its 0 to 100 rule.
struct Fixture : DbFixture
{
    // The default now is later than the March 2026 works the tests store; a test that needs
    // another day passes its own.
    explicit Fixture(const QDateTime &now = QDateTime(QDate(2026, 3, 15), QTime(10, 0))) : DbFixture(now) { }
    // Returned as a variant so that a NULL substrat can be told from an empty text.
    QVariant treeSubstrat(const QString &uuid)
    {
        return db->scalar("SELECT substrat FROM bonsai WHERE uuid = ?", {uuid});
    }
    // A NULL time or an unknown tree reads as 0, which matches neither the marker 1 nor the
    // current time.
    qint64 treeUpdatedAt(const QString &uuid)
    {
        return db->scalar("SELECT updated_at FROM bonsai WHERE uuid = ?", {uuid}).toLongLong();
    }
    // A null doneDate with done set makes a work that counts at its planned date. created_at is
    // not set here: a test that depends on the time of entry updates the row afterwards.
    void work(const QString &uuid, const QString &tree, const QString &type, bool done, QVariant doneDate,
              qint64 plannedDate)
    {
        db->execute("INSERT INTO travail (uuid, bonsai_uuid, tache_type_uuid, done, done_date, planned_date) "
                    "VALUES (?, ?, ?, ?, ?, ?)",
                    {uuid, tree, type, qint64(done ? 1 : 0), doneDate, plannedDate});
    }
    // The line carries its own name and refers to no catalogue substrate. An invalid pct becomes
    // nullopt, a line without a percentage, which is not the same as 0.
    void line(const QString &work, const QString &name, QVariant pct)
    {
        TravailWrites::insertTravauxSubstrat(TravauxSubstrat(
            work, QString(), pct.isValid() ? std::optional<qint64>(pct.toLongLong()) : std::nullopt, name, {}));
    }
    qint64 count(const QString &sql, const QVariantList &args = {}) { return db->scalar(sql, args).toLongLong(); }
    // A substrate used by two lines of one work.
    void substrateInUse()
    {
        SubstratWrites::insertSubstrat(Substrat("Akadama", QString("argile cuite"), {.uuid = QString("s1")}));
        // Neither line is given a name, so the name still shown once the substrate is deleted has
        // to come from the substrate's row.
        TravailWrites::insertTravauxSubstrat(TravauxSubstrat("w1", "s1", 60, {}, {}, {.uuid = QString("l1")}));
        TravailWrites::insertTravauxSubstrat(TravauxSubstrat("w1", "s1", 40, {}, {}, {.uuid = QString("l2")}));
    }
};

// Builds a line in memory only, for the formatting tests; nothing is stored, so the uuids need not
// exist.
TravauxSubstrat mixLine(std::optional<QString> nom, std::optional<qint64> pct, std::optional<QString> description = {},
                        const QString &substratUuid = "s-uuid")
{
    return TravauxSubstrat("w", substratUuid, pct, nom, description);
}

} // namespace

class TestSubstratService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pourcentageRule_data()
    {
        // A variant rather than a number, because an invalid one stands for a line without a
        // percentage.
        QTest::addColumn<QVariant>("pct");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("-1") << QVariant(qint64(-1)) << false;
        QTest::newRow("101") << QVariant(qint64(101)) << false;
        // The lowest qint64, so the far negative end is tried as well as the values next to the
        // bounds.
        QTest::newRow("huge") << QVariant(std::numeric_limits<qint64>::min()) << false;
        QTest::newRow("0") << QVariant(qint64(0)) << true;
        QTest::newRow("100") << QVariant(qint64(100)) << true;
        QTest::newRow("none") << QVariant() << true;
    }
    void pourcentageRule()
    {
        QFETCH(QVariant, pct);
        QFETCH(bool, accepted);
        Fixture f;
        // No uuid is passed, yet the object already has one before it is stored; the query below
        // finds the row by it.
        const TravauxSubstrat line("w1", "s1", pct.isValid() ? std::optional<qint64>(pct.toLongLong()) : std::nullopt,
                                   QString("Akadama"), {});
        if (accepted) {
            TravailWrites::insertTravauxSubstrat(line);
            // Compared as variants, so that a stored 0 cannot pass for no percentage or the other
            // way round.
            QCOMPARE(f.db->scalar("SELECT pourcentage FROM travaux_substrat WHERE uuid = ?", {line.uuid()}), pct);
        } else {
            // A plain try block, since the wording shown to the user is checked as well as the
            // fact that it throws.
            try {
                TravailWrites::insertTravauxSubstrat(line);
                QFAIL("an out-of-range percentage was stored");
            } catch (const AppError &e) {
                QCOMPARE(e.message(), QString("Le pourcentage doit être compris entre 0 et 100."));
            }
            // The refusal must also leave no row behind.
            QCOMPARE(f.db->scalar("SELECT COUNT(*) FROM travaux_substrat").toLongLong(), 0);
        }
    }

    void mixAsText_data()
    {
        // Each line: name|percentage|substrate uuid, an empty field for none.
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("text");
        QTest::newRow("two lines") << QStringList{"A|60|s1", "B|40|s2"} << "A 60% • B 40%";
        // A percentage of 0 and a missing one read the same: the name alone, with no "0%".
        QTest::newRow("0 and none") << QStringList{"A|0|s1", "B||s2"} << "A • B";
        QTest::newRow("one line") << QStringList{"Akadama|100|s1"} << "Akadama 100%";
        QTest::newRow("no name: the uuid") << QStringList{"|5|s-9"} << "s-9 5%";
        QTest::newRow("empty") << QStringList{} << "";
    }
    void mixAsText()
    {
        QFETCH(QStringList, lines);
        QFETCH(QString, text);
        QList<TravauxSubstrat> mix;
        for (const QString &line : lines) {
            // split keeps empty fields, so "B||s2" gives "B", "" and "s2" and the indexes stay
            // valid; the empty one becomes nullopt.
            const QStringList p = line.split('|');
            mix << mixLine(p[0].isEmpty() ? std::nullopt : std::optional<QString>(p[0]),
                           p[1].isEmpty() ? std::nullopt : std::optional<qint64>(p[1].toLongLong()), {}, p[2]);
        }
        QCOMPARE(SubstratService::formatMixAsText(mix), text);
    }

    void mixAsLines()
    {
        // The description is trimmed, "  fine  " giving "(fine)", and one made of blanks gives no
        // brackets. The last line has no name, so its uuid takes the place, still followed by its
        // description.
        const QList<TravauxSubstrat> mix = {mixLine("A", 60, QString("  fine  ")), mixLine("B", 0, QString("   ")),
                                            mixLine("C", {}, {}), mixLine({}, 1, QString("grosse"), "s-7")};
        QCOMPARE(SubstratService::formatMixAsLines(mix),
                 (QList<MixLine>{{"A (fine)", "60%"}, {"B", ""}, {"C", ""}, {"s-7 (grosse)", "1%"}}));
    }

    void resyncFollowsTheLatestDoneAutoWork()
    {
        // Half past midnight on 1 January: works finished an hour and a half earlier belong to the
        // former year.
        Fixture f(QDateTime(QDate(2025, 1, 1), QTime(0, 30)));
        f.db->execute("INSERT INTO bonsai (uuid, nom, substrat, updated_at) VALUES ('b1', 'Orme', 'ancien', 1)");
        f.db->execute("INSERT INTO bonsai (uuid, nom) VALUES ('b2', 'Pin')");
        f.db->execute("INSERT INTO tache_type (uuid, libelle, substrat_mode) VALUES ('auto', 'Rempotage', 'auto')");
        f.db->execute("INSERT INTO tache_type (uuid, libelle, substrat_mode) VALUES ('man', 'Surfaçage', 'manual')");

        // No done auto work: NULL, and the tree is stamped all the same.
        f.work("planned", "b1", "auto", false, {}, localMs(2024, 12, 31, 10));
        SubstratResync::resyncSubstratForBonsai("b1");
        // The stored "ancien" had to be cleared, which is why the tree is stamped; a tree without
        // a text would keep its time.
        QVERIFY(f.treeSubstrat("b1").isNull());
        QCOMPARE(f.treeUpdatedAt("b1"), Clock::nowMs());

        // Done across the year end; the done date beats the planned one.
        f.work("w2023", "b1", "auto", true, localMs(2023, 4, 1, 10), localMs(2023, 4, 1, 10));
        f.line("w2023", "Kanuma", 100);
        // Planned on 1 March but done on 31 December at 23:00: the date read back below shows
        // which of the two is used.
        f.work("w2024", "b1", "auto", true, localMs(2024, 12, 31, 23), localMs(2024, 3, 1, 10));
        f.line("w2024", "Akadama", 70);
        f.line("w2024", "Pouzzolane", 30);
        // Finished one millisecond after w2024, so it would win if the substrat_mode of its type
        // were ignored.
        f.work("manual", "b1", "man", true, localMs(2024, 12, 31, 23) + 1, localMs(2024, 12, 31, 10));
        f.line("manual", "Terreau", 100);
        // Later than all of b1's works, so it would win if works were not kept apart by tree.
        f.work("other", "b2", "auto", true, localMs(2025, 1, 1, 10), localMs(2025, 1, 1, 10));
        f.line("other", "Kiryu", 100);

        const auto last = SubstratService::getLastAutoSubstrat("b1");
        QVERIFY(last.has_value());
        QCOMPARE(last->date, QDateTime(QDate(2024, 12, 31), QTime(23, 0)));
        QCOMPARE(SubstratService::formatMixAsText(last->mix), QString("Akadama 70% • Pouzzolane 30%"));

        // Moves the clock so that the second stamp differs from the first and the check below
        // proves a new write.
        Clock::advanceMs(1000);
        SubstratResync::resyncSubstratForBonsai("b1");
        QCOMPARE(f.treeSubstrat("b1").toString(), QString("Akadama 70% • Pouzzolane 30%"));
        QCOMPARE(f.treeUpdatedAt("b1"), Clock::nowMs());

        // A done work without done date counts at its planned date.
        f.work("late", "b1", "auto", true, {}, localMs(2025, 1, 1, 0));
        // Planned at midnight, one hour after w2024 was finished, hence the latest. It needs a
        // line, or there would be no mix to return.
        f.line("late", "Pierre ponce", {});
        QCOMPARE(SubstratService::getLastAutoSubstrat("b1")->date, QDateTime(QDate(2025, 1, 1), QTime(0, 0)));

        // The latest auto work has no mix: NULL, the older mixes are not searched.
        f.work("empty", "b1", "auto", true, localMs(2025, 1, 1, 0) + 1, localMs(2025, 1, 1, 10));
        QVERIFY(!SubstratService::getLastAutoSubstrat("b1").has_value());
        SubstratResync::resyncSubstratForBonsai("b1");
        // The tree still held the text of w2024 from the last resync, so NULL here is a real
        // change.
        QVERIFY(f.treeSubstrat("b1").isNull());

        // A work whose task type is gone never counts.
        f.db->execute("DELETE FROM tache_type WHERE uuid = 'auto'");
        // b1 already answers with nothing because of its empty work, so b2 is asked: its work is
        // done and still has its line, and only the type is gone.
        QVERIFY(!SubstratService::getLastAutoSubstrat("b2").has_value());
    }

    // Repottings finished at the same moment: the one entered last decides,
    // by its time of entry, then by its row. A tree brought up to date alone
    // and trees brought up to date together (most of the collection's, as a
    // programme day brings them) come to the same text.
    void sameDayRepottings_data()
    {
        // One work a line, in the order they are stored: "day hour|time of
        // entry|substrate" of March 2026, "p" before the day for a work done
        // without a done date (its planned date counts), an empty time of
        // entry for none.
        QTest::addColumn<QStringList>("works");
        QTest::addColumn<QString>("expected");
        // "10 0" reads as 10 March, hour 0. Both works finish then, so the entry times decide:
        // 2000 beats 1000.
        QTest::newRow("entered later") << QStringList{"10 0|1000|Akadama", "10 0|2000|Kiryu"} << "Kiryu 100%";
        QTest::newRow("entered later, stored first")
            << QStringList{"10 0|2000|Akadama", "10 0|1000|Kiryu"} << "Akadama 100%";
        // With equal times of entry too, the row stored last wins.
        QTest::newRow("entered together: the later row")
            << QStringList{"10 0|1000|Akadama", "10 0|1000|Kiryu"} << "Kiryu 100%";
        QTest::newRow("no time of entry counts as the oldest")
            << QStringList{"10 0|1000|Akadama", "10 0||Kiryu"} << "Akadama 100%";
        // The winner is stored first and the runner-up last, so neither the row order nor the
        // first two works alone would give the right answer.
        QTest::newRow("three the same day")
            << QStringList{"10 0|3000|Akadama", "10 0|1000|Kiryu", "10 0|2000|Kanuma"} << "Akadama 100%";
        // 11 March against 10 March: the finish is compared first, and the entry time counts only
        // between equal finishes.
        QTest::newRow("a later finish beats a later entry")
            << QStringList{"11 0|1000|Akadama", "10 0|2000|Kiryu"} << "Akadama 100%";
        // The planned date yields the same moment as the other work's done date, so the two tie
        // and 2000 beats 1000.
        QTest::newRow("planned date as finish, entered later")
            << QStringList{"p10 0|2000|Akadama", "10 0|1000|Kiryu"} << "Akadama 100%";
    }
    void sameDayRepottings()
    {
        QFETCH(QStringList, works);
        QFETCH(QString, expected);
        Fixture f;
        f.db->execute("INSERT INTO tache_type (uuid, libelle, substrat_mode) VALUES ('auto', 'Rempotage', 'auto')");
        // One tree goes through the single resync and forty through the joint one; all 41 get the
        // same works, so the results must agree.
        QStringList trees{"alone"};
        for (int i = 0; i < 40; ++i)
            trees << QString("together%1").arg(i);
        // One transaction for the whole set-up spares a commit for each of the many small inserts.
        f.db->transaction([&] {
            for (const QString &tree : trees) {
                f.db->execute("INSERT INTO bonsai (uuid, nom) VALUES (?, ?)", {tree, tree});
                for (qsizetype i = 0; i < works.size(); ++i) {
                    const QStringList p = works.at(i).split('|');
                    // The mark is cut off before the split: "p10 0" becomes "10 0", then day 10
                    // and hour 0.
                    const bool plannedOnly = p[0].startsWith('p');
                    const QStringList when = p[0].mid(plannedOnly ? 1 : 0).split(' ');
                    const qint64 ms = localMs(2026, 3, when[0].toInt(), when[1].toInt());
                    // Unique as long as a row lists at most ten works: with more, tree together1
                    // and work 12 would meet tree together11 and work 2.
                    const QString uuid = tree + QString::number(i);
                    f.work(uuid, tree, "auto", true, plannedOnly ? QVariant() : QVariant(ms), ms);
                    // The time of entry is set by hand, NULL for an empty field, since the
                    // Fixture's work() leaves it out.
                    f.db->execute("UPDATE travail SET created_at = ? WHERE uuid = ?",
                                  {p[1].isEmpty() ? QVariant() : QVariant(p[1].toLongLong()), uuid});
                    f.line(uuid, p[2], 100);
                }
            }
        });
        QCOMPARE(SubstratService::formatMixAsText(SubstratService::getLastAutoSubstrat("alone")->mix), expected);
        SubstratResync::resyncSubstratForBonsai("alone");
        // mid(1) leaves out "alone", which has just been brought up to date by the other call.
        SubstratResync::resyncSubstratForBonsais(trees.mid(1));
        for (const QString &tree : trees)
            QCOMPARE(f.treeSubstrat(tree).toString(), expected);
    }

    void pourcentageField_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QVariant>("value");
        const QVariant none;
        QTest::newRow("blanks") << " 40 " << QVariant(qint64(40));
        QTest::newRow("one") << "1" << QVariant(qint64(1));
        QTest::newRow("plus") << "+7" << QVariant(qint64(7));
        // Typed text above 100 is brought down to 100, whereas TravailWrites refuses such a value
        // with an error.
        QTest::newRow("above") << "150" << QVariant(qint64(100));
        // Too long for a qint64, yet read as 100 like any other number above the range, not as
        // invalid text.
        QTest::newRow("huge") << "99999999999999999999999" << QVariant(qint64(100));
        // 0 counts as no percentage, in line with the mix texts, which show none for it.
        QTest::newRow("zero") << "0" << none;
        QTest::newRow("negative") << "-3" << none;
        // Fractions are refused with either separator, not rounded.
        QTest::newRow("fraction") << "12.5" << none;
        QTest::newRow("comma") << "12,5" << none;
        QTest::newRow("inner space") << "4 0" << none;
        QTest::newRow("letters") << "abc" << none;
        QTest::newRow("unit") << "40%" << none;
        QTest::newRow("empty") << "" << none;
    }
    void pourcentageField()
    {
        QFETCH(QString, text);
        QFETCH(QVariant, value);
        const std::optional<qint64> got = SubstratService::parsePourcentageField(text);
        // Presence is compared first, so a returned 0 fails the rows that expect none.
        QCOMPARE(got.has_value(), value.isValid());
        if (got)
            QCOMPARE(*got, value.toLongLong());
    }

    void resyncKeepsAMixAppliedByHand()
    {
        Fixture f;
        f.db->execute("INSERT INTO bonsai (uuid, nom) VALUES ('b1', 'Orme')");
        f.db->execute("INSERT INTO tache_type (uuid, libelle, substrat_mode) VALUES ('auto', 'Rempotage', 'auto')");
        f.db->execute("INSERT INTO tache_type (uuid, libelle, substrat_mode) VALUES ('man', 'Surfaçage', 'manual')");
        f.work("manual", "b1", "man", true, {}, localMs(2025, 5, 1, 10));
        f.line("manual", "Terreau", 100);
        SubstratService::applySubstratToBonsai("b1", "manual");
        // There is no auto work, and the tree's text is the one its done manual work gives, so the
        // resync leaves it.
        SubstratResync::resyncSubstratForBonsai("b1");
        QCOMPARE(f.treeSubstrat("b1").toString(), QString("Terreau 100%"));

        // An auto work with a mix wins, even an older one...
        f.work("auto1", "b1", "auto", true, {}, localMs(2024, 5, 1, 10));
        // Dated a year before the manual work: its type decides here, not its date.
        f.line("auto1", "Akadama", 100);
        SubstratResync::resyncSubstratForBonsai("b1");
        QCOMPARE(f.treeSubstrat("b1").toString(), QString("Akadama 100%"));
        // ...and a text no manual work gives is cleared once no auto mix is left.
        f.db->execute("DELETE FROM travaux_substrat WHERE travail_uuid = 'auto1'");
        // The tree now holds "Akadama 100%" while the manual work gives "Terreau 100%". The texts
        // differ, so it is cleared, and the manual mix does not come back by itself.
        SubstratResync::resyncSubstratForBonsai("b1");
        QVERIFY(f.treeSubstrat("b1").isNull());
    }

    // The tree is written only when its substrate text changes: a resync
    // that finds the text it already has leaves the row and its time alone,
    // so an edit of the tree made elsewhere is not outdated by it.
    void resyncWritesTheTreeOnlyOnAChange_data()
    {
        // stored is the tree's text before the resync; an invalid variant stands for NULL, both
        // here and in expected.
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<bool>("autoMix");
        QTest::addColumn<bool>("handMix");
        QTest::addColumn<QVariant>("expected");
        const QVariant none;
        QTest::newRow("auto mix, same text") << QVariant("Akadama 100%") << true << false << QVariant("Akadama 100%");
        QTest::newRow("auto mix, new text") << QVariant("ancien") << true << false << QVariant("Akadama 100%");
        QTest::newRow("auto mix, none before") << none << true << false << QVariant("Akadama 100%");
        // No auto work exists, but the stored text equals that of the manual work, which marks it
        // as applied by hand.
        QTest::newRow("hand-applied mix kept") << QVariant("Terreau 100%") << false << true << QVariant("Terreau 100%");
        QTest::newRow("nothing, nothing before") << none << false << false << none;
        // Same case without a manual work to account for the text: it goes.
        QTest::newRow("nothing, text cleared") << QVariant("ancien") << false << false << none;
    }
    void resyncWritesTheTreeOnlyOnAChange()
    {
        QFETCH(QVariant, stored);
        QFETCH(bool, autoMix);
        QFETCH(bool, handMix);
        QFETCH(QVariant, expected);
        Fixture f;
        f.db->execute("INSERT INTO bonsai (uuid, nom, substrat, updated_at) VALUES ('b1', 'Orme', ?, 1)", {stored});
        f.db->execute("INSERT INTO tache_type (uuid, libelle, substrat_mode) VALUES ('auto', 'Rempotage', 'auto'), "
                      "('man', 'Surfaçage', 'manual')");
        if (autoMix) {
            f.work("a", "b1", "auto", true, localMs(2025, 6, 1, 10), localMs(2025, 6, 1, 10));
            f.line("a", "Akadama", 100);
        }
        if (handMix) {
            f.work("m", "b1", "man", true, localMs(2025, 6, 1, 10), localMs(2025, 6, 1, 10));
            f.line("m", "Terreau", 100);
        }
        SubstratResync::resyncSubstratForBonsai("b1");
        // Checked apart from the text, because a NULL turned into a string is empty as well.
        QCOMPARE(f.treeSubstrat("b1").isNull(), expected.isNull());
        QCOMPARE(f.treeSubstrat("b1").toString(), expected.toString());
        // Same text before and after means the time must still be 1. "ancien" cleared to NULL is a
        // change, so the current time is expected.
        QCOMPARE(f.treeUpdatedAt("b1"), expected == stored ? 1 : Clock::nowMs());
    }

    // A repotting recorded done, then its mix saved: the tree's text follows
    // its latest repotting, whatever the day the new one is recorded on; a
    // "manual" work's mix reaches the tree only when applied by hand, and an
    // empty one applies nothing.
    void savingAMixMovesTheTreesText_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QDate>("doneOn");
        QTest::addColumn<QStringList>("mix"); // "name|percentage"
        QTest::addColumn<bool>("apply");
        QTest::addColumn<int>("outcome"); // SubstratService::MixSaved
        QTest::addColumn<QVariant>("expected");
        using Saved = SubstratService::MixSaved;
        const QStringList kiryu{"Kiryu|100"};
        // The tree's other repotting is of 10 March 2026: this one comes before it and changes
        // nothing on the tree, the next one after it and does.
        QTest::newRow("back-dated repotting")
            << "auto" << QDate(2025, 4, 1) << kiryu << false << int(Saved::Saved) << QVariant("Akadama 100%");
        QTest::newRow("latest repotting")
            << "auto" << QDate(2026, 3, 15) << kiryu << false << int(Saved::Saved) << QVariant("Kiryu 100%");
        // The latest repotting decides even without lines; the text does not fall back on the
        // Akadama of 10 March.
        QTest::newRow("latest repotting without a mix")
            << "auto" << QDate(2026, 3, 15) << QStringList{} << false << int(Saved::Saved) << QVariant();
        QTest::newRow("manual work saved")
            << "man" << QDate(2026, 3, 15) << kiryu << false << int(Saved::Saved) << QVariant("Akadama 100%");
        // Applying by hand goes past the comparison of dates: a work of 2025 replaces the text of
        // a repotting of 2026.
        QTest::newRow("manual work applied, even back-dated")
            << "man" << QDate(2025, 4, 1) << QStringList{"Kiryu|60", "Pouzzolane|40"} << true << int(Saved::Applied)
            << QVariant("Kiryu 60% • Pouzzolane 40%");
        QTest::newRow("empty mix applied") << "man" << QDate(2026, 3, 15) << QStringList{} << true
                                           << int(Saved::NothingToApply) << QVariant("Akadama 100%");
    }
    void savingAMixMovesTheTreesText()
    {
        QFETCH(QString, type);
        QFETCH(QDate, doneOn);
        QFETCH(QStringList, mix);
        QFETCH(bool, apply);
        QFETCH(int, outcome);
        QFETCH(QVariant, expected);
        Fixture f;
        f.db->execute("INSERT INTO bonsai (uuid, nom, substrat) VALUES ('b1', 'Orme', 'Akadama 100%')");
        f.db->execute("INSERT INTO tache_type (uuid, libelle, substrat_mode) VALUES ('auto', 'Rempotage', 'auto'), "
                      "('man', 'Surfaçage', 'manual')");
        // The repotting the rows are measured against; the tree's text already matches it.
        f.work("march", "b1", "auto", true, localMs(2026, 3, 10, 9), localMs(2026, 3, 10, 9));
        f.line("march", "Akadama", 100);
        f.work("new", "b1", type, true, localMs(doneOn.year(), doneOn.month(), doneOn.day(), 9),
               localMs(doneOn.year(), doneOn.month(), doneOn.day(), 9));
        QList<TravauxSubstrat> lines;
        for (const QString &line : mix) {
            const QStringList p = line.split('|');
            // Gives the catalogue the substrate the line refers to; OR IGNORE lets a name come up
            // twice in a mix.
            f.db->execute("INSERT OR IGNORE INTO substrat (uuid, nom) VALUES (?, ?)", {"s-" + p[0], p[0]});
            lines << TravauxSubstrat("new", "s-" + p[0], p[1].toLongLong(), p[0], {});
        }
        // Repeats the mode of the tache_type row stored above; the two have to be kept in step.
        const TacheType tacheType("T", {.uuid = type, .substratMode = type == "auto" ? "auto" : "manual"});
        QCOMPARE(int(SubstratService::saveMix("new", tacheType, "b1", lines, apply)), outcome);
        // The lines are stored whatever the outcome, applied or not; an empty mix leaves none.
        QCOMPARE(f.db->scalar("SELECT COUNT(*) FROM travaux_substrat WHERE travail_uuid = 'new'").toInt(), mix.size());
        QCOMPARE(f.treeSubstrat("b1").isNull(), expected.isNull());
        QCOMPARE(f.treeSubstrat("b1").toString(), expected.toString());
    }

    // A mix and the tree's text are saved together: a statement failing in
    // either part leaves the former mix, its lines' tombstones and the
    // tree's text as they were.
    void aFailedMixSaveLeavesNothingHalfSaved_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("apply");
        QTest::addColumn<QString>("failing");
        // The texts have to match the SQL that saveMix runs: with a fault that never fires,
        // nothing is thrown and the row fails.
        QTest::newRow("former mix removed") << "auto" << false << "DELETE FROM travaux_substrat";
        QTest::newRow("new line written") << "auto" << false << "INSERT OR REPLACE INTO travaux_substrat";
        // A read this time: its failure must undo the save just as a failed write does.
        QTest::newRow("latest repottings read") << "auto" << false << "SELECT bonsai_uuid, uuid, moment, auto FROM";
        QTest::newRow("tree's text after a repotting") << "auto" << false << "UPDATE bonsai SET substrat";
        QTest::newRow("tree's text applied by hand") << "man" << true << "UPDATE bonsai SET substrat";
    }
    void aFailedMixSaveLeavesNothingHalfSaved()
    {
        QFETCH(QString, type);
        QFETCH(bool, apply);
        QFETCH(QString, failing);
        Fixture f;
        // "ancien" matches neither the former mix nor the new one, so a write of the tree's text
        // would show.
        f.db->execute("INSERT INTO bonsai (uuid, nom, substrat, updated_at) VALUES ('b1', 'Orme', 'ancien', 1)");
        f.db->execute("INSERT INTO tache_type (uuid, libelle, substrat_mode) VALUES (?, 'T', ?)",
                      {type, type == "auto" ? "auto" : "manual"});
        f.db->execute("INSERT INTO substrat (uuid, nom) VALUES ('s-a', 'Akadama'), ('s-k', 'Kiryu')");
        f.work("w", "b1", type, true, localMs(2026, 3, 10, 9), localMs(2026, 3, 10, 9));
        // Given a fixed uuid so that the check below can tell this very line from one written
        // again with the same content.
        TravailWrites::insertTravauxSubstrat(
            TravauxSubstrat("w", "s-a", 100, QString("Akadama"), {}, {.uuid = QString("old")}));
        const TacheType tacheType("T", {.uuid = type, .substratMode = type == "auto" ? "auto" : "manual"});

        // Armed only after the set-up, which itself writes to travaux_substrat and could set the
        // fault off too early.
        SqliteDatabase::injectFaultForTesting(SQLITE_IOERR_WRITE, 1, failing);
        QVERIFY_THROWS_EXCEPTION(DatabaseError,
                                 SubstratService::saveMix("w", tacheType, "b1",
                                                          {TravauxSubstrat("w", "s-k", 100, QString("Kiryu"), {})},
                                                          apply));
        SqliteDatabase::clearFaultsForTesting();
        QCOMPARE(f.db->scalar("SELECT group_concat(uuid) FROM travaux_substrat").toString(), QString("old"));
        // Replacing the former mix would leave a tombstone for its line; it must be undone along
        // with the removal.
        QCOMPARE(f.db->scalar("SELECT COUNT(*) FROM deletion_log").toInt(), 0);
        QCOMPARE(f.treeSubstrat("b1").toString(), QString("ancien"));
        QCOMPARE(f.treeUpdatedAt("b1"), 1);
        QVERIFY(!f.db->inTransaction());
    }

    void applyWritesTheWorksMix()
    {
        Fixture f;
        f.db->execute("INSERT INTO bonsai (uuid, nom, substrat, updated_at) VALUES ('b1', 'Orme', 'ancien', 1)");
        SubstratService::applySubstratToBonsai("b1", "no-lines"); // empty mix: nothing changes
        QCOMPARE(f.treeSubstrat("b1").toString(), QString("ancien"));
        QCOMPARE(f.treeUpdatedAt("b1"), 1);

        // No travail row is stored for w1: the mix is found through the work uuid on the lines
        // alone.
        f.line("w1", "Akadama", 50);
        f.line("w1", "Kiryu", 50);
        SubstratService::applySubstratToBonsai("b1", "w1");
        QCOMPARE(f.treeSubstrat("b1").toString(), QString("Akadama 50% • Kiryu 50%"));
        QCOMPARE(f.treeUpdatedAt("b1"), Clock::nowMs());
        // Applying a mix only reads it; both lines are still there.
        QCOMPARE(SubstratService::getMixForTravail("w1").size(), 2);
    }

    void deleteKeepsTheLinesReadable()
    {
        Fixture f;
        f.substrateInUse();
        // Sets the time of the deletion apart from that of the insertion, so the stamp below can
        // only come from the deletion.
        Clock::advanceMs(1000);
        // One substrate deleted; the two lines that used it are not counted.
        QCOMPARE(SubstratService::deleteSubstrat("s1"), 1);
        QCOMPARE(f.count("SELECT COUNT(*) FROM substrat"), 0);
        // The lines stay, cut off from the substrate and stamped anew.
        QCOMPARE(f.count("SELECT COUNT(*) FROM travaux_substrat WHERE substrat_uuid IS NULL AND updated_at = ?",
                         {Clock::nowMs()}),
                 2);
        QCOMPARE(f.count("SELECT COUNT(*) FROM deletion_log WHERE uuid = 's1' AND type = 'substrat'"), 1);
        // The lines were stored without a name and their link is gone, so "Akadama" must by now be
        // written on the lines themselves.
        QCOMPARE(SubstratService::formatMixAsText(SubstratRepository::instance().fetchTravauxSubstratsForTravail("w1")),
                 QString("Akadama 60% • Akadama 40%"));
    }

    void failedDeleteChangesNothing_data()
    {
        QTest::addColumn<QString>("failingStatement");
        // One row for each table the deletion touches: the lines that lose their link, and the
        // substrate itself.
        QTest::newRow("lines") << "UPDATE travaux_substrat";
        QTest::newRow("row") << "DELETE FROM substrat";
    }

    void failedDeleteChangesNothing()
    {
        QFETCH(QString, failingStatement);
        Fixture f;
        f.substrateInUse();
        SqliteDatabase::injectFaultForTesting(SQLITE_IOERR_WRITE, 1, failingStatement);
        QVERIFY_THROWS_EXCEPTION(DatabaseError, SubstratService::deleteSubstrat("s1"));
        QCOMPARE(f.count("SELECT COUNT(*) FROM substrat"), 1);
        // Both lines must still point to s1, whichever of the two statements failed.
        QCOMPARE(f.count("SELECT COUNT(*) FROM travaux_substrat WHERE substrat_uuid = 's1'"), 2);
        QCOMPARE(f.count("SELECT COUNT(*) FROM deletion_log"), 0);
    }
};

} // namespace ormelune

// Runs the slots under a core application, without a display; the .moc include below supplies the
// code the Q_OBJECT class needs.
QTEST_GUILESS_MAIN(ormelune::TestSubstratService)
#include "test_substrat_service.moc"
