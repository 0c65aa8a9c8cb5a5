/*
 * Drives a set of small widgets with simulated clicks, keys and resizes, then compares the
 * signals, positions and texts that result. Each test builds its own widgets, so the class holds
 * no state between tests. Scenarios that repeat with other inputs take them from tables of rows.
 * Where a result comes through the event loop, the test processes events or polls before
 * comparing. The scroll fix-up, image provider and clock are reached through static calls, so the
 * tests that need them set them up first.
 */
#include "models/travail.h"
#include "platform/clock.h"
#include "services/photos/app_image_provider.h"
#include "support/image_fixtures.h"
#include "support/legibility.h"
#include "support/test_env.h"
#include "widgets/filter_chip_button.h"
#include "widgets/floating_button_stack.h"
#include "widgets/flow_layout.h"
#include "widgets/grid_column_dialog.h"
#include "widgets/image_box.h"
#include "widgets/line_icons.h"
#include "widgets/overlay_dialog.h"
#include "widgets/pill_badge.h"
#include "widgets/scroll_settle.h"
#include "widgets/search_bar_field.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

namespace ormelune {

// Qt Test runs each private slot as a test. A slot ending in _data fills the table for the slot of
// the same name, which then runs once per row.
class TestListControls : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void chipTapsAndClears()
    {
        QWidget window;
        auto *chip = new FilterChipButton(&window);
        chip->setLabel(QStringLiteral("Tous les types"));
        chip->resize(220, 36);
        window.show();
        QSignalSpy taps(chip, &QAbstractButton::clicked);
        QSignalSpy clears(chip, &FilterChipButton::clearRequested);

        QVERIFY(!chip->clearButton()->isVisible());
        // The chip is 36 px high, so y = 18 is its middle; x = 20 keeps the click near the left
        // end, away from the right.
        QTest::mouseClick(chip, Qt::LeftButton, {}, QPoint(20, 18));
        QCOMPARE(taps.size(), 1);

        chip->setActive(true);
        chip->setLabel(QStringLiteral("Rempotage"));
        QVERIFY(chip->clearButton()->isVisible());
        // The cross must lie inside the chip, since a child widget is clipped to its parent.
        QVERIFY(chip->clearButton()->geometry().right() < chip->width());
        QTest::mouseClick(chip->clearButton(), Qt::LeftButton);
        QCOMPARE(clears.size(), 1);
        QCOMPARE(taps.size(), 1); // the cross does not open the picker
    }

    void searchBarReportsEditsAndClear()
    {
        SearchBarField field(QStringLiteral("Rechercher un bonsaï"));
        field.show();
        // Both signals write to one list, so their relative order can be compared, which two
        // separate spies would not show.
        QStringList events;
        connect(&field, &SearchBarField::changed, &field, [&](const QString &t) { events << "changed:" + t; });
        connect(&field, &SearchBarField::cleared, &field, [&] { events << "cleared"; });

        QVERIFY(!field.lineEdit()->hasFocus());
        QCOMPARE(field.lineEdit()->placeholderText(), QStringLiteral("Rechercher un bonsaï"));
        QTest::keyClicks(field.lineEdit(), "pin");
        // One report per keystroke, each with the whole text so far and not just the letter typed.
        QCOMPARE(events, (QStringList{"changed:p", "changed:pi", "changed:pin"}));
        QVERIFY(field.clearButton() && field.clearButton()->isVisible());

        events.clear();
        QTest::mouseClick(field.clearButton(), Qt::LeftButton);
        // The cross empties the field first, which reports the empty text, and only then announces
        // the clearing.
        QCOMPARE(events, (QStringList{"changed:", "cleared"}));
        QCOMPARE(field.text(), QString());
        QVERIFY(!field.clearButton()->isVisible());

        // Text restored by the screen shows the cross and searches nothing.
        events.clear();
        field.setText(QStringLiteral("orme"));
        QVERIFY(field.clearButton()->isVisible());
        QVERIFY(events.isEmpty());
    }

