/*
 * Checks on pixels that keyboard focus puts a visible mark around each kind of control without
 * painting over its content. The test grabs a form before and after tabbing to the control, finds
 * from the style where the content lies, and collects the pixels drawn there. It then looks for
 * changes on or beside those pixels, for new pixels of the ring's colour on four sides, and for
 * arrows still standing alone in their boxes. Pictures are compared position by position, so the
 * window must keep its size and layout between the two grabs.
 */
#include "support/screenshots.h"
#include "widgets/app_theme.h"
#include "widgets/focus_ring.h"
#include "widgets/toggle_switch.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainterPath>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOption>
#include <QTabBar>
#include <QTimeEdit>
#include <QVBoxLayout>
#include <QtTest>

namespace ormelune {

namespace {

// A form on a white card as the screens build them, one control of each
// kind that takes the keyboard; the tab bar keeps its olive band.
struct Form
{
    // Has to be declared before card and start, whose initialisers use it. It also owns them as
    // child widgets, which is why the raw pointers are never deleted here.
    QWidget window;
    QFrame *card = new QFrame(&window);
    QLineEdit *start = new QLineEdit(card);

    Form()
    {
        // Style sheets match object names and properties when a widget is polished, so both are
        // set before the window is shown.
        window.setObjectName(QStringLiteral("pageBody"));
        card->setProperty("card", true);
        start->setObjectName(QStringLiteral("start"));

        auto *link = new QLabel(QStringLiteral("<a href=\"https://example.org\" style=\"color:%1; "
                                               "text-decoration: underline;\">Le site de l’atelier</a>")
                                    .arg(AppTheme::hex(AppTheme::secondary)),
                                card);
        link->setObjectName(QStringLiteral("link"));
        link->setTextFormat(Qt::RichText);
        link->setAlignment(Qt::AlignCenter);
        // The keyboard flag is what makes a label with a link a stop for Tab; with the mouse flag
        // alone the focus would pass it by.
        link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
        link->setOpenExternalLinks(false);

        auto *check = new QCheckBox(QStringLiteral("Ne plus afficher ce message"), card);
        check->setObjectName(QStringLiteral("check"));
        auto *radio = new QRadioButton(QStringLiteral("Par espèce"), card);
        radio->setObjectName(QStringLiteral("radio"));
        auto *combo = new QComboBox(card);
        combo->setObjectName(QStringLiteral("combo"));
        combo->addItems({QStringLiteral("Rempotage"), QStringLiteral("Taille")});
        auto *time = new QTimeEdit(QTime(9, 0), card);
        time->setObjectName(QStringLiteral("time"));
        time->setDisplayFormat(QStringLiteral("HH:mm"));
        auto *button = new QPushButton(QStringLiteral("Enregistrer"), card);
        button->setObjectName(QStringLiteral("button"));
        auto *toggle = new ToggleSwitch(QStringLiteral("Marquer comme réalisée"), card);
        toggle->setObjectName(QStringLiteral("switch"));

        auto *tabs = new QTabBar(&window);
        tabs->setObjectName(QStringLiteral("tabs"));
        tabs->addTab(QStringLiteral("Interventions"));
        tabs->addTab(QStringLiteral("Style"));
        tabs->addTab(QStringLiteral("Pages"));
        // The middle tab is the current one, so the mark around it is judged with a neighbour on
        // each side.
        tabs->setCurrentIndex(1);
        tabs->setExpanding(false);

        auto *form = new QVBoxLayout(card);
        form->setContentsMargins(16, 16, 16, 16);
        form->setSpacing(12);
        form->addWidget(start);
        form->addWidget(link);
        form->addWidget(check, 0, Qt::AlignLeft);
        form->addWidget(radio, 0, Qt::AlignLeft);
        form->addWidget(combo, 0, Qt::AlignLeft);
        form->addWidget(time, 0, Qt::AlignLeft);
        form->addWidget(button, 0, Qt::AlignLeft);
        form->addWidget(toggle);

        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(12, 12, 12, 12);
        layout->setSpacing(12);
        layout->addWidget(card);
        layout->addWidget(tabs);
        layout->addStretch(1);
        window.resize(480, 580);
        window.show();
        // Without an active window the Tab keys would move no focus. A check macro would just
        // return from the constructor and let the test carry on with a half-ready form, so the run
        // is stopped instead.
        if (!QTest::qWaitForWindowActive(&window))
            qFatal("window not active");
        // Gives Tab a known starting point, and makes sure that none of the controls under test
        // has the focus in the first picture.
        start->setFocus(Qt::OtherFocusReason);
    }

