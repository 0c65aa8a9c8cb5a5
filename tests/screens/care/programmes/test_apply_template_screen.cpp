/*
 * Drives the screen that applies a care programme to trees through its real widgets, then checks
 * both what it shows and the rows it leaves in the database. A test writes its trees and
 * programmes first, opens the screen, then clicks, searches and types as a grower would. Reading
 * and applying both run on a worker, so opening waits for the background work, and results of an
 * apply are polled with QTRY macros. The outcome is read from three places: the snack message, the
 * value the page was popped with, and SQL counts on the link table.
 */
#include "repositories/culture_template_writes.h"
#include "screens/care/care_screen_fixture.h"

#include "repositories/bonsai_repository.h"
#include "screens/care/programmes/apply_template_screen.h"
#include "screens/care/programmes/apply_tree_list.h"
#include "services/care/culture_template_service.h"
#include "support/background_work.h"
#include "support/screenshots.h"
#include "widgets/app_theme.h"
#include "widgets/page_keyboard.h"
#include "widgets/search_bar_field.h"
#include "widgets/tree_check_model.h"

#include <QApplication>
#include <QPushButton>
#include <QScrollArea>
#include <QSemaphore>
#include <QThread>
#include <atomic>
#include <ctime>

namespace ormelune {

namespace {

// Wraps the care fixture with helpers that speak in tree and programme uuids instead of widgets.
// The helpers that read the tree model or the list go through `screen`, so `openFor` has to run
// before them, and everything the screen should find must be stored before that.
struct Apply : CareScreenFixture
{
    // Null until `openFor` runs; a second `openFor` in the same test points it at the new screen.
    ApplyTemplateScreen *screen = nullptr;

    using CareScreenFixture::CareScreenFixture;

