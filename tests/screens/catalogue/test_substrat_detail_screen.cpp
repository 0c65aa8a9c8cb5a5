/*
 * Runs the page that edits the substrate mix of one work, using typed keys and mouse clicks
 * against a real navigator and a SQLite database. A test builds a Fixture, stores its substrates
 * and former mix lines, then opens the page, since the fields it asks for right after opening
 * belong to rows already stored. Saving goes from the fields to the mix lines of the work and on
 * to the text kept on the tree, and the checks read all of these back from the database. The
 * page's closing result arrives through the navigator's callback into a shared list, so an empty
 * list means the page has not reported back.
 */
#include "platform/sqlite_database.h"
#include "repositories/substrat_repository.h"
#include "repositories/substrat_writes.h"
#include "screens/catalogue/substrat_detail_screen.h"
#include "storage/database_core.h"
#include "support/accessible_tree.h"
#include "support/test_env.h"
#include "widgets/navigator.h"
#include "widgets/snack_bar.h"
#include "widgets/substrat_mix_widget.h"

#include "repositories/travail_repository.h"
#include "repositories/travail_writes.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>
#include <sqlite3.h>

namespace ormelune {

namespace {

// One day is 86,400,000 ms, the unit of the epoch times stored in the work rows.
const qint64 kDay = 24LL * 3600 * 1000;

// Members are initialised in the order written: the root is set up before the database is asked
// for, and the constructor body needs both that database and the navigator.
struct Fixture
{
    TestEnv env;
    QString root = env.initRoot();
    std::shared_ptr<SqliteDatabase> db = DatabaseCore::instance().database();
    Navigator nav;
    QList<bool> results;

    Fixture()
    {
        db->execute("INSERT INTO bonsai (uuid, nom, substrat) VALUES ('b1', 'Orme', 'ancien')");
        db->execute("INSERT INTO tache_type (uuid, libelle, substrat_mode) VALUES ('auto', 'Rempotage', 'auto'), "
                    "('man', 'Surfaçage', 'manual')");
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        // The four values fill the placeholders from left to right, so w1 is planned and done a
        // day ago and w2 at the present moment.
        db->execute("INSERT INTO travail (uuid, bonsai_uuid, tache_type_uuid, done, done_date, planned_date) "
                    "VALUES ('w1', 'b1', 'auto', 1, ?, ?), ('w2', 'b1', 'man', 1, ?, ?)",
                    {now - kDay, now - kDay, now, now});
        nav.resize(1280, 800);
        nav.push(new ScreenPage("Bonsaï"));
        nav.show();
    }
    ~Fixture()
    {
        // The fixture lets go of its own shared handle before asking the core to close the
        // database.
        db.reset();
        DatabaseCore::instance().close();
    }
    void substrat(const QString &uuid, const QString &nom, std::optional<QString> description = {})
    {
        // The uuid is chosen by the test because fieldFor() looks a field up by it.
        SubstratWrites::insertSubstrat(Substrat(nom, description, {.uuid = uuid}));
    }
    SubstratDetailScreen *open(const QString &work, const QString &type)
    {
        // The fetched work is dereferenced unchecked, so the uuid must be one the constructor
        // inserted: w1 or w2.
        const Travail t = *TravailRepository::instance().fetchTravailByUuid(work);
        // Anything but "auto" gives the manual type. Both values repeat the uuid, label and mode
        // of the rows inserted above, so a change there must be made here too.
        const TacheType tt = type == "auto"
            ? TacheType("Rempotage", {.uuid = QString("auto"), .substratMode = QString("auto")})
            : TacheType("Surfaçage", {.uuid = QString("man"), .substratMode = QString("manual")});
        auto *screen = new SubstratDetailScreen(t, tt, "b1");
        // Each closing page adds its result, so comparing with {true} also proves the callback ran
        // only once.
        nav.push(screen, [this](bool r) { results << r; });
        return screen;
    }
    QStringList lines(const QString &work)
    {
        // Sorting makes the comparison independent of the order the repository returns. A line
        // without a name reads "?", one without a share -1.
        QStringList out;
        for (const TravauxSubstrat &l : SubstratRepository::instance().fetchTravauxSubstratsForTravail(work))
            out << QString("%1=%2").arg(l.substratNom().value_or("?")).arg(l.pourcentage().value_or(-1));
        out.sort();
        return out;
    }
    QString treeSubstrat() { return db->scalar("SELECT substrat FROM bonsai WHERE uuid = 'b1'").toString(); }
    QString snack() { return SnackBar::find(&nav) ? SnackBar::find(&nav)->text() : QString(); }
};

} // namespace

class TestSubstratDetailScreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void savingKeepsValidPercentagesAndTheDeletedSubstratesLines()
    {
        Fixture f;
        // Entry i is typed into the field of substrate s<i>, so "150" at index 5 belongs to Sub5.
        const QStringList typed = {" 40 ", "0", "-3", "12.5", "abc", "150", "4 0", "12,5"};
        for (int i = 0; i < typed.size(); ++i)
            f.substrat(QString("s%1").arg(i), QString("Sub%1").arg(i));
        // s1 starts with a stored 25 and will get "0", which has to remove its line. The line
        // below points to "gone", a uuid with no substrate row, and carries its own name, which is
        // all the page has to show for it.
        TravailWrites::insertTravauxSubstrat(TravauxSubstrat("w1", "s1", 25, {}, {}, {.uuid = QString("old1")}));
        TravailWrites::insertTravauxSubstrat(
            TravauxSubstrat("w1", "gone", 15, QString("Pouzzolane"), {}, {.uuid = QString("old2")}));