    // Tab from the first field until `name` holds the focus.
    QWidget *tabTo(const QString &name)
    {
        // The focus is looked at before each press, so 12 turns leave 11 presses that count. The
        // tab bar, last in line, needs nine: one for each of the eight controls after the first
        // field, and one more because the time field uses a Tab to go from hours to minutes.
        for (int i = 0; i < 12; ++i) {
            QWidget *focused = QApplication::focusWidget();
            if (focused && focused->objectName() == name)
                return focused;
            QTest::keyClick(focused, Qt::Key_Tab);
        }
        // The name was not reached; the caller compares the result with the control, so this fails
        // the test.
        return nullptr;
    }
    QImage grab()
    {
        // Lets pending focus changes and repaints finish first, or the picture could still show
        // the state before the last key.
        QCoreApplication::processEvents();
        // RGB32 has a fixed alpha, so two pixel values differ just when their colours do. Widget
        // positions are later used directly as pixel positions, which holds at a device pixel
        // ratio of 1.
        return window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
};

// Where the control draws what the ring must leave as it is, in the
// window: the words of the link, the whole check box or radio button (box
// and words), the current tab with its underline, the button's words, and
// the boxes of a field's arrows, inside its outline (the outline is the
// field's focus mark).
struct Kept
{
    // In window coordinates, like the other two members, so it can be applied directly to a
    // grabbed picture.
    QRect area;
    // A second limit within area: a pixel counts when its centre lies in this path. For fields it
    // follows the rounded corners, which a rectangle could not leave out.
    QPainterPath inside;
    // Filled for drop-down lists and spin fields; for other controls it stays empty and the arrow
    // check has nothing to do.
    QList<QRect> arrows;
};

// Works in the control's own coordinates, as the style does, and shifts the results by the
// control's offset in the window. The style is asked for the positions, so they follow the theme
// instead of being written down here.
Kept keptOf(QWidget *control, QWidget *window)
{
    const QPoint offset = control->mapTo(window, QPoint());
    Kept kept;
    // The link, the check box, the radio button and the switch match none of the branches below
    // and keep this whole rectangle.
    QRect area = control->rect();
    QList<QRect> arrows;
    if (auto *tabs = qobject_cast<QTabBar *>(control)) {
        area = tabs->tabRect(tabs->currentIndex());
    } else if (auto *combo = qobject_cast<QComboBox *>(control)) {
        QStyleOptionComboBox opt;
        opt.initFrom(combo);
        arrows << combo->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxArrow, combo);
    } else if (auto *spin = qobject_cast<QAbstractSpinBox *>(control)) {
        QStyleOptionSpinBox opt;
        opt.initFrom(spin);
        opt.subControls = QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown;
        opt.buttonSymbols = spin->buttonSymbols();
        // Off by default in a hand-filled option, though the style may use it to place the arrows;
        // the option has to describe the field as it is drawn.
        opt.frame = true;
        for (auto part : {QStyle::SC_SpinBoxUp, QStyle::SC_SpinBoxDown})
            arrows << spin->style()->subControlRect(QStyle::CC_SpinBox, &opt, part, spin);
    } else if (auto *button = qobject_cast<QPushButton *>(control)) {
        QStyleOptionButton opt;
        opt.initFrom(button);
        opt.text = button->text();
        area = button->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, button);
    }
    if (!arrows.isEmpty()) {
        // For a field the area becomes the union of its arrow boxes. Its text is left out, because
        // gaining the focus can select part of it and change pixels that have nothing to do with
        // the mark. Uniting with an empty rectangle gives the other one unchanged.
        area = QRect();
        for (const QRect &arrow : arrows) {
            area |= arrow;
            kept.arrows << arrow.translated(offset);
        }
        // The path is drawn in by 3 pixels on each side, so a 100×30 field gives one of 94×24. The
        // radius shrinks by the same 3, which keeps its corners parallel to the outline's.
        const int r = AppTheme::kFieldRadius - 3;
        kept.inside.addRoundedRect(QRectF(control->rect().adjusted(3, 3, -3, -3)).translated(offset), r, r);
    }
    kept.area = area.translated(offset);
    // No arrows were found, so the path is simply the area and limits nothing further.
    if (kept.inside.isEmpty())
        kept.inside.addRect(QRectF(kept.area));
    return kept;
}

// Takes the ground to be the colour covering the most pixels, which holds as long as the content
// fills less of the area than its background. On a tie, the colour met first in the hash wins, and
// hash order is not fixed.
QRgb mostCommon(const QImage &image, const QRect &area)
{
    QHash<QRgb, int> seen;
    // QRect's bottom() and right() are the last row and column inside the rectangle, hence <= in
    // the loops over areas.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ++seen[image.pixel(x, y)];
    QRgb best = 0;
    int most = -1;
    for (auto it = seen.cbegin(); it != seen.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            best = it.key();
        }
    return best;
}

// Compares channel by channel, not by total distance: with a tolerance of 8, a red of 100 matches
// 108 but not 109, however close the other two are.
bool near(QRgb a, QRgb b, int tolerance)
{
    return qAbs(qRed(a) - qRed(b)) <= tolerance && qAbs(qGreen(a) - qGreen(b)) <= tolerance
        && qAbs(qBlue(a) - qBlue(b)) <= tolerance;
}

// What the control draws in `kept`: every pixel unlike the ground there.
QList<QPoint> inkIn(const QImage &image, const Kept &kept)
{
    // Comparison with the ground is exact, so the soft edges of letters count as ink too. The half
    // pixel added below tests the pixel's centre against the path instead of its corner.
    const QRgb ground = mostCommon(image, kept.area);
    QList<QPoint> ink;
    for (int y = kept.area.top(); y <= kept.area.bottom(); ++y)
        for (int x = kept.area.left(); x <= kept.area.right(); ++x)
            if (kept.inside.contains(QPointF(x + 0.5, y + 0.5)) && image.pixel(x, y) != ground)
                ink << QPoint(x, y);
    return ink;
}

// Gives the smallest rectangle holding all the points, each counted as one full pixel. An empty
// list gives an empty rectangle of width and height 0.
QRect boundsOf(const QList<QPoint> &points)
{
    QRect out;
    for (const QPoint &p : points)
        out |= QRect(p, QSize(1, 1));
    return out;
}

// The first pixel the focus changed on or right beside what the control
// draws, or a null point.
QPoint touchedInk(const QImage &before, const QImage &after, const QList<QPoint> &ink)
{
    // Ink at the very edge of the picture has neighbours outside it, and these must not be read.
    const QRect bounds = before.rect();
    for (const QPoint &p : ink)
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const QPoint q = p + QPoint(dx, dy);
                if (bounds.contains(q) && before.pixel(q) != after.pixel(q))
                    return q;
            }
    return {};
}