    // Looks up the programme and the tree by uuid, then opens the screen on them. Leaving one out
    // opens the screen without that choice: a programme alone gives the list of trees, a tree
    // alone gives the single-tree form with its active programmes.
    ApplyTemplateScreen *openFor(const std::optional<QString> &programme, const std::optional<QString> &tree = {})
    {
        std::optional<CultureTemplate> tpl;
        if (programme)
            tpl = CultureTemplateRepository::instance().fetchTemplateByUuid(*programme);
        std::optional<Bonsai> bonsai;
        if (tree)
            bonsai = BonsaiRepository::instance().fetchBonsaiByUuid(*tree);
        screen = open(new ApplyTemplateScreen(tpl, bonsai));
        // What the screen read on a worker is shown.
        waitForBackgroundWork();
        // Runs what is still queued for the interface thread, so that the test looks at the
        // widgets after it.
        QCoreApplication::processEvents();
        return screen;
    }
    // Stores a programme with two steps: 15 March with a comment, and April with neither day nor
    // comment. The preview chips are therefore "Mar j15 (engrais)" and "Avr". Step uuids are built
    // from the programme's uuid, so two programmes in one test do not share them.
    CultureTemplate programmeWithSteps(const QString &nom = "Printemps", const QString &uuid = kProgramme)
    {
        const CultureTemplate tpl = programme(nom, true, 1, uuid);
        CultureTemplateWrites::replaceStepsForTemplate(uuid,
                                                       {step(uuid + "-s1", 3, 15, "tt-engrais", "engrais", uuid),
                                                        step(uuid + "-s2", 4, std::nullopt, "tt-taille", {}, uuid)});
        return tpl;
    }
    // Position of the tree among the model's current rows, or -1 when it has none. Look it up
    // again after each search, since filtering moves the rows.
    int row(const QString &tree)
    {
        TreeCheckModel *model = screen->treeModel();
        for (int r = 0; r < model->rowCount(); ++r)
            if (model->index(r).data(TreeCheckModel::UuidRole).toString() == tree)
                return r;
        return -1;
    }
    bool ticked(const QString &tree) { return screen->treeModel()->ticked().contains(tree); }
    // A click on the tree's line, as on its box.
    void tick(const QString &tree)
    {
        ApplyTreeList *list = screen->treeList();
        const int at = row(tree);
        // QVERIFY2 returns from this helper only: the test is marked as failed, but its next lines
        // still run.
        QVERIFY2(at >= 0, qPrintable(tree + " is not shown"));
        // The click goes to the centre of the row in viewport coordinates and nothing scrolls
        // first, so the row must lie in the visible part of the list.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(at, 0)).center());
    }
    // Names in the order of the model's rows, or an empty list when the list view is hidden.
    // `isVisibleTo` asks about the view relative to the screen, so the answer does not depend on
    // the window itself being shown.
    QStringList shownTrees()
    {
        QStringList out;
        if (!screen->treeList()->isVisibleTo(screen))
            return out;
        for (const Bonsai &b : screen->treeModel()->shown())
            out.append(b.nom());
        return out;
    }
    QString heading() { return find<QLabel>("selectionHeading")->text(); }
    // Text of the select-all button, or a null string when it is hidden, so one comparison checks
    // both its presence and its wording.
    QString selectAll()
    {
        auto *b = find<QPushButton>("selectAllButton");
        return b->isHidden() ? QString() : b->text();
    }
    // Stands for the whole text of the field, not an addition to it: after "zzz", a search for
    // blanks is expected to show every tree again.
    void search(const QString &text)
    {
        auto *field = find<SearchBarField>("bonsaiSearch");
        CareScreenFixture::type(field->lineEdit(), text);
    }
    // The options share one object name, so the right one is told apart by its `templateUuid`
    // property, and hidden ones are passed over. It returns straight after the click, without
    // walking further through a list gathered before it.
    void chooseProgramme(const QString &uuid)
    {
        for (QAbstractButton *o : screen->findChildren<QAbstractButton *>("templateOption"))
            if (o->property("templateUuid").toString() == uuid && !o->isHidden()) {
                click(o);
                return;
            }
        QFAIL("no such programme option");
    }
    // Keeps the order in which the chips are found, so comparing the whole list also checks the
    // order of the steps.
    QStringList chips()
    {
        QStringList out;
        for (QLabel *chip : all<QLabel>("previewChip"))
            out.append(chip->text());
        return out;
    }
};

} // namespace

// Each test builds its own Apply, so tests share no screen. What does span them is process-wide:
// the time zone and theme set once at the start, and the apply hook, which the test that installs
// it must remove.
class TestApplyTemplateScreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Fixes local time, so that dates do not depend on the zone of the machine running the
        // tests.
        qputenv("TZ", "Europe/Paris");
        // Makes the C library take up the TZ value just set.
        tzset();
        // The pictures show the screen as the grower sees it.
        if (screenshotsWanted())
            AppTheme::apply(*qobject_cast<QApplication *>(QCoreApplication::instance()));
    }

    // The rows spell out the label rule. With a month, the label is its short name, then "j" and
    // the day if there is one, then the comment in brackets. Without a month the day is dropped as
    // well, and the label falls back to the comment, then the slug of the work type ("tt-taille"
    // gives "taille"), then "?".
    void stepLabels_data()
    {
        QTest::addColumn<CultureTemplateStep>("step");
        QTest::addColumn<QString>("label");
        QTest::newRow("day and comment") << CareScreenFixture::step("a", 3, 15, "tt-engrais", "engrais")
                                         << "Mar j15 (engrais)";
        QTest::newRow("weekday without day") << CareScreenFixture::step("a", 3, std::nullopt) << "Mar";
        QTest::newRow("August") << CareScreenFixture::step("a", 8, 1) << "Aoû j1";
        QTest::newRow("no month, comment")
            << CareScreenFixture::step("a", std::nullopt, 4, "tt-engrais", "quand il pleut") << "quand il pleut";
        QTest::newRow("no month, slug") << CareScreenFixture::step("a", std::nullopt, 4, "tt-taille") << "taille";
        QTest::newRow("nothing") << CultureTemplateStep("p", std::nullopt) << "?";
    }
    void stepLabels()
    {
        QFETCH(CultureTemplateStep, step);
        QFETCH(QString, label);
        QCOMPARE(ApplyTemplateScreen::stepLabel(step), label);
    }

    // The three refusals, each leaving every choice in place.
    void refusals()
    {
        // The checks come in a fixed order: programme, then trees, then steps. The empty programme
        // shows this: with no tree ticked it is refused for the missing tree, and only once t1 is
        // ticked for its missing steps.
        Apply f;
        f.addTree("t1", "Orme");
        f.openFor(std::nullopt, QString("t1"));
        QCOMPARE(f.find<QLabel>("noTemplate")->text(), "Aucun programme disponible. Créez-en un d’abord.");
        f.click("applyButton");
        QCOMPARE(f.snack(), "Choisissez un programme");

        // Stored without any step, so the screen has no preview to build, while the choice of year
        // is still offered.
        f.programme("Vide", true, 1, "p-empty");
        f.openFor(QString("p-empty"));
        QVERIFY(!f.find<QWidget>("templatePreview"));
        QVERIFY(f.find<QWidget>("yearSection"));
        QCOMPARE(f.heading(), "Bonsaïs (0 sélectionné)");
        f.click("applyButton");
        QCOMPARE(f.snack(), "Sélectionnez au moins un bonsaï");
        f.tick("t1");
        QCOMPARE(f.heading(), "Bonsaïs (1 sélectionné)");
        f.click("applyButton");
        QCOMPARE(f.snack(), "Ce programme n’a pas d’étapes");
        QVERIFY(f.ticked("t1"));
        // A refusal neither closes the page nor writes a link, as the count below confirms.
        QVERIFY(!f.popped);
        QCOMPARE(f.count("SELECT COUNT(*) FROM bonsai_culture_template"), 0);
    }

    void searchAndSelection()
    {
        Apply f;
        f.addTree("t1", "Pin noir", "Pinus thunbergii");
        f.addTree("t2", "Orme", "Ulmus");
        f.addTree("t3", "érable", "Acer");
        f.addTree("t4", "Genévrier", "Juniperus");
        f.programmeWithSteps();
        f.openFor(CareScreenFixture::kProgramme);
        // Sorted by name with accents and case set aside: "érable" comes before "Genévrier", where
        // a plain comparison of character codes would put it last.
        QCOMPARE(f.shownTrees(), (QStringList{"érable", "Genévrier", "Orme", "Pin noir"}));
        QCOMPARE(f.chips(), (QStringList{"Mar j15 (engrais)", "Avr"}));
        QCOMPARE(f.selectAll(), "Tout sélectionner");

        // "US" is found in Pinus, Ulmus and Juniperus but not in Acer, so three of the four trees
        // remain and select-all takes just those three.
        f.search("US"); // names or species, case ignored
        QCOMPARE(f.shownTrees(), (QStringList{"Genévrier", "Orme", "Pin noir"}));
        f.click("selectAllButton");
        QCOMPARE(f.heading(), "Bonsaïs (3 sélectionnés)");
        // Nothing is shown now, yet the three ticks survive the filter, so the button offers to
        // clear them instead of disappearing.
        f.search("zzz");
        QVERIFY(f.find<QLabel>("noBonsaiFound")->isVisible());
        QCOMPARE(f.selectAll(), "Tout désélectionner");
        f.click("selectAllButton"); // also clears the hidden ones
        QCOMPARE(f.heading(), "Bonsaïs (0 sélectionné)");
        // With no tree shown and none ticked, the button has nothing to do and is hidden.
        QCOMPARE(f.selectAll(), QString());
        // Blanks alone count as no search at all, unlike the leading blank in the next one.
        f.search("   ");
        QCOMPARE(f.shownTrees().size(), 4);
        f.search(" noir"); // a leading blank is part of the search
        QCOMPARE(f.shownTrees(), QStringList{"Pin noir"});
        // Ticked under one filter, then the filter is cleared and t2 is ticked: the selection must
        // hold both.
        f.tick("t1");
        f.search("");
        f.tick("t2");
        QCOMPARE(f.screen->selection(), (QSet<QString>{"t1", "t2"}));
    }

    void manyTreesForAChosenYear()
    {
        Apply f;
        for (const char *t : {"t1", "t2", "t3", "t4"})
            f.addTree(t, QStringLiteral("Arbre ") + t);
        const CultureTemplate tpl = f.programmeWithSteps();
        f.openFor(tpl.uuid());
        // The fixture's current year is ticked at first, and ten years are offered: 2026 to 2035,
        // so 2036 has no chip.
        QVERIFY(f.find<QPushButton>("yearChip_2026")->isChecked());
        QVERIFY(f.find<QPushButton>("yearChip_2035"));
        QVERIFY(!f.find<QWidget>("applyContent")->findChild<QPushButton *>("yearChip_2036"));
        f.click("yearChip_2027");
        QCOMPARE(f.screen->year(), 2027);
        QVERIFY(f.find<QPushButton>("yearChip_2027")->isChecked());
        // t2 stays unticked, and the query below must return no row for it.
        for (const char *t : {"t1", "t3", "t4"})
            f.tick(t);
        f.click("applyButton");
        // The write ends on a worker and the page closes afterwards, so the result is polled
        // instead of read at once.
        QTRY_COMPARE(f.popped, std::optional<bool>(true));
        QCOMPARE(f.snack(), "« Printemps » appliqué à 3 bonsaïs");
        // Joins tree, year and active flag into one text per row, such as "t1:2027:1"; the ORDER
        // BY keeps the comparison stable.
        QCOMPARE(f.column("SELECT bonsai_uuid || ':' || annee || ':' || is_active FROM bonsai_culture_template ORDER "
                          "BY bonsai_uuid"),
                 (QStringList{"t1:2027:1", "t3:2027:1", "t4:2027:1"}));
    }

    // The page opens with the keyboard on its first control, not on the
    // column around them; Ctrl+S applies from wherever it is.
    void keyboardStartsOnAControlAndCtrlSApplies()
    {
        Apply f;
        f.addTree("t1", "Orme");
        f.addTree("t2", "Pin");
        const CultureTemplate tpl = f.programmeWithSteps();
        f.openFor(tpl.uuid());
        // Qt reports a focus widget only while one of the application's windows is active, so the
        // focus checks have to wait for this.
        QVERIFY(QTest::qWaitForWindowActive(&f.nav));
        const auto onAControl = [&f] {
            QWidget *focused = QApplication::focusWidget();
            return focused && f.find<QWidget>("applyContent")->isAncestorOf(focused);
        };
        // Focus can arrive some events after activation, hence the polling; on failure the message
        // names the widget that holds it instead.
        QTRY_VERIFY2(onAControl(),
                     QApplication::focusWidget() ? qPrintable(QApplication::focusWidget()->objectName()) : "nothing");
        // The check above accepts anything inside the content; this one pins focus to the exact
        // control PageKeyboard picks.
        QCOMPARE(QApplication::focusWidget(), PageKeyboard::initialFocusWidget(f.screen));
        f.tick("t2");
        QVERIFY(f.find<QPushButton>("applyButton")->toolTip().endsWith("(Ctrl+S)"));
        // Sent to whatever has focus now, which the click on t2 may have changed: the shortcut
        // must work from there too.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
        QTRY_COMPARE(f.popped, std::optional<bool>(true));
        QCOMPARE(f.column("SELECT bonsai_uuid FROM bonsai_culture_template"), QStringList{"t2"});
    }

    void singleTreeWithItsActiveProgrammes()
    {
        Apply f;
        f.addTree("t1", "Orme", "Ulmus");
        const CultureTemplate a = f.programmeWithSteps("Engrais", "pa-1111");
        const CultureTemplate b = f.programmeWithSteps("Taille", "pb-2222");
        CultureTemplateService::applyTemplateToBonsais(
            2027, {*BonsaiRepository::instance().fetchBonsaiByUuid("t1")},
            CultureTemplateRepository::instance().fetchStepsForTemplate(a.uuid()), a);
        CultureTemplateService::applyTemplateToBonsais(
            2026, {*BonsaiRepository::instance().fetchBonsaiByUuid("t1")},
            CultureTemplateRepository::instance().fetchStepsForTemplate(b.uuid()), b);
        // Turns the second link into one without a year. Its card then reads "Calendrier", while
        // the dated one reads "Calendrier · 2027".
        f.db->execute("UPDATE bonsai_culture_template SET annee = NULL WHERE template_uuid = 'pb-2222'");
        const qint64 worksBefore = f.count("SELECT COUNT(*) FROM travail");
        QVERIFY(worksBefore > 0);

        f.openFor(std::nullopt, QString("t1"));
        QVERIFY(f.screen->isSingleTree());
        QCOMPARE(f.find<QLabel>("singleBonsaiLine")->text().contains("Orme"), true);
        QStringList years;
        for (QLabel *y : f.all<QLabel>("activeLinkYear"))
            years.append(y->text());
        // Sorted here because the order of the cards is not what is being checked.
        years.sort();
        QCOMPARE(years, (QStringList{"Calendrier", "Calendrier · 2027"}));

        // The answer must be queued before the click, since the question is asked and answered
        // while the click is handled. Answering no leaves both links active.
        ConfirmDialog::queueAnswer(false);
        QTest::mouseClick(f.all<QPushButton>("unlinkButton").first(), Qt::LeftButton);
        QVERIFY(ConfirmDialog::lastQuestion().contains(" sera délié de Orme"));
        QVERIFY(ConfirmDialog::lastQuestion().contains(".\nLes interventions planifiées à venir seront supprimées."));
        QCOMPARE(f.count("SELECT COUNT(*) FROM bonsai_culture_template WHERE is_active = 1"), 2);

        // The button is looked up again on each pass, because unlinking removes a card. Either
        // programme may come first, so the message is matched without its name.
        for (int i = 0; i < 2; ++i) {
            ConfirmDialog::queueAnswer(true);
            QTest::mouseClick(f.all<QPushButton>("unlinkButton").first(), Qt::LeftButton);
            QVERIFY(f.snack().contains(" » délié de Orme"));
        }
        // The whole section goes away with its last link; that may take some more events, so its
        // absence is polled.
        QTRY_VERIFY(!f.find<QWidget>("applyContent")->findChild<QWidget *>("activeLinks"));
        QCOMPARE(f.count("SELECT COUNT(*) FROM bonsai_culture_template WHERE is_active = 1"), 0);
        QCOMPARE(f.count("SELECT COUNT(*) FROM notifications"), 0);
        // Unlinking leaves the page open, unlike applying.
        QVERIFY(!f.popped);

        // Then put back on one programme, from the tree's page.
        f.chooseProgramme("pb-2222");
        QCOMPARE(f.chips(), (QStringList{"Mar j15 (engrais)", "Avr"}));
        f.click("applyButton");
        QTRY_COMPARE(f.popped, std::optional<bool>(true));
        QCOMPARE(f.snack(), "« Taille » appliqué à 1 bonsaï");
        QCOMPARE(
            f.count("SELECT COUNT(*) FROM bonsai_culture_template WHERE is_active = 1 AND template_uuid = 'pb-2222'"),
            1);
    }

    // A tree following one programme for two years: unlinking one year says
    // which, and the other year's link and works stay.
    void unlinkingOneYearNamesIt()
    {
        Apply f;
        f.addTree("t1", "Genevrier", "Juniperus");
        const CultureTemplate p = f.programmeWithSteps("Engrais", "pa-1111");
        // One programme applied twice to the same tree gives two active links, one per year.
        for (int year : {2026, 2027})
            CultureTemplateService::applyTemplateToBonsais(
                year, {*BonsaiRepository::instance().fetchBonsaiByUuid("t1")},
                CultureTemplateRepository::instance().fetchStepsForTemplate(p.uuid()), p);
        f.openFor(std::nullopt, QString("t1"));
        const QList<QWidget *> cards = f.all<QWidget>("activeLinkCard");
        QCOMPARE(cards.size(), 2);
        // Picked by the year written on its card, so the test does not rely on the order of the
        // cards.
        QPushButton *unlink2027 = nullptr;
        for (QWidget *card : cards)
            if (card->findChild<QLabel *>("activeLinkYear")->text().endsWith("2027"))
                unlink2027 = card->findChild<QPushButton *>("unlinkButton");
        QVERIFY(unlink2027);

        ConfirmDialog::queueAnswer(true);
        QTest::mouseClick(unlink2027, Qt::LeftButton);
        QCOMPARE(ConfirmDialog::lastQuestion(),
                 "« Engrais » sera délié de Genevrier pour 2027.\nLes interventions planifiées à venir seront "
                 "supprimées.\nLes interventions déjà réalisées sont conservées.");
        QCOMPARE(f.snack(), "« Engrais » délié de Genevrier pour 2027");
        // Only the 2026 row may still be active; had the unlink gone by programme and tree alone,
        // both would be gone.
        QCOMPARE(f.column("SELECT annee FROM bonsai_culture_template WHERE is_active = 1"), QStringList{"2026"});
        QTRY_COMPARE(f.all<QWidget>("activeLinkCard").size(), 1);
    }

    // The write runs off the interface thread: while it is held, the
    // window answers, shows its indicator and refuses a second apply; the
    // grower may leave the page, and the write still ends whole.
    void windowAnswersWhileApplying_data()
    {
        QTest::addColumn<bool>("leave");
        QTest::newRow("stays") << false;
        QTest::newRow("leaves meanwhile") << true;
    }
    void windowAnswersWhileApplying()
    {
        QFETCH(bool, leave);
        Apply f;
        f.addTree("t1", "Orme", "Ulmus");
        f.addTree("t2", "Pin noir", "Pinus");
        f.addTree("t3", "Érable", "Acer");
        f.programmeWithSteps();
        f.openFor(CareScreenFixture::kProgramme);
        f.click("selectAllButton");

        // A handshake with the worker: it releases `entered` on reaching the hook, then blocks on
        // `release` until the test lets it go. Between the two, the write is known to be under way
        // and unfinished.
        QSemaphore entered, release;
        std::atomic_int applies{0};
        std::atomic_bool onInterfaceThread{false};
        CultureTemplateService::setApplyHookForTesting([&] {
            ++applies;
            // On the interface thread the hook must not block: the release comes from that same
            // thread and would never be reached. It records the fact and returns, so the test
            // fails instead of hanging.
            if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
                onInterfaceThread = true;
                return;
            }
            entered.release();
            release.acquire();
        });
        // A failed check returns early while the worker may still be blocked, so this lets it go,
        // waits for it, and only then removes the hook. The hook refers to the locals above by
        // reference; being declared after them, the guard runs before they are destroyed.
        const auto cleanup = qScopeGuard([&] {
            release.release(10);
            waitForBackgroundWork();
            CultureTemplateService::setApplyHookForTesting({});
        });
        f.click("applyButton");
        // Has to come before the acquire below: if the hook had run on this thread, `entered`
        // would never be released and the test would wait forever.
        QVERIFY2(!onInterfaceThread, "the write ran on the interface thread");
        // Blocks until the worker is inside the hook; from here on the write is held.
        entered.acquire();

        QVERIFY(f.find<QLabel>("applyingIndicator")->isVisible());
        QVERIFY(!f.find<QPushButton>("applyButton")->isVisible());
        // Must be ignored while the first apply runs; the count of hook calls at the end has to be
        // 1.
        f.screen->apply(); // as a second Ctrl+S would
        f.search("orme");
        QCOMPARE(f.shownTrees(), QStringList{"Orme"});
        QVERIFY(!f.popped);
        if (leave) {
            f.click("appBarBack");
            // The caller reads again: the write will have changed it.
            QCOMPARE(f.popped, std::optional<bool>(true));
        }

        // Lets the held write finish, whether or not its page is still there.
        release.release();
        if (leave) {
            // With the page gone there is no closing to poll for, so the test waits for the worker
            // itself, then checks that no message is shown.
            waitForBackgroundWork();
            QCOMPARE(f.snack(), QString());
        } else {
            QTRY_COMPARE(f.popped, std::optional<bool>(true));
            QCOMPARE(f.snack(), "« Printemps » appliqué à 3 bonsaïs");
        }
        QCOMPARE(applies.load(), 1);
        // Staying or leaving, all three trees must be linked.
        QCOMPARE(f.count("SELECT COUNT(*) FROM bonsai_culture_template WHERE is_active = 1"), 3);
        QVERIFY(f.count("SELECT COUNT(*) FROM travail") > 0);
    }

    void failureIsShownAndChoicesStay()
    {
        Apply f;
        f.addTree("t1", "Orme");
        f.programmeWithSteps();
        f.openFor(CareScreenFixture::kProgramme);
        f.tick("t1");
        // Armed once the trees, the programme and the screen are ready, and aimed at the insert of
        // the links, so it is the apply that meets the error.
        SqliteDatabase::injectFaultForTesting(13 /* SQLITE_FULL */, 1, "INSERT OR IGNORE INTO bonsai_culture_template");
        f.click("applyButton");
        // The error comes back from the worker, so the message is polled; if it never comes, the
        // last snack is printed.
        QTRY_VERIFY2(f.snack().startsWith("Erreur : "), qPrintable(f.snack()));
        QVERIFY(f.find<QPushButton>("applyButton")->isVisible());
        QVERIFY(f.ticked("t1"));
        QVERIFY(!f.popped);
        // A failed apply leaves no link behind.
        QCOMPARE(f.count("SELECT COUNT(*) FROM bonsai_culture_template"), 0);
    }

    // Hundreds of trees are lines of one view: the screen makes no widget
    // per tree.
    void manyTreesMakeNoWidgetEach()
    {
        Apply f;
        // One transaction around all the inserts spares a commit for each tree.
        f.db->transaction([&] {
            // Numbers are padded to three digits ("t007", "Arbre 007"), so sorting by text follows
            // the numbers.
            for (int i = 0; i < 300; ++i)
                f.addTree(QStringLiteral("t%1").arg(i, 3, 10, QLatin1Char('0')),
                          QStringLiteral("Arbre %1").arg(i, 3, 10, QLatin1Char('0')), "Acer palmatum");
        });
        f.programmeWithSteps();
        f.openFor(CareScreenFixture::kProgramme);
        QTRY_COMPARE(f.find<QPushButton>("selectAllButton")->text(), QString("Tout sélectionner"));
        // Counts every widget below the screen. One widget per tree would reach 300 by itself, so
        // staying under that proves the rows are not widgets.
        const qsizetype widgets = f.screen->findChildren<QWidget *>().size();
        QVERIFY2(widgets < 300, qPrintable(QString::number(widgets)));
    }

    // A step with a long comment breaks its chip's lines: the page stays
    // within the window, "Tout sélectionner" and every year stay in sight.
    void longStepCommentStaysInTheWindow_data()
    {
        QTest::addColumn<int>("width");
        for (int width : {600, 1280, 1920})
            QTest::newRow(qPrintable(QString::number(width))) << width;
    }
    void longStepCommentStaysInTheWindow()
    {
        QFETCH(int, width);
        // The clock is set to 15 March 2026, which is why the years checked below run from 2026 to
        // 2035; only the width changes from row to row.
        Apply f(QDateTime(QDate(2026, 3, 15), QTime(10, 0)), QSize(width, 800));
        f.addTree("t1", "Orme", "Ulmus");
        f.addTree("t2", "Pin noir", "Pinus thunbergii");
        f.programme();
        QString comment;
        // Each pass adds 26 characters, so twelve passes give 312, and the cut below brings the
        // comment to exactly 300.
        while (comment.size() < 300)
            comment += QStringLiteral("arroser copieusement puis ");
        comment.truncate(300);
        CultureTemplateWrites::replaceStepsForTemplate(
            CareScreenFixture::kProgramme,
            {CareScreenFixture::step("s1", 3, 15, "tt-engrais", comment), CareScreenFixture::step("s2", 4, 2),
             CareScreenFixture::step("s3", 12, 22, "tt-engrais", "organique 3-7-5")});
        f.openFor(CareScreenFixture::kProgramme);
        QTRY_VERIFY(f.find<QWidget>("templatePreview"));
        QCoreApplication::processEvents();
        auto *scroll = f.find<QScrollArea>("applyScroll");
        // Width really available to the page; content wider than this would need sideways
        // scrolling.
        const int sight = scroll->viewport()->width();
        QVERIFY2(scroll->widget()->width() <= sight,
                 qPrintable(QString("page %1 px in %2 px").arg(scroll->widget()->width()).arg(sight)));
        // Checks the horizontal extent only, as the page may scroll downwards. `QRect::right()` is
        // left + width - 1, so a widget filling a 600 px viewport ends at 599 and still passes.
        const auto inSight = [&](QWidget *w) {
            const QRect at(w->mapTo(scroll->viewport(), QPoint(0, 0)), w->size());
            return at.left() >= 0 && at.right() < sight;
        };
        // The long chip only has to stay within the width. One whose text is under 40 characters,
        // such as "Avr j2", must also need less than two line heights at the width it was given,
        // so it has not been squeezed into wrapping.
        for (QLabel *chip : f.all<QLabel>("previewChip")) {
            QVERIFY2(inSight(chip), qPrintable(chip->text().left(20)));
            // A short step keeps its chip on one line.
            if (chip->text().size() < 40)
                QVERIFY2(chip->heightForWidth(chip->width()) < 2 * chip->fontMetrics().lineSpacing(),
                         qPrintable(QString("%1: %2 px high, %3 px wide")
                                        .arg(chip->text())
                                        .arg(chip->heightForWidth(chip->width()))
                                        .arg(chip->width())));
        }
        QVERIFY(inSight(f.find<QPushButton>("selectAllButton")));
        for (int year = 2026; year <= 2035; ++year)
            QVERIFY2(inSight(f.find<QPushButton>(QStringLiteral("yearChip_%1").arg(year))),
                     qPrintable(QString::number(year)));
        saveScreenshot(&f.nav, QStringLiteral("apply_programme_long_step_%1").arg(width));
    }

    // Selects and applies to 500 trees in one go. The wait for the page to close uses the default
    // QTRY timeout of five seconds, so the whole write has to fit within it.
    void fiveHundredTrees()
    {
        Apply f;
        f.db->transaction([&] {
            for (int i = 0; i < 500; ++i)
                f.addTree(QStringLiteral("t%1").arg(i, 3, 10, QLatin1Char('0')),
                          QStringLiteral("Arbre %1").arg(i, 3, 10, QLatin1Char('0')));
        });
        f.programmeWithSteps();
        f.openFor(CareScreenFixture::kProgramme);
        f.click("selectAllButton");
        QCOMPARE(f.heading(), "Bonsaïs (500 sélectionnés)");
        f.click("applyButton");
        QTRY_COMPARE(f.popped, std::optional<bool>(true));
        QCOMPARE(f.snack(), "« Printemps » appliqué à 500 bonsaïs");
        QCOMPARE(f.count("SELECT COUNT(*) FROM bonsai_culture_template WHERE is_active = 1"), 500);
    }
};

} // namespace ormelune

// Creates the QApplication that the widgets and the cast in `initTestCase` need. The class is
// declared in a .cpp file, so its moc output has to be included below it.
QTEST_MAIN(ormelune::TestApplyTemplateScreen)
#include "test_apply_template_screen.moc"
