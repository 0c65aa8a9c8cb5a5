/*
 * Runs real application pages inside a Navigator over a small seeded database and checks what
 * accessibility and keyboard users get from them. Each test builds its own fixture, which seeds
 * the rows, shows the window and waits for it to be active; the test then opens a page, lets its
 * loading finish and inspects the widget tree. Data slots pass a page label as a string, and an if
 * chain in the test turns that label into a screen. Tests that send keys rely on the active
 * window, because the keys go to whichever widget holds the focus.
 */
#include "repositories/bonsai_repository.h"
#include "repositories/espece_repository.h"
#include "repositories/tache_type_repository.h"
#include "repositories/travail_repository.h"
#include "screens/audit/db_audit_screen.h"
#include "screens/care/programmes/culture_template_edit_screen.h"
#include "screens/care/reminders/notifications_screen.h"
#include "screens/catalogue/espece_detail_screen.h"
#include "screens/catalogue/espece_edit_screen.h"
#include "screens/catalogue/substrat_detail_screen.h"
#include "screens/catalogue/travaux_par_tache_type_screen.h"
#include "screens/collection/add_bonsai_screen.h"
#include "screens/collection/add_pot_screen.h"
#include "screens/collection/bonsai_detail_screen.h"
#include "screens/collection/bonsai_gallery_screen.h"
#include "screens/collection/home_screen.h"
#include "screens/collection/new_espece_dialog.h"
#include "screens/transfer/deletion_log_screen.h"
#include "screens/transfer/import_reports_screen.h"
#include "support/accessible_tree.h"
#include "support/db_fixture.h"
#include "support/image_fixtures.h"
#include "utils/background_pools.h"
#include "widgets/app_theme.h"
#include "widgets/labelled_field.h"
#include "widgets/navigator.h"
#include "widgets/overlay_dialog.h"
#include "widgets/routes.h"
#include "widgets/screen_page.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QtTest>

namespace ormelune {

namespace {

// A small collection every page below has something of: a tree with its
// species, pot, a done repotting with a picture, a task type with a mix.
struct NamedCollection : DbFixture
{
    // As a member of the derived struct it outlives the destructor body but is destroyed before
    // the DbFixture base, so the window goes before the fixture beneath it.
    Navigator nav;

    // Rows that others refer to go in first: species sp-1 and pot p1 before tree t1, then the task
    // type before work w1. The tests fetch by these uuids, so changing one here means changing it
    // there.
    NamedCollection()
    {
        db->insert("espece", Row{{"uuid", "sp-1"}, {"nom", "Érable du Japon"}, {"nom_scientifique", "Acer palmatum"}});
        db->insert("pot", Row{{"uuid", "p1"}, {"nom", "Rond bleu"}});
        db->insert("bonsai",
                   Row{{"uuid", "t1"},
                       {"nom", "Érable du jardin"},
                       {"espece", "Érable du Japon"},
                       {"espece_uuid", "sp-1"},
                       {"pot_uuid", "p1"}});
        db->insert("tache_type",
                   Row{{"uuid", "tt-rempotage"},
                       {"libelle", "Rempotage"},
                       {"categorie", "rempotage"},
                       {"substrat_mode", "manual"}});
        db->insert("travail",
                   Row{{"uuid", "w1"},
                       {"bonsai_uuid", "t1"},
                       {"tache_type_uuid", "tt-rempotage"},
                       {"commentaire", "Akadama et pouzzolane"},
                       {"done", 1},
                       {"planned_date", qint64(1'773'000'000'000)},
                       {"done_date", qint64(1'773'000'000'000)}});
        db->insert("substrat", Row{{"uuid", "s1"}, {"nom", "Akadama"}});
        // The row keeps the path relative to the collection, while the file itself is written
        // under root; both must use the same string for the picture to be found.
        const QString picture = QStringLiteral("photos/bonsai_t1_Erable/a.jpg");
        ImageFixtures::write(root + QLatin1Char('/') + picture, ImageFixtures::jpeg(ImageFixtures::marked(80, 60)));
        db->insert("photo", Row{{"uuid", "ph1"}, {"bonsai_uuid", "t1"}, {"type", "bonsai"}, {"path", picture}});
        // A plain page at the bottom of the stack gives the pages under test something to be
        // pushed onto.
        nav.push(new ScreenPage(QStringLiteral("Départ")));
        nav.resize(1280, 800);
        nav.show();
        // Without an active window QApplication::focusWidget() would be null, and the Tab and F5
        // tests send their keys through it.
        QVERIFY(QTest::qWaitForWindowActive(&nav));
    }
    // Pages are popped first, then the background pools are drained, so that work started by a
    // page has ended before the members and the base fixture are destroyed.
    ~NamedCollection()
    {
        while (nav.canPop())
            nav.pop();
        BackgroundPools::waitForDone();
    }

