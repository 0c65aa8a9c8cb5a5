#include "services/pdf/pdf_fixture.h"

#include "models/pdf_layout_edit.h"
#include "screens/pdf/flex_proportion_bar.h"
#include "screens/pdf/pdf_cover_layout_editor_screen.h"
#include "screens/pdf/pdf_editor_screen.h"
#include "screens/pdf/stepper_int.h"
#include "services/pdf/pdf_layout_engine.h"
#include "support/screenshots.h"
#include "widgets/app_theme.h"
#include "widgets/navigator.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QSlider>
#include <QToolButton>
#include <QtTest>

namespace ormelune {

namespace {

const QString kTree = "11111111-1111-4111-8111-111111111111";

struct Fixture : PdfFixture
{
    Navigator nav;
    PdfCoverLayoutEditorScreen *editor = nullptr;

    // A tree with its facts, its pictures and a pot, so that every block of
    // the cover shows.
    Fixture()
    {
        addPot("pot-1",
               Row{{"nom", "Tokoname"},
                   {"forme", "Rectangle"},
                   {"cover_photo_path",
                    putPicture("pot.jpg", ImageFixtures::jpeg(scene(800, 600, QColor(0x8D, 0x6E, 0x63))))}});
        addTree(
            kTree, "Genévrier",
            Row{{"espece", "Juniperus chinensis"}, {"hauteur", 42.0}, {"pot_uuid", "pot-1"}, {"notes", "Vigoureux."}});
        for (const QString type : {"cover", "gauche", "droite", "arriere", "nebari"})
            addPhoto("ph-" + type,
                     putPicture(type + ".jpg", ImageFixtures::jpeg(scene(1200, 900, Qt::darkGreen, type))), type,
                     kTree);
        nav.push(new ScreenPage("Fiche"));
    }
    // The editor on a column of a row of two blocks, the faces and a pot row.
    void open(int width = 1280, int height = 900)
    {
        nav.resize(width, height);
        nav.show();
        QVERIFY(QTest::qWaitForWindowExposed(&nav));
        editor = new PdfCoverLayoutEditorScreen(PdfCoverPresets::preset1(), kTree, PdfConfig{}, true);
        nav.push(editor);
        QTRY_VERIFY_WITH_TIMEOUT(editor->renderCount() >= 1 && !editor->isRendering(), 30000);
    }
    QString selected() const { return PdfLayoutEdit::pathKey(editor->selection()); }
    QWidget *canvas() const { return editor->overlay(); }
    // Tab from where the keyboard is until `target` holds it; false when a
    // whole round of the page never reaches it.
    bool tabTo(QWidget *target)
    {
        // (The inspector's new controls show once the event loop has run.)
        if (!QTest::qWaitFor([target] { return target->isVisible(); }))
            return false;
        for (int i = 0; i < 60 && QApplication::focusWidget() != target; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        return QApplication::focusWidget() == target;
    }
    // The proportion bar of the selection (the inspector is built anew at
    // each change: the old one is gone once its deletion ran).
    FlexProportionBar *bar() const
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return editor->findChild<FlexProportionBar *>("flexProportionBar");
    }
    QRectF box(const QString &key) const
    {
        for (const auto &[k, r] : editor->boxes())
            if (k == key)
                return r;
        return {};
    }
};

} // namespace

class TestPdfCoverLayoutEditorScreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { AppTheme::apply(*qobject_cast<QApplication *>(QCoreApplication::instance())); }

    // The page takes the keyboard: the arrows walk the blocks, a container
    // before its contents, Home and End go to the ends.
    void arrowsWalkTheBlocks()
    {
        Fixture f;
        f.open();
        QVERIFY(f.canvas()->focusPolicy() & Qt::TabFocus);
        f.canvas()->setFocus(Qt::TabFocusReason);
        QStringList walked;
        for (Qt::Key key : {Qt::Key_Right, Qt::Key_Right, Qt::Key_Down, Qt::Key_Down, Qt::Key_Left, Qt::Key_End,
                            Qt::Key_Home, Qt::Key_Up}) {
            QTest::keyClick(f.canvas(), key);
            walked << f.selected();
        }
        QCOMPARE(walked, (QStringList{"0", "0.0", "0.1", "1", "0.1", "2.1", "root", "root"}));
        QCOMPARE(f.editor->findChild<QLabel *>("pdfLayoutSelection")->text(), "Colonne  •  emplacement root");
        QCOMPARE(QApplication::focusWidget(), f.canvas());
    }

    // The steppers' buttons say what they change, not only their glyph.
    void steppersAreNamed()
    {
        Fixture f;
        f.open();
        f.canvas()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(f.canvas(), Qt::Key_Right); // the first row
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        auto *flex = f.editor->findChild<StepperInt *>("pdfLayoutFlex");
        QVERIFY(flex);
        QCOMPARE(flex->minusButton()->accessibleName(), "Diminuer : Proportion");
        QCOMPARE(flex->plusButton()->accessibleName(), "Augmenter : Proportion");
    }

