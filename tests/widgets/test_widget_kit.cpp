#include "services/photos/app_image_provider.h"
#include "support/image_fixtures.h"
#include "widgets/app_theme.h"
#include "widgets/dialog_pickers.h"
#include "widgets/elided_label.h"
#include "widgets/image_box.h"
#include "widgets/line_icons.h"
#include "widgets/navigator.h"
#include "widgets/ratio_box.h"
#include "widgets/screen_page.h"
#include "widgets/toggle_switch.h"
#include "widgets/ui_helpers.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

namespace ormelune {

class TestWidgetKit : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { AppTheme::apply(*qApp); }

    // Emptying a layout reaches the layouts nested in it; its widgets go at
    // once, once the event loop turns (hidden meanwhile, detached or not),
    // or stay with their parent to be laid out again.
    void clearLayoutEmptiesNestedLayouts_data()
    {
        using W = UiHelpers::LayoutWidgets;
        QTest::addColumn<W>("fate");
        QTest::addColumn<bool>("goneAtOnce");
        QTest::addColumn<bool>("goneAfterLoop");
        QTest::addColumn<bool>("stillChild");
        QTest::newRow("delete now") << W::DeleteNow << true << true << false;
        QTest::newRow("delete later") << W::DeleteLater << false << true << true;
        QTest::newRow("detach, delete later") << W::DetachThenDeleteLater << false << true << false;
        QTest::newRow("keep") << W::Keep << false << false << true;
    }
    void clearLayoutEmptiesNestedLayouts()
    {
        QFETCH(UiHelpers::LayoutWidgets, fate);
        QFETCH(bool, goneAtOnce);
        QFETCH(bool, goneAfterLoop);
        QFETCH(bool, stillChild);
        QWidget page;
        auto *outer = new QVBoxLayout(&page);
        QPointer<QLabel> top = new QLabel(QStringLiteral("haut"), &page);
        outer->addWidget(top);
        auto *row = new QHBoxLayout;
        outer->addLayout(row);
        QPointer<QLabel> inner = new QLabel(QStringLiteral("dedans"), &page);
        row->addWidget(inner);
        outer->addStretch(1);
        page.show();

        UiHelpers::clearLayout(outer, fate);
        QCOMPARE(outer->count(), 0);
        for (const QPointer<QLabel> &label : {top, inner}) {
            QCOMPARE(label.isNull(), goneAtOnce);
            if (label) {
                QCOMPARE(label->parentWidget() == &page, stillChild);
                QCOMPARE(label->isVisible(), fate == UiHelpers::LayoutWidgets::Keep);
            }
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(top.isNull(), goneAfterLoop);
        QCOMPARE(inner.isNull(), goneAfterLoop);
    }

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

    // A page's title too long for its bar at 600 px is cut with "…", the
    // whole of it in the tooltip.
    void longPageTitleEndsWithAnEllipsis()
    {
        Navigator nav;
        nav.resize(600, 500);
        const QString name = QStringLiteral("Érable du Japon Deshojo, forêt de sept arbres sur roche volcanique");
        nav.push(new ScreenPage(QStringLiteral("Accueil")));
        auto *page = new ScreenPage(name);
        nav.push(page);
        nav.show();
        QVERIFY(QTest::qWaitForWindowExposed(&nav));
        auto *title = page->findChild<QLabel *>("appBarTitle");
        QVERIFY(title->width() < title->fontMetrics().horizontalAdvance(name));
        QVERIFY(qobject_cast<ElidedLabel *>(title));
        QCOMPARE(title->text(), name);
        QCOMPARE(title->toolTip(), name);
        page->setTitle(QStringLiteral("Pin"));
        QCOMPARE(title->toolTip(), QStringLiteral("Pin"));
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

    // A drawn icon keeps each size and state it was asked for apart, however
    // often it is painted: a disabled button shows its icon dimmed, a larger
    // one sharp at its own size.
    void drawnIconsKeepEachSizeAndStateApart()
    {
        const QIcon icon = LineIcons::plus(Qt::black);
        const auto darkest = [](const QPixmap &pixmap) {
            const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
            int alpha = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    alpha = qMax(alpha, qAlpha(image.pixel(x, y)));
            return alpha;
        };
        for (int round = 0; round < 2; ++round) {
            const QPixmap normal = icon.pixmap(QSize(24, 24), 1.0, QIcon::Normal);
            const QPixmap disabled = icon.pixmap(QSize(24, 24), 1.0, QIcon::Disabled);
            const QPixmap large = icon.pixmap(QSize(48, 48), 1.0, QIcon::Normal);
            QCOMPARE(normal.size(), QSize(24, 24));
            QCOMPARE(large.size(), QSize(48, 48));
            QCOMPARE(darkest(normal), 255);
            // Dimmed: even where two strokes cross, below the full ink.
            QVERIFY(darkest(disabled) < darkest(normal));
        }
    }

    // A thumbnail box shows what it is given now: another picture, another
    // ground, another size, each drawn anew rather than the last drawing.
    void imageBoxRedrawsWhatChanged()
    {
        QTemporaryDir dir;
        const auto plain = [&](const QString &name, const QColor &color) {
            QImage image(160, 120, QImage::Format_RGB32);
            image.fill(color);
            return ImageFixtures::write(dir.filePath(name), ImageFixtures::jpeg(image));
        };
        const QString red = plain("red.jpg", Qt::red);
        const QString blue = plain("blue.jpg", Qt::blue);
        QWidget page;
        auto *box = new ImageBox(&page);
        box->setGeometry(0, 0, 80, 60);
        box->setGround(Qt::white);
        box->setCornerRadius(8);
        page.resize(100, 80);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        const auto centre = [&] { return box->grab().toImage().pixelColor(40, 30); };
        const auto near = [](const QColor &a, const QColor &b) {
            return qAbs(a.red() - b.red()) < 40 && qAbs(a.green() - b.green()) < 40 && qAbs(a.blue() - b.blue()) < 40;
        };
        box->setPath(red);
        QTRY_VERIFY(!box->shownImage().isNull());
        QVERIFY(near(centre(), Qt::red));
        box->setPath(blue);
        QTRY_VERIFY(near(centre(), Qt::blue));
        // The same path rewritten, evicted and read again.
        ImageFixtures::write(blue, ImageFixtures::jpeg([] {
                                 QImage image(160, 120, QImage::Format_RGB32);
                                 image.fill(Qt::green);
                                 return image;
                             }()));
        AppImageProvider::instance().evict(blue);
        box->reload();
        QTRY_VERIFY(near(centre(), QColor(0, 255, 0)));
        // No picture: the ground shows.
        box->setGround(Qt::black);
        box->setPath(QString());
        QVERIFY(near(box->grab().toImage().pixelColor(4, 30), Qt::black));
        box->setGround(Qt::yellow);
        QVERIFY(near(box->grab().toImage().pixelColor(4, 30), Qt::yellow));
        box->resize(40, 30);
        const QImage smaller = box->grab().toImage();
        QCOMPARE(smaller.size(), QSize(40, 30));
        QVERIFY(near(smaller.pixelColor(2, 15), Qt::yellow));
    }

    void toggleSwitchTurnsFromAnywhereOnItsLine()
    {
        ToggleSwitch toggle(QStringLiteral("Fait"));
        toggle.resize(300, 32);
        toggle.show();
        QVERIFY(QTest::qWaitForWindowExposed(&toggle));
        QSignalSpy toggled(&toggle, &QCheckBox::toggled);
        QTest::mouseClick(&toggle, Qt::LeftButton, {}, QPoint(10, 16)); // on the text
        QVERIFY(toggle.isChecked());
        QTest::mouseClick(&toggle, Qt::LeftButton, {}, QPoint(290, 16)); // on the track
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