    ScreenPage *open(ScreenPage *page)
    {
        nav.push(page);
        settle();
        return page;
    }
    // Handling events can start background work, and finished work can post new events, so the two
    // alternate for three rounds. The last processEvents delivers what the final wait left in the
    // queue.
    void settle()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            waitForBackgroundWork();
        }
        QCoreApplication::processEvents();
    }
    // Dereferences the fetched result directly, so row t1 must still exist when this is called.
    Bonsai tree() { return *BonsaiRepository::instance().fetchBonsaiByUuid("t1"); }
    // constFirst needs a non-empty list; the task type inserted by the constructor provides for
    // that.
    TacheType type() { return TacheTypeRepository::instance().fetchAllTacheTypes().constFirst(); }
};

} // namespace

// What a screen reader meets on the pages a grower uses most: every field
// read by its label, every button by what it does in words, never a glyph,
// every dialog by its title, and the cards of a grid as its items.
class TestAccessibleNames : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The label serves both as row name and as the value fetched by the test, so it must match a
    // branch there exactly.
    void pagesNameEveryControl_data()
    {
        QTest::addColumn<QString>("page");
        for (const char *page : {"tree form", "pot form", "programme editor", "species editor", "species sheet",
                                 "tree page", "home", "calendar", "group entry", "composition", "tree gallery"})
            QTest::newRow(page) << QString::fromLatin1(page);
    }
    void pagesNameEveryControl()
    {
        QFETCH(QString, page);
        NamedCollection c;
        ScreenPage *shown = nullptr;
        if (page == "tree form")
            shown = c.open(new AddBonsaiScreen);
        else if (page == "pot form")
            shown = c.open(new AddPotScreen);
        else if (page == "programme editor")
            shown = c.open(new CultureTemplateEditScreen);
        else if (page == "species editor")
            shown = c.open(new EspeceEditScreen(*EspeceRepository::instance().fetchEspeceByUuid("sp-1")));
        else if (page == "species sheet")
            shown = c.open(new EspeceDetailScreen(*EspeceRepository::instance().fetchEspeceByUuid("sp-1")));
        else if (page == "tree page")
            shown = c.open(new BonsaiDetailScreen(c.tree()));
        else if (page == "home")
            shown = c.open(new HomeScreen);
        else if (page == "calendar")
            shown = c.nav.pushNamed(Routes::calendar);
        else if (page == "group entry")
            shown = c.nav.pushNamed(Routes::groupEntry);
        else if (page == "composition")
            shown = c.open(new SubstratDetailScreen(*TravailRepository::instance().fetchTravailByUuid("w1"), c.type(),
                                                    QStringLiteral("t1")));
        else if (page == "tree gallery")
            shown = c.open(new BonsaiGalleryScreen(QStringLiteral("t1")));
        // A label with no matching branch leaves the pointer null and stops here.
        QVERIFY(shown);
        // Needed for the calendar and the group entry, which are pushed by route and so skip the
        // settling done in open().
        c.settle();

        // A labelled field reads as its label.
        for (LabelledField *field : shown->findChildren<LabelledField *>()) {
            // The name is read from the editor inside the field, since that is the widget that
            // takes the focus.
            const auto *label = field->findChild<QLabel *>(QStringLiteral("formFieldLabel"));
            QCOMPARE(accessibleNameOf(field->editor()), label->text());
        }
        // Joining the list puts every unnamed control in one failure message instead of stopping
        // at the first.
        const QStringList unnamed = unnamedControls(shown);
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral("\n"))));
    }

    // An overlay dialog is read by its title, and what it holds by words.
    void dialogsAreNamedByTheirTitle()
    {
        AppTheme::apply(*qApp);
        NamedCollection c;
        c.nav.resize(600, 800);
        ScreenPage *form = c.open(new AddBonsaiScreen);
        auto *dialog = new NewEspeceDialog(form, QStringLiteral("Pin"));
        dialog->open();
        QTRY_VERIFY(dialog->isVisible());
        QCOMPARE(accessibleNameOf(dialog), QStringLiteral("Nouvelle espèce"));
        const QStringList unnamed = unnamedControls(dialog);
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral("\n"))));

        // Tab walks the types one by one before the dialog's buttons.
        auto *first = dialog->findChild<QAbstractButton *>(QStringLiteral("typeChip_conifère"));
        // The walk starts on this chip, so it is absent from the expected list: four presses of
        // Tab give the three other chips, then the cancel button.
        first->setFocus(Qt::TabFocusReason);
        QStringList walked;
        for (int i = 0; i < 4; ++i) {
            // The focused widget is asked for again at each press, so every Tab leaves from where
            // the previous one arrived.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            walked << QApplication::focusWidget()->objectName();
        }
        QCOMPARE(walked,
                 (QStringList{"typeChip_feuillu", "typeChip_tropical", "typeChip_méditerranéen", "newEspeceCancel"}));
        dialog->reject();
    }

    // Every page with "⟳" answers F5 and Ctrl+R as its button does.
    void refreshKeysPressTheRefreshButton_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        const QList<QPair<const char *, const char *>> pages{{"audit", "rerunButton"},
                                                             {"works of one type", "reloadWorksAction"},
                                                             {"reminders", "refreshButton"},
                                                             {"import reports", "reportsRefresh"},
                                                             {"deletion log", "refreshLogButton"}};
        // Two rows per page, ten in all. Key and modifier travel as int columns and are cast back
        // to their Qt types when the key is sent.
        for (const auto &[page, button] : pages) {
            QTest::addRow("%s, F5", page) << page << button << int(Qt::Key_F5) << int(Qt::NoModifier);
            QTest::addRow("%s, Ctrl+R", page) << page << button << int(Qt::Key_R) << int(Qt::ControlModifier);
        }
    }
    void refreshKeysPressTheRefreshButton()
    {
        QFETCH(QString, page);
        QFETCH(QString, button);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        NamedCollection c;
        ScreenPage *shown = nullptr;
        if (page == "audit")
            shown = c.open(new DbAuditScreen);
        else if (page == "works of one type")
            shown = c.open(new TravauxParTacheTypeScreen(c.type()));
        else if (page == "reminders")
            shown = c.open(new NotificationsScreen);
        else if (page == "import reports")
            shown = c.open(new ImportReportsScreen);
        else if (page == "deletion log")
            shown = c.open(new DeletionLogScreen);
        QVERIFY(shown);
        auto *refresh = shown->findChild<QAbstractButton *>(button);
        QVERIFY(refresh);
        // A disabled button ignores presses, so the key must wait until the page has enabled it.
        QTRY_VERIFY(refresh->isEnabled());
        QVERIFY(refresh->toolTip().endsWith(QStringLiteral("(F5)")));
        // Created after the page has settled, so it counts only clicks caused by the key below.
        QSignalSpy pressed(refresh, &QAbstractButton::clicked);
        QWidget *focused = QApplication::focusWidget();
        // The key is sent to the focused widget, which must lie inside the page; focus left
        // elsewhere would test another part of the window.
        QVERIFY(focused && shown->isAncestorOf(focused));
        QTest::keyClick(focused, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        // Exactly one click: zero means the key was not handled, two that it was handled twice.
        QCOMPARE(pressed.count(), 1);
        // The key has started a new audit, which may take up to 60 seconds and has to end before
        // the fixture is torn down.
        if (auto *audit = qobject_cast<DbAuditScreen *>(shown))
            QTRY_VERIFY_WITH_TIMEOUT(!audit->isRunning(), 60000);
        c.settle();
    }
};

} // namespace ormelune

// Stands outside the namespace, hence the qualified name. The moc include below is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(ormelune::TestAccessibleNames)
#include "test_accessible_names.moc"
