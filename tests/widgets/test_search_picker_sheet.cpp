/*
 * Opens the picker over a real window, drives it with synthetic key, mouse and resize events, and
 * checks the rows listed, the geometry and the answer handed back. All tests but the last go
 * through Caller: its constructor shows the window and the sheet, its callback records the answer,
 * and type() and clickRow() act on the open sheet. A closed sheet is destroyed only once the event
 * loop turns, so tests wait for the QPointer to become null before they read the filter. Qt Test
 * feeds a slot from the one of the same name ending in _data.
 */
#include "widgets/search_picker_sheet.h"

#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

namespace ormelune {

namespace {

// One entry of the test lists. The first string is the label, shown and answered; the second is
// searched as well and may be empty.
struct Species
{
    QString nom;
    QString scientifique;
};

// The order and the wording are part of the expected results. "er" begins Érable du Japon and sits
// inside Genévrier, "thunbergii" and Cerisier, and the last entry is also read by its index, so a
// new or moved entry changes what several tests expect.
const QList<Species> kSpecies = {
    {"Érable du Japon", "Acer palmatum"},
    {"Genévrier", "Juniperus chinensis"},
    {"Orme de Chine", "Ulmus parvifolia"},
    {"Pin noir", "Pinus thunbergii"},
    {"Cerisier 🌸", ""},
    {QString::fromUtf8("Fre\u0302ne a\u0300 fleurs"), "Fraxinus ornus"}, // accents as combining marks
};

// A window holding a filter, as a list screen keeps one: the picker's answer
// sets it, and "none" resets it to "all".
struct Caller
{
    QWidget window;
    // Starts as a real choice, so a test that expects std::nullopt fails when no answer came.
    std::optional<QString> filter = QStringLiteral("Pin noir");
    // A count rather than a flag, so that a sheet answering twice on its way out is caught.
    int answers = 0;
    // Becomes null when the sheet is destroyed, which is how the tests see that it is gone.
    QPointer<SearchPickerSheet> sheet;

    // The callback captures this, so the Caller has to live until the answer has come. A test that
    // passes its own options replaces the default and has to ask for the "all" entry itself.
    explicit Caller(QSize size, const QList<Species> &items = kSpecies,
                    SearchPickerSheet::Options<Species> options = {.showAllOption = true})
    {
        window.resize(size);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        sheet = SearchPickerSheet::show<Species>(
            &window, items, [](const Species &s) { return s.nom; }, [](const Species &s) { return s.scientifique; },
            QStringLiteral("Choisir une espèce"),
            [this](const std::optional<Species> &chosen) {
                ++answers;
                // Only the label is kept, so two entries with the same label leave the same
                // filter.
                filter = chosen ? std::optional<QString>(chosen->nom) : std::nullopt;
            },
            options);
        QVERIFY(sheet && sheet->isVisible());
    }

    // Replaces what the field holds, since the first character overwrites the selection. An empty
    // text sends no key and leaves the field as it was.
    void type(const QString &text)
    {
        QLineEdit *field = sheet->searchField();
        field->selectAll();
        // One key press per character, emoji and accents included (keyClicks
        // takes Latin-1 only).
        for (int i = 0; i < text.size(); ++i) {
            // An emoji takes two QChars, a high and a low surrogate, which have to travel in one
            // event. For "🌸" the length is 2, i moves from 0 to 1 and the loop's own step ends it.
            // A combining mark is a single QChar and gets a press of its own.
            const int length = text.at(i).isHighSurrogate() ? 2 : 1;
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text.mid(i, length));
            // Delivered before sendEvent returns, so the field holds the whole text when type() is
            // done.
            QApplication::sendEvent(field, &press);
            i += length - 1;
        }
    }