// The ring is there when pixels of its colour, new with the focus, stand
// above, below, left and right of the middle of `around`.
QString ringSidesMissing(const QImage &before, const QImage &after, const QRect &around, const QColor &ring)
{
    // Looks up to 12 pixels beyond the control, cut to the picture so that no pixel outside is
    // read.
    const QRect search = around.adjusted(-12, -12, 12, 12).intersected(after.rect());
    const QPoint c = around.center();
    bool above = false, below = false, left = false, right = false;
    for (int y = search.top(); y <= search.bottom(); ++y)
        for (int x = search.left(); x <= search.right(); ++x) {
            const QRgb now = after.pixel(x, y);
            // Just pixels that took on the ring's colour count; those that had it already, such as
            // a link in a similar shade, prove nothing.
            if (!near(now, ring.rgb(), 8) || near(before.pixel(x, y), ring.rgb(), 8))
                continue;
            // A side begins a quarter of the size away from the middle, so a mark on the control's
            // own border counts too. For a 100×40 rectangle at (100, 100) the centre is (149,
            // 119): above means y < 109, left means x < 124. A corner pixel counts for two sides.
            above |= y < c.y() - around.height() / 4;
            below |= y > c.y() + around.height() / 4;
            left |= x < c.x() - around.width() / 4;
            right |= x > c.x() + around.width() / 4;
        }
    QStringList missing;
    if (!above)
        missing << QStringLiteral("above");
    if (!below)
        missing << QStringLiteral("below");
    if (!left)
        missing << QStringLiteral("left");
    if (!right)
        missing << QStringLiteral("right");
    return missing.join(QLatin1Char(' '));
}

