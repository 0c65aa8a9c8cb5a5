/*
 * Runs the care follow-up screen of one tree against a real database and checks what it shows, how
 * it answers mouse and keyboard, and what it writes. A test first builds its data, usually with
 * `Tree`, then creates `Shown`, which loads the tree, pushes the screen and waits until the read
 * has ended in a page or an error. That order is required, because the screen starts reading when
 * it is created, and it also makes `Shown` go first at the end, while the database is still open.
 * Tables are checked through the `rows` and `cells` properties of their grids and tapped by
 * computed pixel positions.
 */
#include "repositories/culture_template_repository.h"
#include "screens/care/follow_up/suivi_soins_screen.h"
#include "services/care/care_fixture.h"
#include "support/background_work.h"
#include "support/screenshots.h"
#include "support/window_thread_reads.h"
#include "utils/french_locale.h"
#include "widgets/app_theme.h"
#include "widgets/confirm_dialog.h"
#include "widgets/navigator.h"
#include "widgets/overlay_dialog.h"
#include "widgets/snack_bar.h"

#include <sqlite3.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QtTest>
#include <ctime>
#include <optional>

namespace ormelune {

namespace {

// Builds a local time, so the milliseconds stored from it depend on the time zone set in
// initTestCase.
QDateTime at(int y, int m, int d, int h = 9)
{
    return QDateTime(QDate(y, m, d), QTime(h, 0));
}

// A tree seen on 2026-03-15: watering done twice in January 2026 (the second
// planned in December 2025), a pruning planned by hand in May, a work of a
// deleted type in 2024, a programme work not done, and a programme for 2026
// with a May step (which generates a work within the window) and a step with
// a month no calendar has.
struct Tree : CareFixture
{
    // With `busy` false the tree is left with no work, no programme and none of the types added
    // below, which is the empty and the failing case.
    explicit Tree(bool busy = true) : CareFixture(at(2026, 3, 15, 10))
    {
        addTree("b1", "Érable");
        if (!busy)
            return;
        db->insert(
            "tache_type",
            Row{{"uuid", "tt-water"}, {"libelle", "Arrosage"}, {"couleur", "#2196F3"}, {"categorie", "entretien"}});
        db->insert(
            "tache_type",
            Row{{"uuid", "tt-cut"}, {"libelle", "Taille"}, {"couleur", "#1565C0"}, {"categorie", "mise_en_forme"}});
        // The arguments after the type are done, planned date and done date. w2 has dates in two
        // different years, to show which one places it. w4 is done but has no done date, and its
        // type has no row in tache_type.
        work("w1", "tt-water", 1, at(2026, 1, 5), at(2026, 1, 5), "Premier");
        work("w2", "tt-water", 1, at(2025, 12, 20), at(2026, 1, 2));
        work("w3", "tt-cut", 0, at(2026, 5, 10), {}, "Pincer les pousses");
        work("w4", "tt-gone", 1, at(2024, 6, 1), {});
        // Inserted by hand because work() does not write template_step_uuid. The step "elsewhere"
        // belongs to no programme of this tree, and the work is still pending in 2027, a year the
        // screen is expected not to list.
        db->insert("travail",
                   Row{{"uuid", "w5"},
                       {"bonsai_uuid", "b1"},
                       {"tache_type_uuid", "tt-cut"},
                       {"done", 0},
                       {"planned_date", at(2027, 2, 1).toMSecsSinceEpoch()},
                       {"template_step_uuid", "elsewhere"}});
        const CultureTemplate tpl = programme();
        // Day 20 of month 5 lies ahead of the fixed day, 15 March 2026, so it yields a pending
        // work. Month 14 must neither yield a work nor upset the screen.
        apply(tpl, 2026, {"b1"},
              {CultureTemplateStep(kProgramme, 5,
                                   {.uuid = QString("s-may"),
                                    .tacheTypeUuid = QString("tt-water"),
                                    .commentaire = QString("Engrais doux"),
                                    .jour = 20}),
               CultureTemplateStep(kProgramme, 14, {.uuid = QString("s-bad"), .tacheTypeUuid = QString("tt-water")})});
    }