        SubstratDetailScreen *screen = f.open("w1", "auto");
        QCOMPARE(screen->fieldFor("s1")->text(), QString("25"));
        QCOMPARE(screen->deletedLines().size(), 1);
        QCOMPARE(screen->findChild<QLabel *>("deletedSubstratName")->text(), QString("Pouzzolane"));
        QCOMPARE(screen->findChild<QLabel *>("deletedSubstratSubtitle")->text(), QString("15 % — substrat supprimé"));
        QVERIFY(!screen->findChild<QPushButton *>("applySubstratButton"));

        for (int i = 0; i < typed.size(); ++i) {
            QLineEdit *field = screen->fieldFor(QString("s%1").arg(i));
            // Typing adds to what a field holds: without clearing, s1 would read "250" instead of
            // "0".
            field->clear();
            QTest::keyClicks(field, typed[i]);
        }
        QTest::mouseClick(screen->findChild<QPushButton *>("saveCompositionButton"), Qt::LeftButton);

        QCOMPARE(f.results, QList<bool>{true});
        // " 40 " is trimmed to 40 and "150" is capped at 100. Zero, negative, decimal, non-numeric
        // and split entries leave no line, and Pouzzolane keeps its 15 although it has no field.
        QCOMPARE(f.lines("w1"), (QStringList{"Pouzzolane=15", "Sub0=40", "Sub5=100"}));
        // The line removed by the "0" is logged as a deletion; old2 was kept, so it must not
        // appear in the log at all.
        QCOMPARE(
            f.db->scalar("SELECT COUNT(*) FROM deletion_log WHERE type = 'travaux_substrat' AND uuid = 'old1'").toInt(),
            1);
        QCOMPARE(f.db->scalar("SELECT COUNT(*) FROM deletion_log WHERE uuid = 'old2'").toInt(), 0);
        // The shares are written as they are, here 155 in total, without being scaled to 100.
        QCOMPARE(f.treeSubstrat(), QString("Pouzzolane 15% • Sub0 40% • Sub5 100%"));
    }

    // The mix and the tree's text are saved as one: when the tree cannot
    // take its text, the former mix stays whole, the page stays open with
    // what was typed and says so, and saving again once the fault is gone
    // stores both.
    void aFailureSavingTheTreesTextSavesNothing_data()
    {
        QTest::addColumn<QString>("work");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("saved"); // the tree's text once saved
        // The automatic row clears s1 before saving, so only Kanuma remains; the manual row leaves
        // the former 50 in place, so both appear in the text.
        QTest::newRow("repotting saved") << "w1"
                                         << "auto"
                                         << "saveCompositionButton"
                                         << "Kanuma 100%";
        QTest::newRow("manual mix applied") << "w2"
                                            << "man"
                                            << "applySubstratButton"
                                            << "Akadama 50% • Kanuma 100%";
    }
    void aFailureSavingTheTreesTextSavesNothing()
    {
        QFETCH(QString, work);
        QFETCH(QString, type);
        QFETCH(QString, button);
        QFETCH(QString, saved);
        Fixture f;
        f.substrat("s1", "Akadama");
        f.substrat("s2", "Kanuma");
        TravailWrites::insertTravauxSubstrat(TravauxSubstrat(work, "s1", 50, {}, {}, {.uuid = QString("old")}));
        SubstratDetailScreen *screen = f.open(work, type);
        QTest::keyClicks(screen->fieldFor("s2"), "100");
        if (type == "auto")
            screen->fieldFor("s1")->clear();

        // The fault names the statement that writes the tree's text, so the failure concerns that
        // step and not the mix lines.
        SqliteDatabase::injectFaultForTesting(SQLITE_IOERR_WRITE, 1, "UPDATE bonsai SET substrat");
        QTest::mouseClick(screen->findChild<QPushButton *>(button), Qt::LeftButton);
        SqliteDatabase::clearFaultsForTesting();
        QVERIFY2(f.snack().startsWith("La composition n’a pas pu être enregistrée : "), qPrintable(f.snack()));
        QVERIFY(f.results.isEmpty());
        QCOMPARE(f.nav.currentPage(), screen);
        QCOMPARE(f.lines(work), QStringList{"Akadama=50"});
        // In the automatic row s1 was cleared, so a half-done save would leave a logged deletion
        // here even if the line itself were restored.
        QCOMPARE(f.db->scalar("SELECT COUNT(*) FROM deletion_log").toInt(), 0);
        QCOMPARE(f.treeSubstrat(), QString("ancien"));
        QCOMPARE(screen->fieldFor("s2")->text(), QString("100"));

        // Nothing is typed again: the second click saves from the fields as the failure left them.
        QTest::mouseClick(screen->findChild<QPushButton *>(button), Qt::LeftButton);
        QCOMPARE(f.results, QList<bool>{true});
        QCOMPARE(f.treeSubstrat(), saved);
    }