    void gridColumnDialog_data()
    {
        QTest::addColumn<QString>("button"); // empty = click outside
        QTest::addColumn<int>("expected");   // 0 = none
        QTest::newRow("2") << "gridColumns2" << 2;
        QTest::newRow("4") << "gridColumns4" << 4;
        QTest::newRow("6") << "gridColumns6" << 6;
        QTest::newRow("outside") << "" << 0;
    }
    void gridColumnDialog()
    {
        QFETCH(QString, button);
        QFETCH(int, expected);
        QWidget window;
        window.resize(600, 800);
        window.show();
        // The count is kept beside the value: answer starts out empty, so for the "outside" row
        // only the count proves that the callback ran, and it also catches a second call.
        int answers = 0;
        std::optional<int> answer;
        QPointer<OverlayDialog> dialog = showGridColumnDialog(&window, [&](std::optional<int> n) {
            ++answers;
            answer = n;
        });
        QCOMPARE(dialog->findChild<QPushButton *>("gridColumns6")->text(),
                 QStringLiteral("6 par ligne (petites miniatures)"));
        // The row without a button clicks 4 px in from the dialog's top left corner, which must
        // land beside the entries and dismiss it.
        if (button.isEmpty())
            QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(4, 4));
        else
            QTest::mouseClick(dialog->findChild<QPushButton *>(button), Qt::LeftButton);
        // The QPointer turns null once the dialog is destroyed, which may happen only after the
        // event loop has run, hence the polling.
        QTRY_VERIFY(!dialog);
        QCOMPARE(answers, 1);
        QCOMPARE(answer, expected ? std::optional<int>(expected) : std::nullopt);
    }

    // By keys: the dialog opens on its first entry (never on its title, which
    // takes no keyboard), the arrows walk the entries and Return takes one.
    void gridColumnDialogByKeys()
    {
        QWidget window;
        window.resize(600, 800);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        std::optional<int> answer;
        QPointer<OverlayDialog> dialog = showGridColumnDialog(&window, [&](std::optional<int> n) { answer = n; });
        QTRY_VERIFY(QApplication::focusWidget());
        QCOMPARE(QApplication::focusWidget()->objectName(), QString("gridColumns2"));
        QVERIFY(dialog->findChild<QLabel *>("gridColumnTitle")->focusPolicy() == Qt::NoFocus);
        // The focus widget is looked up again for each key, because the arrow has moved it: Return
        // must go to the entry reached, not to the first one.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget()->objectName(), QString("gridColumns4"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_VERIFY(!dialog);
        QCOMPARE(answer, std::optional<int>(4));
    }

    void flowLayoutWraps_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("right");
        QTest::addColumn<QList<QPoint>>("positions");
        // Three 100 × 30 buttons, 8 px apart.
        QTest::newRow("one row") << 400 << false << QList<QPoint>{{0, 0}, {108, 0}, {216, 0}};
        // Two buttons take 100 + 8 + 100 = 208 px; a third would need 316, more than 250, so it
        // starts a row at y = 30 + 8 = 38.
        QTest::newRow("wraps") << 250 << false << QList<QPoint>{{0, 0}, {108, 0}, {0, 38}};
        // Each row is pushed right on its own: the full one leaves 250 - 208 = 42 px before it,
        // the last one 250 - 100 = 150.
        QTest::newRow("aligned to the end") << 250 << true << QList<QPoint>{{42, 0}, {150, 0}, {150, 38}};
        // An item wider than the row still gets a row to itself, at x = 0, and leaves no empty row
        // above the first.
        QTest::newRow("narrower than one") << 60 << false << QList<QPoint>{{0, 0}, {0, 38}, {0, 76}};
    }
    void flowLayoutWraps()
    {
        QFETCH(int, width);
        QFETCH(bool, right);
        QFETCH(QList<QPoint>, positions);
        QWidget host;
        auto *flow = new FlowLayout(&host, 8, 8);
        if (right)
            flow->setAlignment(Qt::AlignRight);
        QList<QWidget *> items;
        for (int i = 0; i < 3; ++i) {
            auto *b = new QWidget(&host);
            b->setFixedSize(100, 30);
            flow->addWidget(b);
            items << b;
        }
        // The host is never shown, so the layout is run by hand. Asking for the height first and
        // then placing the items checks that both calculations wrap alike.
        const int height = flow->heightForWidth(width);
        flow->setGeometry(QRect(0, 0, width, height));
        for (int i = 0; i < 3; ++i)
            QCOMPARE(items[i]->pos(), positions[i]);
        QCOMPARE(height, positions.last().y() + 30);
    }

    // Side by side in the corner, in a strip the host's layout leaves free:
    // the host's content ends above them, and gets the room back when no
    // button is shown.
    void floatingButtonsKeepAStripOfTheirOwn()
    {
        QWidget host;
        host.resize(800, 600);
        auto *content = new QWidget(&host);
        auto *layout = new QVBoxLayout(&host);
        // A bottom margin other than 0 shows that the stack adds its strip to the host's own
        // margin and later gives that margin back intact.
        layout->setContentsMargins(0, 0, 0, 4);
        layout->addWidget(content);
        auto *fabs = new FloatingButtonStack(&host);
        QPushButton *left =
            fabs->addButton(LineIcons::calendar(Qt::white), "Planifier une intervention future", QColor("#FB8C00"));
        QPushButton *right = fabs->addButton(LineIcons::plus(Qt::white), "Ajouter", QColor("#4CAF50"), "Ajouter");
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        for (const QSize size : {QSize(800, 600), QSize(360, 500)}) {
            host.resize(size);
            QCoreApplication::processEvents();
            // A button's position is relative to its parent, so both corners are mapped to the
            // host before they are compared with its size.
            const QRect rightRect(right->mapTo(&host, QPoint(0, 0)), right->size());
            const QRect leftRect(left->mapTo(&host, QPoint(0, 0)), left->size());
            // QRect::right() and bottom() name the last pixel inside the rectangle, hence the
            // extra 1.
            QCOMPARE(rightRect.right(), size.width() - 1 - FloatingButtonStack::kMargin);
            QCOMPARE(rightRect.bottom(), size.height() - 1 - FloatingButtonStack::kMargin);
            QCOMPARE(leftRect.bottom(), rightRect.bottom());
            QVERIFY(leftRect.right() < rightRect.left());
            QVERIFY(content->geometry().bottom() < leftRect.top() - FloatingButtonStack::kMargin);
        }
        QCOMPARE(left->size(), QSize(56, 56));
        QCOMPARE(right->height(), 48);
        // The strip is as high as the tallest button shown, 56 here and not 48, with a margin
        // above and below.
        QCOMPARE(fabs->reservedHeight(), 56 + 2 * FloatingButtonStack::kMargin);
        QCOMPARE(layout->contentsMargins().bottom(), 4 + fabs->reservedHeight());

        left->hide();
        right->hide();
        QCoreApplication::processEvents();
        QCOMPARE(fabs->reservedHeight(), 0);
        QCOMPARE(layout->contentsMargins().bottom(), 4);
        // The host kept the last size of the loop, 500 px high, so the content should end at 500 -
        // 1 - 4 = 495.
        QTRY_COMPARE(content->geometry().bottom(), host.height() - 1 - 4);
        right->show();
        QCoreApplication::processEvents();
        // With only the 48 px button back, the strip is measured from what is shown, not from the
        // tallest button ever added.
        QCOMPARE(layout->contentsMargins().bottom(), 4 + 48 + 2 * FloatingButtonStack::kMargin);
    }

    // A content whose wrapped height at the narrower width (the scroll bar
    // shown) is a pixel too tall only while it is laid out wide, as some
    // wrapping layouts are: Qt would resize it back and forth until the
    // stack runs out; its area keeps its vertical bar instead.
    void wrappingContentSettles()
    {
        ScrollSettle::install();
        struct Wrapping : QWidget
        {
            Wrapping()
            {
                QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
                // For a widget without a layout, QScrollArea looks at this flag in the size policy
                // before it asks for heightForWidth.
                policy.setHeightForWidth(true);
                setSizePolicy(policy);
            }
            bool hasHeightForWidth() const override { return true; }
            // The answer depends on the current width as well as on the one asked about. While 300
            // wide, a narrower width gives 201, too tall for a 200 px view, so the bar appears;
            // once narrowed it gives 200, which fits, so the bar would go and the cycle would
            // start again.
            int heightForWidth(int w) const override { return w < 300 && width() >= 300 ? 201 : 200; }
            QSize sizeHint() const override { return {300, 200}; }
        };
        QScrollArea area;
        // Without a frame or a horizontal bar the view is exactly the size given to resize(), so
        // 200 and 201 fall on either side of its height.
        area.setFrameShape(QFrame::NoFrame);
        area.setWidgetResizable(true);
        area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area.setWidget(new Wrapping);
        // At 150 px the content cannot fit, so the bar is surely shown before the resize to 200
        // reaches the height where it could flip.
        area.resize(300, 150);
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        QTRY_VERIFY(area.verticalScrollBar()->isVisible());
        area.resize(300, 200);
        QCoreApplication::processEvents();
        QCOMPARE(area.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QVERIFY(area.verticalScrollBar()->isVisible());
    }

    void imageBoxLetterBoxes()
    {
        TestEnv env;
        // The provider is shared by the whole process, so it is emptied before the test's own
        // files are loaded.
        AppImageProvider::instance().clear();
        const QString wide =
            ImageFixtures::write(env.home() + "/wide.jpg", ImageFixtures::jpeg(ImageFixtures::marked(400, 300)));
        const QString junk = TestEnv::writeFile(env.home() + "/junk.jpg", "not a picture");

        QWidget window;
        window.resize(300, 300);
        auto *box = new ImageBox(&window);
        box->setGeometry(0, 0, 200, 200);
        window.show();
        QVERIFY(box->showsPlaceholder()); // no path yet

        box->setPath(wide);
        QTRY_VERIFY(!box->shownImage().isNull());
        // 400 × 300 fitted into 200 × 200 is halved to 200 × 150; the 50 px left over are split
        // into 25 above and 25 below.
        QCOMPARE(box->pictureRect(), QRect(0, 25, 200, 150));
        QVERIFY(box->shownImage().width() <= 400);

        box->setPath(junk);
        QTRY_VERIFY(box->showsPlaceholder());
        box->setPath(env.home() + "/missing.jpg");
        QTRY_VERIFY(box->showsPlaceholder());
    }

    void workStatusBadge_data()
    {
        QTest::addColumn<int>("done");
        QTest::addColumn<QDate>("planned");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QColor>("ground");
        // Done wins over the date: 1 March is already past on the test's day, 15 March, yet the
        // badge is not late.
        QTest::newRow("done") << 1 << QDate(2026, 3, 1) << "Réalisé" << PillBadge::kDoneGreen;
        QTest::newRow("late") << 0 << QDate(2026, 3, 14) << "En retard" << PillBadge::kLateRed;
        QTest::newRow("today") << 0 << QDate(2026, 3, 15) << "Planifié" << PillBadge::kPlannedBlue;
    }
    void workStatusBadge()
    {
        QFETCH(int, done);
        QFETCH(QDate, planned);
        QFETCH(QString, text);
        QFETCH(QColor, ground);
        // The clock is pinned to 15 March at 10:00 before the badge is made, so that "late" and
        // "today" do not depend on the day of the run. Each work is planned at 23:00 of its date,
        // so the "today" row is still ahead.
        Clock::setNow(QDateTime(QDate(2026, 3, 15), QTime(10, 0)));
        const Travail t("b-1", QStringLiteral("t-1"), std::nullopt, done,
                        QDateTime(planned, QTime(23, 0)).toMSecsSinceEpoch());
        std::unique_ptr<PillBadge> badge(PillBadge::forWorkStatus(t));
        QCOMPARE(badge->text(), text);
        QCOMPARE(badge->ground(), ground);
        // No layout sizes this badge, so it takes its own preferred size before its text is
        // painted and measured.
        badge->resize(badge->sizeHint());
        const double ratio = Legibility::paintedTextContrast(badge.get());
        QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("« %1 » %2:1").arg(text).arg(ratio)));
        Clock::reset();
    }
};

} // namespace ormelune

// Generates main() with a QApplication, which widgets need. The moc file is included below because
// the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(ormelune::TestListControls)
#include "test_list_controls.moc"