    // Writes straight to the table, so a test can also add a work behind the screen's back while
    // it is open. An invalid `doneAt` or an empty comment leaves its column out of the insert.
    void work(const QString &uuid, const QString &type, int done, const QDateTime &planned, const QDateTime &doneAt,
              const QString &comment = {})
    {
        Row row{{"uuid", uuid},
                {"bonsai_uuid", "b1"},
                {"tache_type_uuid", type},
                {"done", done},
                {"planned_date", planned.toMSecsSinceEpoch()}};
        if (doneAt.isValid())
            row.insert("done_date", doneAt.toMSecsSinceEpoch());
        if (!comment.isEmpty())
            row.insert("commentaire", comment);
        db->insert("travail", row);
    }
};

// Shows the screen for tree "b1" in a navigator and finds its widgets. The tree must already be in
// the database, as the result of the fetch is dereferenced at once.
struct Shown
{
    Navigator nav;
    // Becomes null by itself if the page is deleted, instead of pointing to freed memory.
    QPointer<SuiviSoinsScreen> screen;
    // The statements run on the window's thread from the page's creation
    // until it showed what it read.
    QStringList windowReads;

    explicit Shown(int width = 1280, int height = 860)
    {
        nav.resize(width, height);
        const Bonsai tree = *BonsaiRepository::instance().fetchBonsaiByUuid("b1");
        // Recording starts before the screen exists, so a statement run by its constructor is
        // caught too.
        std::optional<WindowThreadReads> reads(std::in_place);
        screen = new SuiviSoinsScreen(tree);
        nav.push(screen);
        nav.show();
        QVERIFY(QTest::qWaitForWindowExposed(&nav));
        // A failed read ends the wait as well as a good one, which lets failedLoadShowsTheError
        // use the same constructor. The error label must exist from the start, since its
        // visibility is asked while the page is still loading.
        QTRY_VERIFY(screen->isLoaded() || find<QLabel>("suiviError")->isVisible());
        windowReads = reads->statements();
    }
    // A read the page started is over before its collection closes.
    ~Shown() { waitForBackgroundWork(); }
    template <typename T = QWidget>
    T *find(const QString &name) const
    {
        return screen->findChild<T *>(name);
    }
    // For labels that must exist; use find() to check that one is absent.
    QString text(const QString &name) const { return find<QLabel>(name)->text(); }
    // A dialog that was closed may still be alive as a child of the navigator, so visibility
    // decides. Null means that no such dialog is open.
    OverlayDialog *dialog(const QString &name) const
    {
        for (OverlayDialog *d : nav.findChildren<OverlayDialog *>())
            if (d->objectName() == name && d->isVisible())
                return d;
        return nullptr;
    }
    // Gives the texts in the order findChildren meets the labels, and the tests compare that order
    // too. Hidden labels are included.
    QStringList labels(QWidget *under, const QString &name) const
    {
        QStringList out;
        for (QLabel *l : under->findChildren<QLabel *>(name))
            out.append(l->text());
        return out;
    }
    // Taps the month cell of a table row ("type:<uuid>", "manual:<uuid>"…).
    void tapCell(const QString &grid, const QString &row, int month)
    {
        QWidget *g = find(grid);
        QVERIFY(g);
        // The rows start under a header of 32 px and their heights depend on their kind, so the
        // walk adds up those above the target. Month cells are 40 px wide. For
        // "programme:tt-water" in May, below a single type row, x is 4 * 40 + 20 = 180 and y is 32
        // + 38 + 11 = 81. These sizes must follow the grid's own, or the taps land on other cells.
        int y = 32;
        for (const QString &key : g->property("rows").toStringList()) {
            const int h = key.startsWith("type:") ? 38 : key.startsWith("manual:") ? 24 : 22;
            if (key == row) {
                QTest::mouseClick(g, Qt::LeftButton, {}, QPoint((month - 1) * 40 + 20, y + h / 2));
                return;
            }
            y += h;
        }
        QFAIL(qPrintable("no row " + row));
    }
    void shot(const QString &name) { saveScreenshot(&nav, name); }
};

} // namespace

// Qt Test runs the private slots as tests, apart from initTestCase, which runs once before them,
// cleanup, which runs after each, and the _data slot, which feeds the test of the same name.
class TestSuiviSoinsScreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Set before a test builds a date, and tzset() makes the C library read it again. Without
        // it the stored instants would vary with the machine.
        qputenv("TZ", "Europe/Paris");
        tzset();
        FrenchLocale::makeDefault();
        AppTheme::apply(*qApp);
    }
    // Runs even after a failed test, so an answer that was never asked for does not reach the next
    // one.
    void cleanup() { ConfirmDialog::clearQueuedAnswers(); }

    // The current year keeps its block and its zero counts even with no work at all. The legend is
    // not created in that case, whereas the programmes button exists but is hidden, hence the two
    // kinds of check.
    void emptyTree()
    {
        Tree tree(false);
        Shown shown;
        QCOMPARE(shown.screen->title(), "Suivi — Érable");
        QVERIFY(shown.find("yearBlock_2026"));
        QVERIFY(shown.find("currentYearPill"));
        QCOMPARE(shown.text("summaryDone_2026"), "0 réalisée");
        QCOMPARE(shown.text("summaryManual_2026"), "0 planifiée manuelle");
        QCOMPARE(shown.text("summaryProgramme_2026"), "0 planifiée (programme)");
        QCOMPARE(shown.text("emptyYearTitle"), "Aucune donnée pour 2026");
        QVERIFY(!shown.find("suiviLegend"));
        QVERIFY(!shown.find<QToolButton>("activeProgramsButton")->isVisible());
    }

    // The cells of the table are reached with Tab, walked with the arrows
    // (disabled cells skipped) and opened with Enter as a tap opens them.
    void cellsOpenFromTheKeyboard()
    {
        Tree tree;
        Shown shown;
        QWidget *grid = shown.find("monthGrid_2026_entretien");
        QTRY_VERIFY(QApplication::focusWidget());
        // The bound of 80 presses turns a grid that Tab cannot reach into a failed comparison
        // instead of an endless loop.
        for (int presses = 0; presses < 80 && QApplication::focusWidget() != grid; ++presses)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), grid);

        // No arrow was pressed yet: the grid starts on its first cell that can be opened, January
        // of the watering row.
        QTest::keyClick(grid, Qt::Key_Return);
        OverlayDialog *detail = nullptr;
        // The inner parentheses hold an assignment, so `detail` keeps the dialog found by the try
        // that succeeded.
        QTRY_VERIFY((detail = shown.dialog("cellDetailSheet")));
        QCOMPARE(shown.labels(detail, "cellDetailTitle"), QStringList{"Arrosage - Janvier 2026"});
        detail->reject();
        QTRY_VERIFY(!shown.dialog("cellDetailSheet"));

        // The sheet was a separate dialog, so the grid is given the focus again before more keys
        // are sent to it.
        grid->setFocus(Qt::TabFocusReason);
        QTest::keyClick(grid, Qt::Key_Right); // February to April have nothing: May
        QTest::keyClick(grid, Qt::Key_Down);  // the programme's May
        QTest::keyClick(grid, Qt::Key_Down);  // nothing lower: stays
        QTest::keyClick(grid, Qt::Key_Left);  // the programme has no earlier month: stays
        // Space opens a cell as Return does. The comment checked below comes from the programme
        // step, which confirms what May holds.
        QTest::keyClick(grid, Qt::Key_Space);
        QTRY_VERIFY((detail = shown.dialog("cellDetailSheet")));
        QCOMPARE(shown.labels(detail, "cellDetailTitle"), QStringList{"Arrosage - Mai 2026"});
        QCOMPARE(shown.labels(detail, "tileComment"), QStringList{"Engrais doux"});
    }

    // The cell the keyboard moves to comes whole into view, its ring with
    // it: sideways in its table, whose months scroll on a narrow window, and
    // up or down in the page, scrolled away meanwhile (by PageDown or the
    // wheel).
    void keyboardCellComesIntoView_data()
    {
        QTest::addColumn<int>("width");
        for (int width : {600, 1280, 1920})
            QTest::newRow(qPrintable(QString::number(width))) << width;
    }
    void keyboardCellComesIntoView()
    {
        QFETCH(int, width);
        Tree tree;
        // Gives the watering row a cell at its far right end. The cells that can be opened are
        // then January, May and December, so one press of an arrow crosses several months.
        tree.work("w-dec", "tt-water", 1, at(2026, 12, 10), at(2026, 12, 10));
        Shown shown(width, 500);
        auto *grid = shown.find("monthGrid_2026_entretien");
        QVERIFY(grid);
        // visibleRegion() leaves out what the scroll areas around the grid clip, so the cell is
        // whole only if its intersection with that region is the full rectangle. The first row
        // starts at y = 32; December, for example, starts at x = 11 * 40 = 440.
        const auto shownWhole = [grid](int month) {
            const QRect cell((month - 1) * 40, 32, 40, 37);
            return grid->visibleRegion().intersected(cell) == QRegion(cell);
        };
        grid->setFocus(Qt::TabFocusReason);
        QTest::keyClick(grid, Qt::Key_Right); // May
        QTest::keyClick(grid, Qt::Key_Right); // December
        QVERIFY(shownWhole(12));
        // The page scrolled down until 13 px of the row are left in sight.
        auto *page = shown.find<QScrollArea>("suiviScroll");
        // The position is taken in the coordinates of the scrolled content, the same ones the
        // scroll bar's value uses. A value of rowTop + 24 hides the upper 24 px of the cell's 37
        // and leaves 13.
        const int rowTop = grid->mapTo(page->widget(), QPoint(0, 32)).y();
        page->verticalScrollBar()->setValue(rowTop + 37 - 13);
        QTest::keyClick(grid, Qt::Key_Left);
        QVERIFY2(shownWhole(5), qPrintable(QString::number(width)));
        // The previous key brought the row back into view, so it is scrolled away again to test
        // the other direction.
        page->verticalScrollBar()->setValue(rowTop + 37 - 13);
        QTest::keyClick(grid, Qt::Key_Right);
        QVERIFY2(shownWhole(12), qPrintable(QString::number(width)));
        shown.shot(QStringLiteral("suivi-december-%1").arg(width));
    }

    void busyTableAndCellDetail()
    {
        Tree tree;
        Shown shown;
        // The works, the types and the programmes were read beside the window.
        QVERIFY2(shown.windowReads.isEmpty(), qPrintable(shown.windowReads.join('\n')));
        // 2024 is listed through w4, which has only a planned date. 2025 is absent although w2 was
        // planned then, because its done date counts, and 2027 is absent although w5 is planned
        // there.
        QCOMPARE(shown.text("visibleYearsLabel"), "2026 • 2024");
        QCOMPARE(shown.text("summaryDone_2026"), "2 réalisées");
        QCOMPARE(shown.text("summaryManual_2026"), "1 planifiée manuelle");
        QCOMPARE(shown.text("summaryProgramme_2026"), "1 planifiée (programme)");
        QCOMPARE(shown.labels(shown.find("yearBlock_2026"), "summaryPillText"),
                 (QStringList{"Entretien : 2 réel · 1 prog", "Mise en forme : 1 manuel"}));
        // The work planned in December and done in January counts in January;
        // the step of month 14 and the programme's pending work show nowhere.
        QCOMPARE(shown.find("monthGrid_2026_entretien")->property("cells").toStringList(),
                 (QStringList{"type:tt-water:1=2", "type:tt-water:5=0", "programme:tt-water:5=1"}));
        QCOMPARE(shown.find("monthGrid_2026_mise_en_forme")->property("cells").toStringList(),
                 (QStringList{"type:tt-cut:5=0", "manual:tt-cut:5=1"}));
        // With no row in tache_type to give a category, the work falls into the "divers" table
        // instead of disappearing.
        QCOMPARE(shown.find("monthGrid_2024_divers")->property("rows").toStringList(), QStringList{"type:tt-gone"});
        QVERIFY(shown.find("suiviLegend"));
        QVERIFY(shown.find<QToolButton>("activeProgramsButton")->isVisible());
        shown.shot("suivi-busy-1280");
        shown.nav.resize(600, 860);
        shown.shot("suivi-busy-600");

        shown.tapCell("monthGrid_2026_entretien", "type:tt-water", 1);
        OverlayDialog *detail = shown.dialog("cellDetailSheet");
        QVERIFY(detail);
        QCOMPARE(shown.labels(detail, "cellDetailTitle"), QStringList{"Arrosage - Janvier 2026"});
        QCOMPARE(shown.labels(detail, "doneCount"), QStringList{"2"});
        // The tiles carry the done dates in rising order: w2 comes first with 02/01, not with its
        // planned 20/12. Only w1 has a comment, so a single comment label is expected.
        QCOMPARE(shown.labels(detail, "tileDate"), (QStringList{"02/01", "05/01"}));
        QCOMPARE(shown.labels(detail, "tileComment"), QStringList{"Premier"});
        QCOMPARE(
            shown.labels(detail, "emptySection"),
            (QStringList{"Aucun travail planifié manuellement ce mois", "Aucune étape de programme prévue ce mois"}));
        // On a short window the sheet grows as its list is scrolled on, until
        // the list fits or it takes 85 % of the window, and shrinks back as it is scrolled past the top.
        shown.nav.resize(1280, 500);
        QCoreApplication::processEvents();
        const int opened = detail->panelGeometry().height();
        QCOMPARE(opened, 250);
        auto wheel = [detail](int dy) {
            QWidget *viewport = detail->findChild<QScrollArea *>("sheetScroll")->viewport();
            // The pixel delta is left empty and the movement goes in the angle delta, where 120 is
            // one notch of a wheel; a negative value scrolls down.
            QWheelEvent e(QPointF(20, 20), viewport->mapToGlobal(QPointF(20, 20)), {}, QPoint(0, dy), Qt::NoButton, {},
                          Qt::NoScrollPhase, false);
            QApplication::sendEvent(viewport, &e);
        };
        for (int i = 0; i < 10; ++i)
            wheel(-120);
        QCoreApplication::processEvents();
        QVERIFY(detail->panelGeometry().height() > opened);
        QVERIFY(detail->panelGeometry().height() <= 425);
        // A maximum of 0 means nothing is left to scroll: the sheet grew until the list fitted,
        // before reaching its limit.
        QCOMPARE(detail->findChild<QScrollArea *>("sheetScroll")->verticalScrollBar()->maximum(), 0);
        for (int i = 0; i < 10; ++i)
            wheel(120);
        // Scrolled back past the top, the sheet ends lower than it opened: 220 px, or 44 % of the
        // window.
        QCOMPARE(detail->panelGeometry().height(), 220);
        shown.nav.resize(1280, 860);
        detail->reject();
        QTRY_VERIFY(!shown.dialog("cellDetailSheet"));

        // A month with only programme entries can be tapped on the type row.
        shown.tapCell("monthGrid_2026_entretien", "type:tt-water", 5);
        detail = shown.dialog("cellDetailSheet");
        QVERIFY(detail);
        QCOMPARE(shown.labels(detail, "doneCount"), QStringList{"0"});
        QCOMPARE(shown.labels(detail, "tileDate"), QStringList{"20/05"});
        QCOMPARE(shown.labels(detail, "tileComment"), QStringList{"Engrais doux"});
        shown.shot("suivi-detail-600");
        shown.nav.resize(1280, 860);
        shown.shot("suivi-detail-1280");
        detail->reject();

        // A month with nothing does not open.
        shown.tapCell("monthGrid_2026_entretien", "type:tt-water", 2);
        QVERIFY(!shown.dialog("cellDetailSheet"));
    }

    // The cell detail places each step on the day its work is written: a
    // step without day on the 10th, a weekday step on its rank in this
    // year's month, not on the day number it was placed on in another year.
    void programmeTilesShowTheWorkDays()
    {
        // The day is 20 October 2026, so the November steps are still ahead and their works get
        // written.
        CareFixture f(at(2026, 10, 20, 10));
        f.addTree("b1", "Érable");
        f.db->insert(
            "tache_type",
            Row{{"uuid", "tt-water"}, {"libelle", "Arrosage"}, {"couleur", "#2196F3"}, {"categorie", "entretien"}});
        // The defaults make a step tied to a day number; the weekday steps pass their own anchor,
        // weekday and rank. Weekdays run from 1 for Monday to 7 for Sunday, and a rank of -1 means
        // the last one of the month.
        auto step = [](const QString &uuid, std::optional<qint64> jour, const QString &anchor = "fixed",
                       std::optional<qint64> weekday = {}, std::optional<qint64> nth = {}) {
            return CultureTemplateStep(CareFixture::kProgramme, 11,
                                       {.uuid = uuid,
                                        .tacheTypeUuid = QString("tt-water"),
                                        .jour = jour,
                                        .anchorMode = anchor,
                                        .weekday = weekday,
                                        .weekdayNth = nth});
        };
        // The weekday steps were placed on the calendar of 2025: the 4th
        // Thursday was the 27th, the last Sunday the 30th.
        f.apply(f.programme(), 2026, {"b1"},
                {step("s-last-sunday", 30, "weekday", 7, -1), step("s-4th-thursday", 27, "weekday", 4, 4),
                 step("s-no-day", std::nullopt), step("s-fifth", 5)});
        Shown shown;
        shown.tapCell("monthGrid_2026_entretien", "programme:tt-water", 11);
        OverlayDialog *detail = shown.dialog("cellDetailSheet");
        QVERIFY(detail);
        QCOMPARE(shown.labels(detail, "programmeCount"), QStringList{"4"});
        const QStringList tiles = shown.labels(detail, "tileDate");
        QCOMPARE(tiles, (QStringList{"05/11", "10/11", "26/11", "29/11"}));
        QStringList workDays;
        // The second field of each work's text is its date. Comparing the written works with the
        // tiles keeps the sheet and the generator to the same rule for placing a step.
        for (const QString &work : f.works())
            workDays.append(QDateTime::fromString(work.section('|', 1, 1), "yyyy-MM-dd HH:mm").toString("dd/MM"));
        QCOMPARE(workDays, tiles);
        detail->reject();
    }

    void visibleYearsSheet()
    {
        Tree tree;
        Shown shown;
        QTest::mouseClick(shown.find<QPushButton>("visibleYearsButton"), Qt::LeftButton);
        OverlayDialog *sheet = shown.dialog("visibleYearsSheet");
        QVERIFY(sheet);
        shown.shot("suivi-years-1280");
        // The sheet stays open and the page behind it follows at once, so both can be checked
        // after each click.
        QTest::mouseClick(sheet->findChild<QPushButton *>("currentYearButton"), Qt::LeftButton);
        QCOMPARE(shown.screen->visibleYears(), QSet<int>{2026});
        QVERIFY(!shown.find("yearBlock_2024"));
        // Unticking the only ticked year is ignored.
        auto *box2026 = sheet->findChild<QCheckBox *>("yearCheck_2026");
        // The click is aimed at the left end, where the box is drawn, rather than at the centre of
        // the widget.
        QTest::mouseClick(box2026, Qt::LeftButton, {}, QPoint(12, box2026->height() / 2)); // on the box
        QCOMPARE(shown.screen->visibleYears(), QSet<int>{2026});
        QVERIFY(box2026->isChecked());
        auto *box2024 = sheet->findChild<QCheckBox *>("yearCheck_2024");
        QTest::mouseClick(box2024, Qt::LeftButton, {}, QPoint(12, box2024->height() / 2));
        QCOMPARE(shown.screen->visibleYears(), (QSet<int>{2024, 2026}));
        QVERIFY(shown.find("yearBlock_2024"));
        QTest::mouseClick(sheet->findChild<QPushButton *>("currentYearButton"), Qt::LeftButton);
        // The buttons must also update the ticks in the sheet, not just the set of years held by
        // the screen.
        QVERIFY(!box2024->isChecked());
        QTest::mouseClick(sheet->findChild<QPushButton *>("showAllYearsButton"), Qt::LeftButton);
        QCOMPARE(shown.screen->visibleYears(), (QSet<int>{2024, 2026}));

        // A reload reads the works again and keeps a hidden year hidden.
        QTest::mouseClick(sheet->findChild<QPushButton *>("currentYearButton"), Qt::LeftButton);
        sheet->reject();
        QTRY_VERIFY(!shown.dialog("visibleYearsSheet"));
        // Written directly to the table, so the screen cannot know of it until F5 makes it read
        // again. It adds a third done work to 2026.
        tree.work("w6", "tt-cut", 1, at(2026, 2, 3), at(2026, 2, 3));
        QTest::keyClick(shown.screen, Qt::Key_F5);
        // The read runs in the background, so the new count is waited for. By then a reload that
        // brought 2024 back would show in the set compared next.
        QTRY_COMPARE(shown.text("summaryDone_2026"), "3 réalisées");
        QCOMPARE(shown.screen->visibleYears(), QSet<int>{2026});
    }

    void unlinkProgramme()
    {
        Tree tree;
        // Confirms that the programme did generate its May work; without this, finding none after
        // the unlinking would prove nothing.
        QCOMPARE(tree.count("SELECT COUNT(*) FROM travail WHERE template_step_uuid = 's-may'"), 1);
        Shown shown(600);
        QTest::mouseClick(shown.find<QToolButton>("activeProgramsButton"), Qt::LeftButton);
        OverlayDialog *sheet = shown.dialog("activeProgramsSheet");
        QVERIFY(sheet);
        QCOMPARE(shown.labels(sheet, "programTitle"), QStringList{"Printemps"});
        QCOMPARE(shown.labels(sheet, "programSubtitle"), QStringList{"Calendrier · 2026"});
        shown.shot("suivi-programmes-600");
        shown.nav.resize(1280, 860);
        shown.shot("suivi-programmes-1280");
        // The sheet names its buttons after the link's uuid, so the link is read from the database
        // to find the right one.
        const QString link = CultureTemplateRepository::instance().fetchLinksForBonsai("b1").first().uuid();

        // The answer must be queued before the click, as the question is asked during it. A
        // refusal has to leave the link active and the sheet open.
        ConfirmDialog::queueAnswer(false);
        QTest::mouseClick(sheet->findChild<QPushButton *>("unlinkButton_" + link), Qt::LeftButton);
        QVERIFY(ConfirmDialog::lastQuestion().startsWith("« Printemps » sera désactivé pour ce bonsaï.\n"));
        QCOMPARE(tree.count("SELECT is_active FROM bonsai_culture_template"), 1);
        QVERIFY(shown.dialog("activeProgramsSheet"));

        ConfirmDialog::queueAnswer(true);
        QTest::mouseClick(sheet->findChild<QPushButton *>("unlinkButton_" + link), Qt::LeftButton);
        // Unlinking turns the link off and removes the pending work of its step. The three done
        // works, w1, w2 and w4, are history and must stay.
        QCOMPARE(tree.count("SELECT is_active FROM bonsai_culture_template"), 0);
        QCOMPARE(tree.count("SELECT COUNT(*) FROM travail WHERE template_step_uuid = 's-may'"), 0);
        QCOMPARE(tree.count("SELECT COUNT(*) FROM travail WHERE done = 1"), 3);
        // With its last programme gone the sheet closes by itself, and the page then reads again,
        // hence the waits.
        QTRY_VERIFY(!shown.dialog("activeProgramsSheet"));
        QTRY_COMPARE(shown.text("summaryProgramme_2026"), "0 planifiée (programme)");
        QVERIFY(!shown.find<QToolButton>("activeProgramsButton")->isVisible());
    }

    void failedUnlinkChangesNothing()
    {
        Tree tree;
        Shown shown;
        QTest::mouseClick(shown.find<QToolButton>("activeProgramsButton"), Qt::LeftButton);
        OverlayDialog *sheet = shown.dialog("activeProgramsSheet");
        QVERIFY(sheet);
        const QString link = CultureTemplateRepository::instance().fetchLinksForBonsai("b1").first().uuid();
        // Makes a DELETE fail as if the disk were full, in the middle of the unlinking. The link
        // must still be active and the May work still there, so the two changes have to succeed or
        // fail together.
        SqliteDatabase::injectFaultForTesting(SQLITE_FULL, 1, "DELETE");
        ConfirmDialog::queueAnswer(true);
        QTest::mouseClick(sheet->findChild<QPushButton *>("unlinkButton_" + link), Qt::LeftButton);
        // Cleared before the checks, so that the fault cannot touch a later statement.
        SqliteDatabase::clearFaultsForTesting();
        QCOMPARE(tree.count("SELECT is_active FROM bonsai_culture_template"), 1);
        QCOMPARE(tree.count("SELECT COUNT(*) FROM travail WHERE template_step_uuid = 's-may'"), 1);
        QVERIFY(SnackBar::find(shown.screen));
        QVERIFY(SnackBar::find(shown.screen)->text().startsWith("Erreur : "));
        // The sheet stays open after the failure, so the user can try again from the same place.
        QVERIFY(shown.dialog("activeProgramsSheet"));
    }

    void failedLoadShowsTheError()
    {
        Tree tree(false);
        // The table is dropped before the screen is created, so its very first read fails.
        tree.db->execute("DROP TABLE travail");
        Shown shown;
        QVERIFY(!shown.screen->isLoaded());
        QVERIFY(shown.text("suiviError").startsWith("Erreur : "));
        // The loading sign must go away on failure too, or the page would seem to be still
        // reading.
        QVERIFY(!shown.find("suiviLoading")->isVisible());
    }
};

} // namespace ormelune

// Generates main() with a QApplication and runs the class above. The .moc file is included after
// it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(ormelune::TestSuiviSoinsScreen)
#include "test_suivi_soins_screen.moc"