// An arrow stands alone in its box: a small dark mark in the middle of the
// field's white, no line running along the box.
QString arrowFault(const QImage &image, const Kept &kept)
{
    for (const QRect &box : kept.arrows) {
        // Looks at one box at a time while keeping the field's path, so the outline is still left
        // out where a box reaches it. The ground colour is worked out again for each box.
        Kept one{box, kept.inside, {}};
        const QList<QPoint> ink = inkIn(image, one);
        const QRect drawn = boundsOf(ink);
        // A line running along the box would stretch the ink's bounds to nearly its full width or
        // height. A 20×12 box allows a mark of at most 10×6.
        if (drawn.width() > box.width() / 2 || drawn.height() > box.height() / 2)
            return QStringLiteral("lines across the arrow's box (%1×%2 in %3×%4)")
                .arg(drawn.width())
                .arg(drawn.height())
                .arg(box.width())
                .arg(box.height());
        // One pixel with a grey value under 160 is enough. With no ink at all, none_of is true, so
        // an empty box is reported here although it passed the size check above.
        if (std::none_of(ink.cbegin(), ink.cend(), [&](const QPoint &p) { return qGray(image.pixel(p)) < 160; }))
            return QStringLiteral("no arrow drawn");
    }
    return {};
}

} // namespace

class TestFocusRing : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Both act on the application, so they are put in place before the first form is built and
        // drawn.
        AppTheme::apply(*qApp);
        FocusRing::install(*qApp);
    }

    // Reached by Tab, each kind of control wears a mark all round it that
    // leaves its words, box, underline and arrows as they were.
    void ringLeavesWhatItMarksWhole_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QColor>("ring");
        const QColor ring = AppTheme::secondaryDark;
        // Fields are outlined by the style sheet.
        const QColor outline = AppTheme::primary;
        QTest::newRow("link") << "link" << ring;
        QTest::newRow("check box") << "check" << ring;
        QTest::newRow("radio button") << "radio" << ring;
        QTest::newRow("tab bar") << "tabs" << ring;
        QTest::newRow("drop-down list") << "combo" << outline;
        QTest::newRow("time field") << "time" << outline;
        QTest::newRow("button") << "button" << ring;
        QTest::newRow("switch row") << "switch" << ring;
    }
    void ringLeavesWhatItMarksWhole()
    {
        QFETCH(QString, name);
        QFETCH(QColor, ring);
        Form f;
        auto *control = f.window.findChild<QWidget *>(name);
        QVERIFY(control);
        // Content and ink are measured before the focus arrives and reused for the second picture,
        // so a mark painted over the control cannot pass for its content.
        const Kept kept = keptOf(control, &f.window);
        const QImage before = f.grab();
        const QList<QPoint> ink = inkIn(before, kept);
        QVERIFY2(!ink.isEmpty(), "the control draws something");

        QCOMPARE(f.tabTo(name), control);
        const QImage after = f.grab();

        const QPoint touched = touchedInk(before, after, ink);
        QVERIFY2(
            touched.isNull(),
            qPrintable(QStringLiteral("the focus drew over the control at %1,%2").arg(touched.x()).arg(touched.y())));
        // Around the link's words, the current tab, the whole control.
        QRect around(control->mapTo(&f.window, QPoint()), control->size());
        // The label is as wide as the card and its words are centred, so the words' bounds are
        // used; sides counted from the whole label would lie far from a mark that follows the
        // text.
        if (qobject_cast<QLabel *>(control))
            around = boundsOf(ink);
        else if (qobject_cast<QTabBar *>(control))
            around = kept.area;
        const QString missing = ringSidesMissing(before, after, around, ring);
        QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("no ring ") + missing));
        // The first picture tells whether the theme draws the arrows properly, the second whether
        // the focus disturbed them. For controls without arrows both return an empty text.
        QCOMPARE(arrowFault(before, kept), QString());
        QCOMPARE(arrowFault(after, kept), QString());
    }

    // Not a check: with ORMELUNE_SCREENSHOTS=<folder>, saves the form with
    // the keyboard on each kind of control.
    void screenshots()
    {
        if (!screenshotsWanted())
            QSKIP("ORMELUNE_SCREENSHOTS not set");
        // A new form for each name puts the focus back on the first field, from which tabTo counts
        // its steps.
        for (const char *name : {"link", "check", "radio", "tabs", "combo", "time", "button"}) {
            Form f;
            QVERIFY(f.tabTo(QString::fromLatin1(name)));
            saveScreenshotAtWidths(&f.window, QStringLiteral("focus_ring_form_%1").arg(QLatin1String(name)));
        }
    }
};

} // namespace ormelune

QTEST_MAIN(ormelune::TestFocusRing)
#include "test_focus_ring.moc"
