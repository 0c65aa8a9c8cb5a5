#include "widgets/app_theme.h"
#include "widgets/dialog_pickers.h"
#include "widgets/elided_label.h"
#include "widgets/ratio_box.h"
#include "widgets/toggle_switch.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QtTest>

namespace ormelune {

class TestWidgetKit : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { AppTheme::apply(*qApp); }

    // A file dialog takes most of a large screen (its columns were cut at
    // Qt's own 630 × 465), keeps its own size on a small one, and never
    // outgrows the screen.
    void fileDialogSizeFollowsTheScreen_data()
    {
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QSize>("expected");
        const QSize hint(630, 465);
        QTest::newRow("1920 × 1080") << QRect(0, 0, 1920, 1050) << QSize(1344, 787);
        QTest::newRow("1280 × 800") << QRect(0, 0, 1280, 770) << QSize(896, 577);
        QTest::newRow("800 × 600: its own size") << QRect(0, 0, 800, 570) << hint;
        QTest::newRow("smaller than the dialog") << QRect(100, 0, 600, 380) << QSize(600, 380);
    }
    void fileDialogSizeFollowsTheScreen()
    {
        QFETCH(QRect, available);
        QFETCH(QSize, expected);
        QCOMPARE(fileDialogSize(QSize(630, 465), available), expected);
    }

    // A long name never widens its row; the whole of it stays reachable.
    void elidedLabelKeepsItsRowWidth()
    {
        QWidget row;
        auto *layout = new QHBoxLayout(&row);
        const QString name = QStringLiteral("Érable du Japon « Deshojo » acheté à la foire de printemps\nsecond line");
        auto *label = new ElidedLabel(name);
        layout->addWidget(label);
        row.setFixedWidth(160);
        row.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row));
        QVERIFY(label->width() <= 160);
        QCOMPARE(label->text(), name);
        QCOMPARE(label->toolTip(), name);
        label->setFullText(QStringLiteral("Pin"));
        QCOMPARE(label->toolTip(), QStringLiteral("Pin"));
    }

    void toggleSwitchTurnsFromAnywhereOnItsLine()
    {
        ToggleSwitch toggle(QStringLiteral("Fait"));
        toggle.resize(300, 32);
        toggle.show();
        QVERIFY(QTest::qWaitForWindowExposed(&toggle));
        QSignalSpy toggled(&toggle, &QCheckBox::toggled);
        QTest::mouseClick(&toggle, Qt::LeftButton, {}, QPoint(10, 16));   // on the text
        QVERIFY(toggle.isChecked());
        QTest::mouseClick(&toggle, Qt::LeftButton, {}, QPoint(290, 16));  // on the track
        QVERIFY(!toggle.isChecked());
        toggle.setFocus();
        QTest::keyClick(&toggle, Qt::Key_Space);
        QVERIFY(toggle.isChecked());
        QCOMPARE(toggled.count(), 3);
    }

    void ratioBoxHeightFollowsWidthAndAnswersTaps()
    {
        QWidget page;
        auto *layout = new QVBoxLayout(&page);
        auto *child = new QWidget;
        auto *box = new RatioBox(child, 4.0 / 3.0);
        int taps = 0;
        box->onTap = [&taps] { ++taps; };
        layout->addWidget(box);
        layout->addStretch();
        page.resize(412, 600);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QTRY_COMPARE(box->height(), qRound(box->width() * 3.0 / 4.0));
        QCOMPARE(child->geometry(), box->rect());
        QTest::mouseClick(box, Qt::LeftButton);
        QTRY_COMPARE(taps, 1);
    }
};

} // namespace ormelune

QTEST_MAIN(ormelune::TestWidgetKit)
#include "test_widget_kit.moc"