    void applyingAManualMix()
    {
        Fixture f;
        f.substrat("s1", "Akadama", QString(" 3-6 mm "));
        SubstratDetailScreen *screen = f.open("w2", "man");
        // No share has been typed, so there is nothing to apply: the page still closes with true,
        // but the tree keeps its former text and the message says why.
        QTest::mouseClick(screen->findChild<QPushButton *>("applySubstratButton"), Qt::LeftButton);
        QCOMPARE(f.results, QList<bool>{true});
        QCOMPARE(f.treeSubstrat(), QString("ancien"));
        QCOMPARE(f.snack(), QString("Aucun substrat à appliquer : la composition est vide."));

        // The former page has closed, so each round opens a new one on the same work and finds
        // what the last round stored.
        screen = f.open("w2", "man");
        QTest::keyClicks(screen->fieldFor("s1"), "60");
        QTest::mouseClick(screen->findChild<QPushButton *>("applySubstratButton"), Qt::LeftButton);
        QCOMPARE(f.treeSubstrat(), QString("Akadama 60%"));
        QCOMPARE(f.snack(), QString("Substrat appliqué à l’arbre"));

        // Saving the manual work again never wipes what was applied by hand.
        screen = f.open("w2", "man");
        QTest::mouseClick(screen->findChild<QPushButton *>("saveCompositionButton"), Qt::LeftButton);
        QCOMPARE(f.treeSubstrat(), QString("Akadama 60%"));

        SubstratMixWidget mix(SubstratRepository::instance().fetchTravauxSubstratsForTravail("w2"));
        // The description was stored with spaces around it and is shown trimmed, in brackets after
        // the name.
        QCOMPARE(mix.shownLines(), (QList<MixLine>{{"Akadama (3-6 mm)", "60%"}}));
        SubstratMixWidget empty;
        QVERIFY(empty.findChild<QLabel *>("substratMixEmpty"));
    }

    void quickAddAndNarrowLayout()
    {
        Fixture f;
        f.substrat("s1", "pouzzolane");
        // 600 is the last narrow width: the same page is wide at 601, and its share fields go from
        // 100 to 80 pixels.
        f.nav.resize(600, 800);
        SubstratDetailScreen *screen = f.open("w1", "auto");
        QVERIFY(screen->isNarrow());
        QCOMPARE(screen->fieldFor("s1")->width(), 100);
        QTest::keyClicks(screen->fieldFor("s1"), "30");

        // The blank name closes the dialog without adding a row. The second is trimmed to
        // "Pouzzolane" and is accepted beside "pouzzolane", so this dialog treats names differing
        // in case as distinct; hence two rows in all.
        for (const QString &name : {QString("   "), QString(" Pouzzolane ")}) {
            screen->addSubstrat();
            auto *dialog = f.nav.window()->findChild<QDialog *>("quickAddSubstratDialog");
            QVERIFY(dialog);
            QTest::keyClicks(dialog->findChild<QLineEdit *>("quickAddName"), name);
            QTest::mouseClick(dialog->findChild<QPushButton *>("quickAddConfirm"), Qt::LeftButton);
            // The dialog must be gone before the next round, which finds its own by the same
            // object name.
            QTRY_VERIFY(!f.nav.window()->findChild<QDialog *>("quickAddSubstratDialog"));
        }
        QCOMPARE(f.db->scalar("SELECT COUNT(*) FROM substrat").toInt(), 2);
        QCOMPARE(f.db->scalar("SELECT nom FROM substrat WHERE uuid <> 's1'").toString(), QString("Pouzzolane"));
        QVERIFY(screen->fieldFor("s1")->text().isEmpty()); // the reload dropped the unsaved value
        // The keyboard is on the share of the substrate just added, read by its name.
        const QString added = f.db->scalar("SELECT uuid FROM substrat WHERE uuid <> 's1'").toString();
        // Qt reports no focus widget while none of the application's windows is active, so the
        // window has to be active before the focus is compared.
        QVERIFY(QTest::qWaitForWindowActive(&f.nav));
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(screen->fieldFor(added)));
        QCOMPARE(accessibleNameOf(screen->fieldFor(added)), QStringLiteral("Pouzzolane"));

        f.nav.resize(601, 800);
        QVERIFY(!screen->isNarrow());
        QCOMPARE(screen->fieldFor("s1")->width(), 80);
    }
};

} // namespace ormelune

// Q_OBJECT is used in a source file here, so the generated moc code has to be included after the
// class.
QTEST_MAIN(ormelune::TestSubstratDetailScreen)
#include "test_substrat_detail_screen.moc"