    // "+ Ajouter" selects the block it adds, ready to be changed by keys.
    void addingSelectsTheNewBlock()
    {
        Fixture f;
        f.open();
        f.canvas()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(f.canvas(), Qt::Key_Right); // the first row
        auto *add = f.editor->findChild<QPushButton *>("pdfLayoutAdd");
        QVERIFY(f.tabTo(add));
        QTest::keyClick(add, Qt::Key_Space);
        QCOMPARE(f.selected(), "0.2");
        QCOMPARE(int(f.editor->root().children[0].children.size()), 3);
    }

    // The proportions of a row are set by keys: each handle of its bar is a
    // Tab stop, and the arrows along the bar move it; the tree and the
    // picture follow.
    void proportionBarsTakeTheKeyboard()
    {
        Fixture f;
        f.open();
        f.canvas()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(f.canvas(), Qt::Key_Right); // the first row: 3 and 2
        FlexProportionBar *bar = f.bar();
        QVERIFY(bar);
        QWidget *handle = bar->findChild<QWidget *>("flexHandle_0");
        QVERIFY(handle && f.tabTo(handle));
        const int renders = f.editor->renderCount();
        for (int i = 0; i < 10; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageUp);
        const auto &row = f.editor->root().children[0].children;
        QCOMPARE(row[0].flex + row[1].flex, 1000);
        QCOMPARE(row[0].flex, 600); // 60 % + 10 % − 10 %
        QCOMPARE(QApplication::focusWidget(), handle);
        QTRY_VERIFY_WITH_TIMEOUT(f.editor->renderCount() > renders && !f.editor->isRendering(), 30000);
        // The hint names the keys beside the mouse.
        bool hinted = false;
        for (QLabel *l : f.editor->findChildren<QLabel *>())
            hinted = hinted || (l->text().contains("Tab") && l->text().contains("flèches"));
        QVERIFY(hinted);
        saveScreenshotAtWidths(&f.nav, QStringLiteral("pdf_cover_layout_row_proportions"));

        // A column's bar runs down: Up and Down move its handles.
        f.canvas()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(f.canvas(), Qt::Key_Home);
        FlexProportionBar *column = f.bar();
        QVERIFY(column && column->weights().size() == 3);
        QWidget *second = column->findChild<QWidget *>("flexHandle_1");
        QVERIFY(second && f.tabTo(second));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
        QVERIFY(f.editor->root().children[1].flex < f.editor->root().children[2].flex);
    }

    // The spacing slider moved by keys redraws the page: there is no
    // release of the mouse to wait for.
    void spacingByKeysRedraws()
    {
        Fixture f;
        f.open();
        auto *gap = f.editor->findChild<QSlider *>("pdfLayoutGap");
        QVERIFY(gap);
        gap->setFocus(Qt::TabFocusReason);
        const int renders = f.editor->renderCount();
        QTest::keyClick(gap, Qt::Key_Right);
        QCOMPARE(f.editor->root().gap, double(gap->value()));
        QTRY_VERIFY_WITH_TIMEOUT(f.editor->renderCount() > renders && !f.editor->isRendering(), 30000);
    }

    // The boxes stand where the cover page puts its blocks: inside the
    // page's margin and inner space, the spaces between blocks at the
    // page's scale; the selection's outline never reaches the page's edge.
    void boxesFallOnTheBlocks_data()
    {
        QTest::addColumn<int>("width");
        for (int width : {600, 1280, 1920})
            QTest::newRow(qPrintable(QString::number(width))) << width;
    }
    void boxesFallOnTheBlocks()
    {
        QFETCH(int, width);
        Fixture f;
        f.open(width, 900);
        const QRectF page(QPointF(0, 0), f.canvas()->rect().adjusted(12, 12, -12, -12).size());
        const double scale = page.width() / PdfDocumentBuilder::pageSize().width();
        // The page keeps its proportions in the frame.
        QVERIFY(qAbs(page.height() / page.width()
                     - PdfDocumentBuilder::pageSize().height() / PdfDocumentBuilder::pageSize().width())
                < 0.005);
        const double inset = 12 * scale; // the page's margin and its inner space, 6 pt each
        QCOMPARE(f.box("root"), page.adjusted(inset, inset, -inset, -inset));
        // The first row's two blocks, 3 to 2, the row's own space between.
        const double gap = f.editor->root().children[0].gap * scale;
        const QRectF left = f.box("0.0"), right = f.box("0.1");
        QVERIFY(qAbs(right.left() - left.right() - gap) < 0.01);
        QVERIFY(qAbs(left.width() / right.width() - 1.5) < 0.01);
        QVERIFY(qAbs(right.right() - (page.width() - inset)) < 0.01);
        if (screenshotsWanted()) {
            f.canvas()->setFocus(Qt::TabFocusReason);
            QTest::keyClick(f.canvas(), Qt::Key_Right);
            QTest::keyClick(f.canvas(), Qt::Key_Right);
            QTest::keyClick(f.canvas(), Qt::Key_Right);
            saveScreenshot(&f.nav, QStringLiteral("pdf_cover_layout_keys_%1").arg(width));
        }
    }
};

} // namespace ormelune

QTEST_MAIN(ormelune::TestPdfCoverLayoutEditorScreen)
#include "test_pdf_cover_layout_editor_screen.moc"
