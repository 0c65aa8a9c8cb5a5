#include "support/screenshots.h"
#include "widgets/app_theme.h"
#include "widgets/focus_ring.h"
#include "widgets/navigator.h"
#include "widgets/page_keyboard.h"
#include "widgets/screen_page.h"

#include <QApplication>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

namespace ormelune {

namespace {

// A form as the screens build it: a chooser above two fields, the fields
// created after the button that is placed below them (creation order is not
// reading order), and an action in the bar added last.
class FormPage : public ScreenPage
{
public:
    QPushButton *photo = nullptr;
    QLineEdit *name = nullptr;
    QLineEdit *species = nullptr;
    QPushButton *save = nullptr;
    QToolButton *action = nullptr;

    FormPage() : ScreenPage(QStringLiteral("Nouveau bonsaï"))
    {
        setObjectName(QStringLiteral("formPage"));
        save = new QPushButton(QStringLiteral("Enregistrer"), body());
        save->setObjectName(QStringLiteral("save"));
        photo = new QPushButton(QStringLiteral("Photo"), body());
        photo->setObjectName(QStringLiteral("photo"));
        species = new QLineEdit(body());
        species->setObjectName(QStringLiteral("species"));
        name = new QLineEdit(body());
        name->setObjectName(QStringLiteral("name"));
        auto *grid = new QGridLayout(body());
        grid->addWidget(photo, 0, 0, 1, 2);
        grid->addWidget(name, 1, 0);
        grid->addWidget(species, 1, 1);
        grid->addWidget(save, 2, 0, 1, 2);
        grid->setRowStretch(3, 1);
        action = new QToolButton(this);
        action->setObjectName(QStringLiteral("barAction"));
        action->setText(QStringLiteral("⋮"));
        addAppBarAction(action);
    }
};

struct Shell
{
    Navigator nav;
    ScreenPage *root = new ScreenPage(QStringLiteral("Accueil"));
    QPushButton *open = new QPushButton(QStringLiteral("Ouvrir"), root->body());
    FormPage *form = nullptr;
    std::optional<bool> popped;