    void clickRow(int row)
    {
        QListView *list = sheet->listView();
        // The row counts the entries as listed now, after filtering and ranking. The rectangle is
        // in viewport coordinates, so the click goes to the viewport and not to the list itself.
        const QRect r = list->visualRect(list->model()->index(row, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
    }
};

} // namespace

class TestSearchPickerSheet : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void dialogOrSheetByWindowSize_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<bool>("sheet");
        QTest::addColumn<QRect>("panel");
        // A sheet spans the window and takes 80 % of its height from the bottom: 800 × 0.8 = 640,
        // which puts the top at 160.
        QTest::newRow("600 wide: sheet") << QSize(600, 800) << true << QRect(0, 160, 600, 640);
        // A dialog is 480 wide and takes 75 % of the height, centred with halves rounded down: 800
        // × 0.75 = 600, left (601 − 480) / 2 = 60, top (800 − 600) / 2 = 100.
        QTest::newRow("601 wide: dialog") << QSize(601, 800) << false << QRect(60, 100, 480, 600);
        QTest::newRow("700x500") << QSize(700, 500) << false << QRect(110, 62, 480, 375);
        // 75 % of 350 is 262, under the minimum of 300; the top is then (350 − 300) / 2 = 25.
        QTest::newRow("650x350: height raised to 300") << QSize(650, 350) << false << QRect(85, 25, 480, 300);
        // 75 % of 1000 is 750, but the height stops at 600, so the top is at 200.
        QTest::newRow("1400x1000") << QSize(1400, 1000) << false << QRect(460, 200, 480, 600);
        QTest::newRow("500x900 sheet") << QSize(500, 900) << true << QRect(0, 180, 500, 720);
    }
    void dialogOrSheetByWindowSize()
    {
        QFETCH(QSize, window);
        QFETCH(bool, sheet);
        QFETCH(QRect, panel);
        Caller c(window);
        QCOMPARE(c.sheet->placement() == OverlayDialog::Placement::BottomSheet, sheet);
        QCOMPARE(c.sheet->panelGeometry(), panel);
        QVERIFY(c.sheet->searchField()->hasFocus());
        // Said for a keyboard, in the same "vous" as the rest of the program.
        QCOMPARE(c.sheet->searchField()->placeholderText(), QString("Saisissez pour filtrer…"));
    }

    void followsTheWindowAcrossTheBreakpoint()
    {
        Caller c(QSize(900, 700));
        QCOMPARE(c.sheet->placement(), OverlayDialog::Placement::Centered);
        // Going below the breakpoint has to change placement and geometry within the resize
        // itself, as nothing here waits for the event loop. The sheet is 700 × 0.8 = 560 high,
        // with its top at 140.
        c.window.resize(560, 700);
        QCOMPARE(c.sheet->placement(), OverlayDialog::Placement::BottomSheet);
        QCOMPARE(c.sheet->panelGeometry(), QRect(0, 140, 560, 560));
    }

