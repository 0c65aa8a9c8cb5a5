/*
 * Sends wheel notches to controls in a scrolling form and checks who takes them: the page while
 * the control has no focus, the control once it has. The guard is installed on the application
 * once, before the first test, and each test then builds its own LongForm, whose constructor
 * leaves the focus in the note. wheelDown() delivers a notch and values() sums up the four
 * controls for comparison.
 */
#include "widgets/wheel_guard.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QTabBar>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtTest>

namespace ormelune {

namespace {

// A long form in a scrolling page, a value-holding control of each kind in
// its first screenful.
struct LongForm
{
    QScrollArea area;
    // Declared ahead of the controls because their initializers use it as parent. setWidget()
    // later hands it to the scroll area, which deletes it and the controls with it.
    QWidget *content = new QWidget;
    QLineEdit *note = new QLineEdit(content);
    QComboBox *combo = new QComboBox(content);
    QSpinBox *spin = new QSpinBox(content);
    QSlider *slider = new QSlider(Qt::Horizontal, content);
    QTabBar *tabs = new QTabBar(content);

    LongForm()
    {
        // The starting values leave each control room to move on a notch downwards, so an
        // unchanged value means that the wheel was held back and not that the control was at its
        // end.
        combo->addItems({"1 jour avant", "2 jours avant", "1 semaine avant"});
        spin->setRange(0, 100);
        spin->setValue(10);
        slider->setRange(0, 100);
        slider->setValue(50);
        for (const char *month : {"Janv.", "Févr.", "Mars", "Avr."})
            tabs->addTab(QString::fromUtf8(month));
        tabs->setCurrentIndex(1);
        auto *layout = new QVBoxLayout(content);
        layout->addWidget(note);
        layout->addWidget(combo);
        layout->addWidget(spin);
        layout->addWidget(slider);
        layout->addWidget(tabs);
        // Far more than the window's 300 pixels, so the page has something to scroll.
        layout->addSpacing(3000);
        area.setWidget(content);
        area.setWidgetResizable(true);
        area.resize(400, 300);
        // A widget has the focus only in an active window, so the form must be shown and active
        // before the note is focused.
        area.show();
        if (!QTest::qWaitForWindowActive(&area))
            qFatal("window not active");
        // The user is typing in the note above the controls.
        note->setFocus(Qt::MouseFocusReason);
    }
    // One notch of the wheel towards the user over `w`, as the system sends it.
    static void wheelDown(QWidget *w)
    {
        // The wheel is placed at the middle of the control; −120 is one notch of 15 degrees,
        // counted in eighths of a degree.
        const QPointF at(w->width() / 2.0, w->height() / 2.0);
        QWheelEvent wheel(at, w->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(w, &wheel);
    }
    // One string for all four, so a single comparison also catches a change in a control that was
    // not aimed at. It starts as "0 10 50 1".
    QString values() const
    {
        return QStringLiteral("%1 %2 %3 %4")
            .arg(combo->currentIndex())
            .arg(spin->value())
            .arg(slider->value())
            .arg(tabs->currentIndex());
    }
};

} // namespace

class TestWheelGuard : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { WheelGuard::install(*qApp); }

    void wheelOverAnUnfocusedControlScrollsThePage_data()
    {
        QTest::addColumn<QString>("control");
        QTest::newRow("combo box") << "combo";
        QTest::newRow("spin box") << "spin";
        QTest::newRow("slider") << "slider";
        QTest::newRow("tab bar") << "tabs";
    }
    void wheelOverAnUnfocusedControlScrollsThePage()
    {
        QFETCH(QString, control);
        LongForm f;
        // The casts give the branches of the conditional one common type.
        QWidget *target = control == "combo" ? static_cast<QWidget *>(f.combo)
            : control == "spin"              ? static_cast<QWidget *>(f.spin)
            : control == "slider"            ? static_cast<QWidget *>(f.slider)
                                             : static_cast<QWidget *>(f.tabs);
        const QString before = f.values();
        QCOMPARE(f.area.verticalScrollBar()->value(), 0);

        LongForm::wheelDown(target);
        QCOMPARE(f.values(), before);
        QVERIFY(f.area.verticalScrollBar()->value() > 0);
        // The wheel gave it no focus either.
        QVERIFY(!target->hasFocus());

        // Once the user works in it, the wheel is the control's own.
        target->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(target->hasFocus());
        // The first notch has already moved the page, so the second is measured from here and not
        // from 0.
        const int scrolled = f.area.verticalScrollBar()->value();
        LongForm::wheelDown(target);
        QVERIFY(f.values() != before);
        QCOMPARE(f.area.verticalScrollBar()->value(), scrolled);
    }

    void wheelFocusIsNoLongerGiven()
    {
        LongForm f;
        // Qt gives these two WheelFocus by default, with which a notch would focus them and then
        // change them. StrongFocus keeps Tab and click only.
        QCOMPARE(f.combo->focusPolicy(), Qt::StrongFocus);
        QCOMPARE(f.spin->focusPolicy(), Qt::StrongFocus);
        // A scroll bar is a slider that scrolls: left alone.
        LongForm::wheelDown(f.area.verticalScrollBar());
        QVERIFY(f.area.verticalScrollBar()->value() > 0);
    }
};

} // namespace ormelune

QTEST_MAIN(ormelune::TestWheelGuard)
#include "test_wheel_guard.moc"