    Shell()
    {
        open->setObjectName(QStringLiteral("open"));
        (new QVBoxLayout(root->body()))->addWidget(open);
        nav.push(root);
        nav.resize(900, 600);
        nav.show();
        if (!QTest::qWaitForWindowActive(&nav))
            qFatal("window not active");
    }
    void pushForm()
    {
        form = new FormPage;
        popped.reset();
        nav.push(form, [this](bool changed) { popped = changed; });
    }
    QToolButton *back() const { return form->findChild<QToolButton *>("appBarBack"); }
};

} // namespace

class TestPageKeyboard : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        AppTheme::apply(*qApp);
        FocusRing::install(*qApp);
    }

    void pageOpensWhereTypingBelongs()
    {
        Shell s;
        s.pushForm();
        // The first field as the page reads, not the arrow nor the first
        // widget created.
        QTRY_COMPARE(QApplication::focusWidget(), s.form->name);
        QTest::keyClicks(QApplication::focusWidget(), "Momiji du jardin");
        QCOMPARE(s.nav.currentPage(), s.form);
        QCOMPARE(s.form->name->text(), "Momiji du jardin");

        // A click on the arrow leaves it no focus a space could press again.
        QCOMPARE(s.back()->focusPolicy(), Qt::TabFocus);
        QCOMPARE(s.form->action->focusPolicy(), Qt::TabFocus);

        // A page may name its own first control.
        auto *marked = new FormPage;
        marked->photo->setProperty("initialFocus", true);
        s.nav.push(marked);
        QTRY_COMPARE(QApplication::focusWidget(), marked->photo);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QCOMPARE(s.nav.currentPage(), s.form);
        QCOMPARE(QApplication::focusWidget(), s.form->name);

        // A page without any control still takes the keys.
        auto *bare = new ScreenPage(QStringLiteral("Vide"));
        s.nav.push(bare);
        QTRY_COMPARE(QApplication::focusWidget(), bare);
        QTest::keyClick(bare, Qt::Key_Escape);
        QCOMPARE(s.nav.currentPage(), s.form);
        // Back on the form, the keyboard is where it was left.
        QCOMPARE(QApplication::focusWidget(), s.form->name);
    }

    void tabFollowsReadingOrder()
    {
        Shell s;
        s.pushForm();
        QTRY_COMPARE(QApplication::focusWidget(), s.form->name);
        const QList<QWidget *> expected{s.back(),     s.form->action,  s.form->photo,
                                        s.form->name, s.form->species, s.form->save};
        QCOMPARE(PageKeyboard::tabChain(s.form), expected);
        QStringList walked;
        for (int i = 0; i < expected.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            walked << QApplication::focusWidget()->objectName();
        }
        QCOMPARE(walked, QStringList({"species", "save", "appBarBack", "barAction", "photo", "name"}));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), s.form->photo);
    }

    // A long scrolling column above a fixed bar: whatever the column is
    // scrolled to, Tab reads the column from its top, then the bar, and one
    // round meets every control once.
    void tabOrderIgnoresTheScrollPosition_data()
    {
        QTest::addColumn<QString>("scrolled");
        QTest::newRow("top") << "top";
        QTest::newRow("middle") << "middle";
        QTest::newRow("bottom") << "bottom";
    }
    void tabOrderIgnoresTheScrollPosition()
    {
        QFETCH(QString, scrolled);
        Shell s;
        auto *page = new ScreenPage(QStringLiteral("Style"));
        auto *area = new QScrollArea(page->body());
        auto *column = new QWidget;
        auto *columnLayout = new QVBoxLayout(column);
        QList<QWidget *> rows;
        for (int i = 0; i < 30; ++i) {
            auto *b = new QPushButton(QStringLiteral("Ligne %1").arg(i), column);
            b->setObjectName(QStringLiteral("row%1").arg(i));
            columnLayout->addWidget(b);
            rows.append(b);
        }
        area->setWidget(column);
        area->setWidgetResizable(true);
        auto *preview = new QPushButton(QStringLiteral("Aperçu"), page->body());
        preview->setObjectName(QStringLiteral("preview"));
        auto *exportButton = new QPushButton(QStringLiteral("Exporter"), page->body());
        exportButton->setObjectName(QStringLiteral("export"));
        auto *layout = new QVBoxLayout(page->body());
        layout->addWidget(area, 1);
        auto *bar = new QHBoxLayout;
        bar->addWidget(preview);
        bar->addWidget(exportButton);
        layout->addLayout(bar);
        s.nav.push(page);
        QTRY_VERIFY(rows.first()->hasFocus());
        QScrollBar *scroll = area->verticalScrollBar();
        QVERIFY(scroll->maximum() > 0);
        scroll->setValue(scrolled == "top" ? 0 : scrolled == "middle" ? scroll->maximum() / 2 : scroll->maximum());

        QList<QWidget *> expected{page->findChild<QToolButton *>("appBarBack")};
        expected += rows;
        expected += QList<QWidget *>{preview, exportButton};
        QCOMPARE(PageKeyboard::tabChain(page), expected);
        // Walking scrolls the column: each stop is still met once per round.
        QStringList walked;
        for (int i = 0; i < expected.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            walked << QApplication::focusWidget()->objectName();
        }
        walked.sort();
        QStringList names;
        for (QWidget *w : expected)
            names << w->objectName();
        names.sort();
        QCOMPARE(walked, names);
    }

    // A page whose controls come once its content is read holds the
    // keyboard itself at first; the first control shown then takes it, so
    // that Tab does not start from the app bar's arrow.
    void controlsShownLaterTakeTheKeyboard()
    {
        Shell s;
        auto *page = new ScreenPage(QStringLiteral("Audit"));
        auto *layout = new QVBoxLayout(page->body());
        s.nav.push(page);
        QTRY_COMPARE(QApplication::focusWidget(), page);
        auto *run = new QPushButton(QStringLiteral("Lancer"), page->body());
        run->setObjectName(QStringLiteral("run"));
        layout->addWidget(run);
        run->show();
        QTRY_COMPARE(QApplication::focusWidget(), run);
        QTest::keyClick(run, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("appBarBack"));
        // Once a control holds the keyboard, what appears later leaves it there.
        auto *more = new QPushButton(QStringLiteral("Plus"), page->body());
        layout->addWidget(more);
        more->show();
        QTest::qWait(0);
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("appBarBack"));
    }

    void backKeysLeaveLikeTheArrow_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("arrow") << "arrow";
        QTest::newRow("Escape") << "escape";
        QTest::newRow("Alt+Left") << "altLeft";
        QTest::newRow("mouse back button") << "mouseBack";
    }
    void backKeysLeaveLikeTheArrow()
    {
        QFETCH(QString, way);
        Shell s;
        QTest::mouseClick(s.open, Qt::LeftButton);
        s.open->setFocus(Qt::TabFocusReason);
        s.pushForm();
        s.form->markChanged();
        int asked = 0;
        QObject::connect(s.form, &ScreenPage::backRequested, s.form, [&asked] { ++asked; });
        QTRY_COMPARE(QApplication::focusWidget(), s.form->name);

        const auto goBack = [&] {
            if (way == "arrow")
                QTest::mouseClick(s.back(), Qt::LeftButton);
            else if (way == "escape")
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            else if (way == "altLeft")
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left, Qt::AltModifier);
            else
                QTest::mouseClick(s.form->save, Qt::BackButton);
        };
        // While the arrow is hidden (a job running) the page stays.
        s.form->setBackVisible(false);
        if (way != "arrow")
            goBack();
        QCOMPARE(s.nav.currentPage(), s.form);
        QCOMPARE(asked, 0);

        s.form->setBackVisible(true);
        goBack();
        QCOMPARE(asked, 1);
        QCOMPARE(s.nav.currentPage(), s.root);
        QCOMPARE(s.popped, std::optional<bool>(true));
        QCOMPARE(QApplication::focusWidget(), s.open);

        // The first page has nowhere to go back to (and shows no arrow).
        if (way == "escape")
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        else if (way == "altLeft")
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left, Qt::AltModifier);
        else if (way == "mouseBack")
            QTest::mouseClick(s.open, Qt::BackButton);
        QCOMPARE(s.nav.currentPage(), s.root);
        QCOMPARE(s.nav.count(), 1);
    }

    void escapeTakenByAControlStaysThere()
    {
        Shell s;
        s.pushForm();
        QTRY_COMPARE(QApplication::focusWidget(), s.form->name);
        // A field that uses Escape itself (closing its suggestions) keeps it.
        struct EscapeEater : QObject
        {
            bool eventFilter(QObject *, QEvent *e) override
            {
                return e->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(e)->key() == Qt::Key_Escape;
            }
        } eater;
        s.form->name->installEventFilter(&eater);
        QTest::keyClick(s.form->name, Qt::Key_Escape);
        QCOMPARE(s.nav.currentPage(), s.form);
    }

    void focusRingShowsWhereTheKeyboardIs()
    {
        Shell s;
        s.pushForm();
        QTRY_COMPARE(QApplication::focusWidget(), s.form->name);
        QVERIFY(!FocusRing::visibleRing());
        // Text fields show their own outline: no ring on them.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), s.form->species);
        QVERIFY(!FocusRing::visibleRing());

        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab); // save
        QWidget *ring = FocusRing::visibleRing();
        QVERIFY(ring);
        QCOMPARE(ring->parentWidget(), s.form->save);
        QCOMPARE(ring->geometry(), s.form->save->rect());
        QVERIFY(ring->testAttribute(Qt::WA_TransparentForMouseEvents));

        // On to the bar: the ring follows, also on the olive bar.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(FocusRing::visibleRing()->parentWidget(), s.back());
        s.nav.resize(600, 600);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(FocusRing::visibleRing()->parentWidget(), s.form->photo);
        QTRY_COMPARE(FocusRing::visibleRing()->size(), s.form->photo->size());

        // A click puts the pointer back in charge: no ring.
        QTest::mouseClick(s.form->species, Qt::LeftButton);
        QVERIFY(!FocusRing::visibleRing());
        QTest::mouseClick(s.form->photo, Qt::LeftButton);
        QVERIFY(!FocusRing::visibleRing());
    }

    // Not a check: with ORMELUNE_SCREENSHOTS=<folder>, saves the ring as seen.
    void screenshots()
    {
        if (!screenshotsWanted())
            QSKIP("ORMELUNE_SCREENSHOTS not set");
        Shell s;
        s.pushForm();
        QTRY_COMPARE(QApplication::focusWidget(), s.form->name);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        saveScreenshotAtWidths(&s.nav, "focus_ring_button");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        saveScreenshotAtWidths(&s.nav, "focus_ring_back");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        saveScreenshotAtWidths(&s.nav, "focus_ring_field");
    }
};

} // namespace ormelune

QTEST_MAIN(ormelune::TestPageKeyboard)
#include "test_page_keyboard.moc"
