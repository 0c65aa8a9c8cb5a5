#include "widgets/app_theme.h"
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