    void searchFolds_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("shown");
        const QStringList all = [] {
            QStringList l;
            for (const Species &s : kSpecies)
                l << s.nom;
            return l;
        }();
        QTest::newRow("inside a word") << "rable" << QStringList{"Érable du Japon"};
        QTest::newRow("accent left out") << "erable" << QStringList{"Érable du Japon"};
        // Blanks at the ends are ignored and a run of them inside counts as one, so this finds
        // what "erable du" finds.
        QTest::newRow("capitals and spaces") << "  ÉRABLE   DU " << QStringList{"Érable du Japon"};
        QTest::newRow("blanks only") << "   " << all;
        QTest::newRow("second line only") << "ulmus" << QStringList{"Orme de Chine"};
        QTest::newRow("emoji") << "🌸" << QStringList{"Cerisier 🌸"};
        // The stored label has its accents as separate characters, and plain letters still have to
        // match it.
        QTest::newRow("combining marks") << "frene a fl" << QStringList{kSpecies[5].nom};
        QTest::newRow("nothing") << "baobab" << QStringList{};
    }
    void searchFolds()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, shown);
        Caller c(QSize(800, 700));
        c.type(typed);
        QCOMPARE(c.sheet->shownLabels(), shown);
        QCOMPARE(c.sheet->findChild<QWidget *>("pickerEmptyLabel")->isVisible(), shown.isEmpty());
        // The "all" entry stays whatever is typed.
        QVERIFY(c.sheet->findChild<QPushButton *>("pickerAllOption")->isVisible());

        // The cross empties the search and lists everything again.
        if (!typed.isEmpty()) {
            const auto actions = c.sheet->searchField()->actions();
            QAction *clear = c.sheet->findChild<QAction *>("pickerSearchClear");
            // The cross shows as soon as the field holds text. The row of blanks counts too,
            // although it filters nothing.
            QVERIFY(clear && clear->isVisible() && actions.contains(clear));
            clear->trigger();
            QCOMPARE(c.sheet->shownCount(), kSpecies.size());
            QVERIFY(!clear->isVisible());
        }
    }

    void tappedItemIsTheAnswer()
    {
        Caller c(QSize(600, 800));
        c.type("orme d");
        QCOMPARE(c.sheet->shownLabels(), QStringList{"Orme de Chine"});
        c.clickRow(0);
        QTRY_VERIFY(!c.sheet);
        QCOMPARE(c.answers, 1);
        QCOMPARE(c.filter, std::optional<QString>("Orme de Chine"));
    }

    // Typing filters and the field keeps the keyboard; the arrows move the
    // entry Return takes, which is the best match until they move it.
    void keyboardOnly_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<QString>("taken");
        QTest::newRow("typed, Return: the best match") << "er" << QList<int>{} << "Érable du Japon";
        QTest::newRow("without accent, Return") << "Erable" << QList<int>{} << "Érable du Japon";
        // Typing has already highlighted row 0, so one Down leads to row 1.
        QTest::newRow("typed, Down, Return") << "er" << QList<int>{Qt::Key_Down} << "Genévrier";
        // Two rows hold "ine": Genévrier through "chinensis", then Orme de Chine. The first Down
        // goes from row 0 to row 1 and the other two stay there.
        QTest::newRow("Down past the end stays on the last")
            << "ine" << QList<int>{Qt::Key_Down, Qt::Key_Down, Qt::Key_Down} << "Orme de Chine";
        // With no text no row is highlighted, so the first Down lands on row 0 and not on row 1.
        QTest::newRow("nothing typed: Down takes the first") << "" << QList<int>{Qt::Key_Down} << "Érable du Japon";
        QTest::newRow("nothing typed: Up takes the last")
            << "" << QList<int>{Qt::Key_Up} << QString::fromUtf8("Fre\u0302ne a\u0300 fleurs");
        QTest::newRow("PageDown by ten, held at the end")
            << "" << QList<int>{Qt::Key_PageDown} << QString::fromUtf8("Fre\u0302ne a\u0300 fleurs");
    }
    void keyboardOnly()
    {
        QFETCH(QString, typed);
        QFETCH(QList<int>, keys);
        QFETCH(QString, taken);
        Caller c(QSize(900, 700));
        // focusWidget() is null until the window is active, which can come after it is exposed,
        // hence the wait.
        QTRY_COMPARE(QApplication::focusWidget(), c.sheet->searchField());
        c.type(typed);
        for (const int key : keys)
            QTest::keyClick(c.sheet->searchField(), Qt::Key(key));
        QCOMPARE(QApplication::focusWidget(), c.sheet->searchField());
        QTest::keyClick(c.sheet->searchField(), Qt::Key_Return);
        QTRY_VERIFY(!c.sheet);
        QCOMPARE(c.filter, std::optional<QString>(taken));
    }

    // Nothing typed, nothing highlighted: Return takes nothing and the
    // picker waits. From the list (reached with Tab), the arrows and Return
    // work alike, and a letter goes on filtering in the field.
    void keyboardInTheList()
    {
        Caller c(QSize(900, 700));
        QTest::keyClick(c.sheet->searchField(), Qt::Key_Return);
        QVERIFY(c.sheet && c.sheet->isVisible());
        QCOMPARE(c.answers, 0);

        c.sheet->listView()->setFocus(Qt::TabFocusReason);
        // All three letters are sent to the list, even once the first has moved the focus, so each
        // of them has to be passed on to the field.
        QTest::keyClicks(c.sheet->listView(), "pin");
        QCOMPARE(QApplication::focusWidget(), c.sheet->searchField());
        QCOMPARE(c.sheet->searchField()->text(), QStringLiteral("pin"));
        QCOMPARE(c.sheet->shownLabels(), QStringList{"Pin noir"});
        c.sheet->listView()->setFocus(Qt::TabFocusReason);
        // Pin noir is already highlighted as the best match, so Return needs no arrow key before
        // it.
        QTest::keyClick(c.sheet->listView(), Qt::Key_Return);
        QTRY_VERIFY(!c.sheet);
        QCOMPARE(c.filter, std::optional<QString>("Pin noir"));
    }

    // The label typed whole comes first, then those that begin with the
    // text, then those that hold it elsewhere (the second line included),
    // each group in the given order.
    void bestMatchesFirst_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("shown");
        // Ligature is fifth in the given list but equals the text, so it leads; Déligature is
        // first there but only holds the text inside, so it ends up last.
        QTest::newRow("exact, then the rest") << "ligature" << QStringList{"Ligature", "Ligaturé court", "Déligature"};
        QTest::newRow("accents and case ignored")
            << "LIGATURE" << QStringList{"Ligature", "Ligaturé court", "Déligature"};
        // No label equals "lig". Two begin with it, and they keep their given order.
        QTest::newRow("beginning before inside") << "lig" << QStringList{"Ligaturé court", "Ligature", "Déligature"};
        QTest::newRow("second line last") << "taille" << QStringList{"Taille", "Taille de structure", "Pincement"};
        QTest::newRow("blanks: the given order")
            << "  "
            << QStringList{"Déligature", "Ligaturé court", "Taille de structure", "Pincement", "Ligature", "Taille"};
    }
    void bestMatchesFirst()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, shown);
        const QList<Species> types{
            {"Déligature", ""}, {"Ligaturé court", ""}, {"Taille de structure", ""}, {"Pincement", "après la taille"},
            {"Ligature", ""},   {"Taille", ""}};
        Caller c(QSize(800, 700), types);
        c.type(typed);
        QCOMPARE(c.sheet->shownLabels(), shown);
    }

    // Enter in the search field takes the first entry listed: typing a type
    // whole and pressing Enter records that type.
    void enterTakesTheBestMatch()
    {
        // Déligature comes first and holds "ligature" too, so an answer taken in the given order
        // would be the wrong one.
        const QList<Species> types{{"Déligature", ""}, {"Ligature", ""}};
        Caller c(QSize(800, 700), types);
        c.type("ligature");
        QTest::keyClick(c.sheet->searchField(), Qt::Key_Return);
        QTRY_VERIFY(!c.sheet);
        QCOMPARE(c.answers, 1);
        QCOMPARE(c.filter, std::optional<QString>("Ligature"));

        // With nothing typed, Enter takes nothing.
        Caller empty(QSize(800, 700), types);
        QTest::keyClick(empty.sheet->searchField(), Qt::Key_Return);
        QVERIFY(empty.sheet && empty.sheet->isVisible());
        QCOMPARE(empty.answers, 0);
    }

    void everyWayOutAnswersNone_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("all entry") << "all";
        QTest::newRow("close button") << "close";
        QTest::newRow("escape") << "escape";
        QTest::newRow("click outside") << "outside";
        QTest::newRow("drag the sheet down") << "drag";
    }
    void everyWayOutAnswersNone()
    {
        QFETCH(QString, way);
        // Only the bottom sheet is dragged, so that way needs a narrow window; the others run on a
        // dialog, which leaves room around the panel to click.
        Caller c(way == "drag" ? QSize(500, 800) : QSize(900, 700));
        // Leaves Pin noir highlighted, so a way out that took the highlighted entry would show in
        // the filter.
        c.type("pin");
        if (way == "all") {
            QTest::mouseClick(c.sheet->findChild<QPushButton *>("pickerAllOption"), Qt::LeftButton);
        } else if (way == "close") {
            QTest::mouseClick(c.sheet->findChild<QToolButton *>("pickerCloseButton"), Qt::LeftButton);
        } else if (way == "escape") {
            QTest::keyClick(c.sheet->searchField(), Qt::Key_Escape);
        } else if (way == "outside") {
            // The panel is 480 × 525 with its corner at (210, 87), so this point lies outside it.
            QTest::mouseClick(c.sheet, Qt::LeftButton, {}, QPoint(5, 5));
        } else {
            // The panel starts at (0, 160), so the grip is (250, 170), ten pixels under its top
            // edge; the drag ends at y = 370.
            const QPoint grip = c.sheet->panelGeometry().topLeft() + QPoint(250, 10);
            QTest::mousePress(c.sheet, Qt::LeftButton, {}, grip);
            // Built by hand so that the move carries the left button as held down, which makes it
            // a drag.
            QMouseEvent move(QEvent::MouseMove, grip + QPoint(0, 200), c.sheet->mapToGlobal(grip + QPoint(0, 200)),
                             Qt::LeftButton, Qt::LeftButton, {});
            QApplication::sendEvent(c.sheet, &move);
            QTest::mouseRelease(c.sheet, Qt::LeftButton, {}, grip + QPoint(0, 200));
        }
        QTRY_VERIFY(!c.sheet);
        QCOMPARE(c.answers, 1);
        QCOMPARE(c.filter, std::nullopt);
    }

    void clickInsideThePanelKeepsItOpen()
    {
        Caller c(QSize(500, 800));
        const QPoint grip = c.sheet->panelGeometry().topLeft() + QPoint(250, 10);
        // A short drag springs back.
        QTest::mousePress(c.sheet, Qt::LeftButton, {}, grip);
        // Let go 20 pixels lower, against 200 in the drag that closes the sheet. The panel's top
        // has to be at 160 again afterwards.
        QTest::mouseRelease(c.sheet, Qt::LeftButton, {}, grip + QPoint(0, 20));
        QTest::mouseClick(c.sheet->findChild<QWidget *>("pickerTitle"), Qt::LeftButton);
        QTest::qWait(0); // a sheet closed by the click would be gone now
        QVERIFY(c.sheet && c.sheet->isVisible());
        QCOMPARE(c.answers, 0);
        QCOMPARE(c.sheet->panelGeometry(), QRect(0, 160, 500, 640));
    }

    void sameLabelsBothMarked()
    {
        const QList<Species> items{{"Pin", "a"}, {"Orme", ""}, {"Pin", "b"}};
        // These options leave out showAllOption, so the sheet has no "all" button.
        Caller c(QSize(800, 700), items, {.selected = Species{"Pin", "b"}});
        QCOMPARE(c.sheet->findChild<QPushButton *>("pickerAllOption"), nullptr);
        // Marking goes by label: the selected entry is the "Pin" with "b", yet the one with "a" is
        // marked as well.
        QVERIFY(c.sheet->isMarked(0));
        QVERIFY(!c.sheet->isMarked(1));
        QVERIFY(c.sheet->isMarked(2));
        // The caller's list order is kept and the answer is the caller's item.
        c.clickRow(2);
        QTRY_VERIFY(!c.sheet);
        QCOMPARE(c.filter, std::optional<QString>("Pin"));
    }

    void emptyListStillOffersAll()
    {
        Caller c(QSize(800, 700), {});
        QVERIFY(c.sheet->findChild<QWidget *>("pickerEmptyLabel")->isVisible());
        // The notice takes the place of the list when there is nothing to show, even with no text
        // typed.
        QVERIFY(!c.sheet->listView()->isVisible());
        QTest::mouseClick(c.sheet->findChild<QPushButton *>("pickerAllOption"), Qt::LeftButton);
        QTRY_VERIFY(!c.sheet);
        QCOMPARE(c.filter, std::nullopt);
    }

    void fiveThousandEntries()
    {
        QList<Species> many;
        // Every seventh entry has "Érable" and its number as second line, and no label holds that
        // word. All matches therefore rank alike and stay in numeric order.
        for (int i = 0; i < 5000; ++i)
            many.append(
                {QStringLiteral("Arbre n°%1").arg(i), i % 7 == 0 ? QStringLiteral("Érable %1").arg(i) : QString()});
        Caller c(QSize(1280, 800), many);
        QCOMPARE(c.sheet->shownCount(), 5000);
        c.type("erable 49");
        // 49, 490–499 and 4900–4999 whose number is a multiple of 7.
        QStringList expected;
        // The number has to begin with 49: 749 is a multiple of 7, but "Érable 749" does not hold
        // "erable 49". That leaves 1 + 2 + 15 = 18 entries.
        for (int i = 0; i < 5000; ++i)
            if (i % 7 == 0 && QString::number(i).startsWith("49"))
                expected << QStringLiteral("Arbre n°%1").arg(i);
        QCOMPARE(c.sheet->shownLabels(), expected);
    }

    void noAnswerOnceTheCallerIsGone()
    {
        int answers = 0;
        QWidget window;
        window.resize(800, 600);
        window.show();
        auto *page = new QWidget(&window);
        // Also covers a plain QString as item type and a picker given no function for the second
        // line.
        QPointer<SearchPickerSheet> sheet = SearchPickerSheet::show<QString>(
            page, {"a", "b"}, [](const QString &s) { return s; }, {}, "Titre",
            [&answers](const std::optional<QString> &) { ++answers; });
        // The page that asked goes away while its window stays. The sheet is used on the next
        // line, so it has to survive the page's deletion.
        delete page;
        sheet->reject();
        QTRY_VERIFY(!sheet);
        QCOMPARE(answers, 0);
    }
};

} // namespace ormelune

QTEST_MAIN(ormelune::TestSearchPickerSheet)
#include "test_search_picker_sheet.moc"
