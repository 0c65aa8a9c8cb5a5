/*
 * Checks that cards can be reached and opened with the keyboard alone, on screens across the
 * application. Most cases fill a CollectionFixture with seed(), open a page from screenFor(),
 * press Tab through tabTo() until the named card has focus, and look at its mark with
 * checkMarked(). A key press follows, and opened() tells whether the expected page or sheet
 * appeared. The order matters: the page must have finished loading and hold the focus before Tab
 * is pressed. The table rows, the object names of the widgets and the strings in the two lookup
 * functions have to agree.
 */
#include "screens/collection/collection_fixture.h"

#include "models/biblio_document.h"
#include "models/culture_template.h"
#include "repositories/biblio_document_repository.h"
#include "repositories/biblio_document_writes.h"
#include "repositories/bonsai_repository.h"
#include "repositories/culture_template_repository.h"
#include "repositories/culture_template_writes.h"
#include "screens/care/planned_works/travaux_planifies_screen.h"
#include "screens/care/programmes/culture_template_edit_screen.h"
#include "screens/care/programmes/culture_templates_screen.h"
#include "screens/catalogue/espece_detail_screen.h"
#include "screens/catalogue/especes_screen.h"
#include "screens/catalogue/substrats_screen.h"
#include "screens/collection/bonsai_detail_screen.h"
#include "screens/collection/bonsai_gallery_screen.h"
#include "screens/collection/collection_bonsai_screen.h"
#include "screens/collection/collection_pot_screen.h"
#include "screens/collection/home_screen.h"
#include "screens/collection/pot_detail_screen.h"
#include "screens/library/bibliotheque_screen.h"
#include "screens/library/document_detail_screen.h"
#include "screens/settings/reglages_screen.h"
#include "support/pdf_fixtures.h"
#include "support/screenshots.h"
#include "widgets/app_theme.h"
#include "widgets/collection_grid_view.h"
#include "widgets/focus_ring.h"
#include "widgets/intervention_photos_sheet.h"
#include "widgets/overlay_dialog.h"
#include "widgets/photo_viewer.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QTabWidget>
#include <QtTest>

namespace ormelune {

namespace {

// Fixed moments at nine o'clock local time, in milliseconds since the epoch: kPast dates the done
// work and its photo, kFuture the planned work.
const qint64 kPast = QDateTime(QDate(2025, 5, 2), QTime(9, 0)).toMSecsSinceEpoch();
const qint64 kFuture = QDateTime(QDate(2026, 4, 20), QTime(9, 0)).toMSecsSinceEpoch();

// The collection every case draws on: two trees (the first with a done
// work and its photo, the second with a planned work), a pot, a species, a
// programme and a document.
void seed(CollectionFixture &f)
{
    // Both works and the photo refer to this type by its uuid.
    f.db->insert("tache_type", Row{{"uuid", "tt-taille"}, {"libelle", "Taille"}, {"couleur", "#FF0000"}});
    f.tree("t1", "Momiji du jardin", 2);
    f.tree("t2", "Pin noir", 1);
    f.db->insert("travail",
                 Row{{"uuid", "w1"},
                     {"bonsai_uuid", "t1"},
                     {"tache_type_uuid", "tt-taille"},
                     {"done", 1},
                     {"planned_date", kPast},
                     {"done_date", kPast}});
    // This work has no photo, so the "planned work" case also shows that the photo sheet opens for
    // a work without pictures.
    f.db->insert("travail",
                 Row{{"uuid", "w2"},
                     {"bonsai_uuid", "t2"},
                     {"tache_type_uuid", "tt-taille"},
                     {"done", 0},
                     {"planned_date", kFuture}});
    // The file and the row below must carry the same relative path, otherwise the row would point
    // at a picture that is not there.
    f.picture("photos/t1/taille.jpg");
    f.db->insert("photo",
                 Row{{"uuid", "ph1"},
                     {"path", "photos/t1/taille.jpg"},
                     {"type", "travail"},
                     {"bonsai_uuid", "t1"},
                     {"travail_uuid", "w1"},
                     {"tache_type_uuid", "tt-taille"},
                     {"created_at", kPast}});
    f.pot("p1", "Tokoname ovale");
    f.espece("pin", "Pin", "conifère");
    CultureTemplateWrites::insertTemplate(
        CultureTemplate("Printemps", std::nullopt, "#9C27B0", false, 7, {.uuid = "prog-1"}));
    // The file name has to equal the one given to the document inserted next, since that is all
    // that links the two.
    TestEnv::writeFile(f.root + "/biblio_documents/guide.pdf", PdfFixtures::onePage(QSizeF(595.28, 841.89)));
    BiblioDocumentWrites::insert(BiblioDocument("Guide du pin", "guide.pdf", "pdf", 10, {}));
}

ScreenPage *screenFor(const QString &screen)
{
    // Each branch returns a new page that the callers hand straight to the fixture's open(). The
    // strings are those of the "screen" column, so a new table row needs a branch here.
    if (screen == "collection")
        return new CollectionBonsaiScreen;
    if (screen == "pots")
        return new CollectionPotScreen;
    // The lookup result is dereferenced without a check, so seed() must have inserted t1 before
    // this is called.
    if (screen == "tree")
        return new BonsaiDetailScreen(*BonsaiRepository::instance().fetchBonsaiByUuid("t1"));
    if (screen == "planned")
        return new TravauxPlanifiesScreen;
    if (screen == "gallery")
        return new BonsaiGalleryScreen("t1");
    if (screen == "species")
        return new EspecesScreen;
    if (screen == "programmes")
        return new CultureTemplatesScreen;
    if (screen == "library")
        return new BibliothequeScreen;
    if (screen == "home")
        return new HomeScreen;
    if (screen == "settings")
        return new ReglagesScreen;
    // A misspelt name ends the whole run here; qFatal() does not return, so no value is needed
    // after it.
    qFatal("unknown screen %s", qPrintable(screen));
}

// What the click on the card opens, seen from the window.
bool opened(const CollectionFixture &f, const QString &what)
{
    // Pages are recognised by the type of the Navigator's current page: a failed cast gives null,
    // which becomes false.
    ScreenPage *page = f.nav.currentPage();
    if (what == "treePage")
        return qobject_cast<BonsaiDetailScreen *>(page);
    if (what == "potPage")
        return qobject_cast<PotDetailScreen *>(page);
    if (what == "viewer")
        return qobject_cast<PhotoViewer *>(page);
    // The photo sheet is not a page of the Navigator, so it is searched for among the children of
    // the window.
    if (what == "workPhotos")
        return f.nav.window()->findChild<InterventionPhotosSheet *>();
    if (what == "speciesPage")
        return qobject_cast<EspeceDetailScreen *>(page);
    if (what == "programmeEditor")
        return qobject_cast<CultureTemplateEditScreen *>(page);
    if (what == "documentPage")
        return qobject_cast<DocumentDetailScreen *>(page);
    if (what == "collection")
        return qobject_cast<CollectionBonsaiScreen *>(page);
    if (what == "speciesList")
        return qobject_cast<EspecesScreen *>(page);
    return false;
}

// Presses Tab, as a grower would, until the keyboard reaches a control
// named `name`; null when a whole turn of the page never gets there.
QWidget *tabTo(const QString &name)
{
    // Kept to notice a complete turn: when the focus is back here after at least one press, the
    // name is not on the route.
    QWidget *start = QApplication::focusWidget();
    // The limit ends the search when the focus circles among controls without coming back to the
    // starting one.
    for (int presses = 0; presses < 200; ++presses) {
        QWidget *focused = QApplication::focusWidget();
        // On the first pass the focus is the start by definition, hence the test on presses. A
        // starting control that already has the wanted name is returned without any press.
        if (!focused || (presses > 0 && focused == start))
            return nullptr;
        if (focused->objectName() == name)
            return focused;
        QTest::keyClick(focused, Qt::Key_Tab);
    }
    return nullptr;
}

// The card the keyboard is on is plainly marked: the ring around a card
// that is a widget, the view's own mark on the current card of a grid.
void checkMarked(QWidget *card)
{
    // Grids draw the mark on their current card, so a ring around the whole view would be a
    // second, misleading one. There the check is that a current card exists.
    if (FocusRing::isMarkedInside(card)) {
        QVERIFY2(!FocusRing::visibleRing(), "no ring around the whole grid");
        // CollectionGridView gives its current card as a plain number, where a negative one means
        // none; the other grids are item views with a model index.
        if (auto *grid = qobject_cast<CollectionGridView *>(card))
            QVERIFY(grid->currentIndex() >= 0);
        else
            QVERIFY(qobject_cast<QAbstractItemView *>(card)->currentIndex().isValid());
        return;
    }
    QWidget *ring = FocusRing::visibleRing();
    QVERIFY2(ring, "a ring on the card");
    // The ring is a child of the card and is measured in the card's own coordinates. For a card of
    // 200 by 80 it must lie at 0, 0 with that same size, so it covers the card exactly.
    QCOMPARE(ring->parentWidget(), card);
    QCOMPARE(ring->geometry(), card->rect());
}

} // namespace

class TestKeyboardCards : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Done once for the application object, before any window exists, so every case runs with
        // the same theme and the focus ring in place.
        AppTheme::apply(*qApp);
        FocusRing::install(*qApp);
    }

    void tabReachesTheCardAndTheKeyOpensIt_data()
    {
        // "screen" goes to screenFor(), "card" is the object name tabTo() looks for, and "opens"
        // is a word opened() knows. The key travels as an int and is turned back into a Qt::Key
        // when pressed.
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QString>("card");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("opens");
        QTest::addColumn<QString>("after"); // the card's own control Tab reaches next ("": not checked)

        QTest::newRow("tree card") << "collection"
                                   << "bonsaiGrid" << int(Qt::Key_Return) << "treePage"
                                   << "";
        QTest::newRow("pot card") << "pots"
                                  << "potGrid" << int(Qt::Key_Space) << "potPage"
                                  << "";
        // The row and the button on it are separate stops: Tab goes from the picture to the
        // button, and Shift+Tab comes back.
        QTest::newRow("work row of the tree page") << "tree"
                                                   << "cardPicture" << int(Qt::Key_Return) << "workPhotos"
                                                   << "cardAddPhotoButton";
        QTest::newRow("planned work") << "planned"
                                      << "plannedList" << int(Qt::Key_Enter) << "workPhotos"
                                      << "";
        QTest::newRow("photo tile of the gallery") << "gallery"
                                                   << "galleryGrid" << int(Qt::Key_Return) << "viewer"
                                                   << "";
        QTest::newRow("species tile") << "species"
                                      << "especesView" << int(Qt::Key_Space) << "speciesPage"
                                      << "";
        QTest::newRow("programme card") << "programmes"
                                        << "templatesView" << int(Qt::Key_Return) << "programmeEditor"
                                        << "";
        QTest::newRow("document card") << "library"
                                       << "documentGrid" << int(Qt::Key_Return) << "documentPage"
                                       << "";
        QTest::newRow("home tile") << "home"
                                   << "bonsaiTile" << int(Qt::Key_Return) << "collection"
                                   << "bonsaiTilePencil";
        QTest::newRow("settings entry") << "settings"
                                        << "especesEntry" << int(Qt::Key_Enter) << "speciesList"
                                        << "";
    }
    void tabReachesTheCardAndTheKeyOpensIt()
    {
        QFETCH(QString, screen);
        QFETCH(QString, card);
        QFETCH(int, key);
        QFETCH(QString, opens);
        QFETCH(QString, after);
        CollectionFixture f;
        seed(f);
        ScreenPage *page = f.open(screenFor(screen));
        // A welcome dialog would stand between the keyboard and the tiles, so it is dismissed
        // before the focus is awaited.
        if (auto *home = qobject_cast<HomeScreen *>(page); home && home->welcomeDialog())
            home->welcomeDialog()->reject();
        // The programmes are loaded after the page opens; Tab pressed earlier could pass before
        // the cards are there.
        if (auto *programmes = qobject_cast<CultureTemplatesScreen *>(page))
            QTRY_VERIFY(!programmes->isLoading());
        // tabTo() starts from the focused control and gives up when there is none, so the focus
        // must have settled inside the page.
        QTRY_VERIFY(QApplication::focusWidget() && page->isAncestorOf(QApplication::focusWidget()));

        QWidget *reached = tabTo(card);
        QVERIFY2(reached, qPrintable(card + " is never reached by Tab"));
        checkMarked(reached);

        if (!after.isEmpty()) {
            // The card's own buttons come right after it.
            QTest::keyClick(reached, Qt::Key_Tab);
            // Going back with Backtab proves the order in both directions and returns the focus to
            // the card, where the opening key is sent next.
            QCOMPARE(QApplication::focusWidget()->objectName(), after);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
            QCOMPARE(QApplication::focusWidget(), reached);
        }

        // Key_Enter is the key of the numeric pad, and a real press of it carries the keypad
        // modifier; Return and Space carry none.
        QTest::keyClick(reached, Qt::Key(key), key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        // Retried, because the page or sheet may appear only after events have been processed.
        QTRY_VERIFY2(opened(f, opens), qPrintable(opens + " not opened"));
    }

    // Pictures of a focused card of each kind, wide and narrow, for a person
    // to check that the mark is plain and whole.
    void focusedCardScreenshots_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QString>("card");
        QTest::newRow("tree card") << "collection"
                                   << "bonsaiGrid";
        QTest::newRow("work row") << "tree"
                                  << "cardPicture";
        QTest::newRow("photo tile") << "gallery"
                                    << "galleryGrid";
        QTest::newRow("home tile") << "home"
                                   << "bonsaiTile";
        QTest::newRow("programme card") << "programmes"
                                        << "templatesView";
        QTest::newRow("species tile") << "species"
                                      << "especesView";
    }
    void focusedCardScreenshots()
    {
        QFETCH(QString, screen);
        QFETCH(QString, card);
        // Tested before any fixture is built, so an ordinary run spends no time on these cases.
        if (!screenshotsWanted())
            QSKIP("ORMELUNE_SCREENSHOTS not set");
        // Each width gets a fresh fixture, so the second picture does not depend on what the first
        // pass left behind. The file name holds both values, such as keyboard_card_home_600.
        for (int width : {1280, 600}) {
            CollectionFixture f(QSize(width, 760));
            seed(f);
            ScreenPage *page = f.open(screenFor(screen));
            if (auto *home = qobject_cast<HomeScreen *>(page); home && home->welcomeDialog())
                home->welcomeDialog()->reject();
            if (auto *programmes = qobject_cast<CultureTemplatesScreen *>(page))
                QTRY_VERIFY(!programmes->isLoading());
            QTRY_VERIFY(QApplication::focusWidget() && page->isAncestorOf(QApplication::focusWidget()));
            // Besides checking that the card is reachable, this leaves the focus on it, which is
            // what the picture is meant to show.
            QVERIFY(tabTo(card));
            saveScreenshot(&f.nav, QStringLiteral("keyboard_card_%1_%2").arg(screen).arg(width));
        }
    }

    // The grids open the card the grower sees marked, and a key held down
    // opens it once.
    void gridOpensTheMarkedCardOnce()
    {
        CollectionFixture f;
        seed(f);
        f.open(new CollectionBonsaiScreen);
        auto *grid = qobject_cast<CollectionGridView *>(tabTo("bonsaiGrid"));
        QVERIFY(grid);
        // The grid starts on its first card, so one press of Right marks the second, index 1.
        QCOMPARE(grid->currentIndex(), 0);
        QTest::keyClick(grid, Qt::Key_Right);
        // Read from the grid rather than from the seeded names, so the case does not depend on how
        // the trees are sorted.
        const QString chosen = grid->item(1).title;
        QSignalSpy opens(grid, &CollectionGridView::activated);
        // The last argument marks the press as an automatic repeat, as sent while a key is held
        // down. The event is built by hand because keyClick() sends only fresh presses.
        QKeyEvent held(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(grid, &held);
        // The repeated press opens nothing; the fresh one that follows gives exactly one
        // activation.
        QCOMPARE(opens.count(), 0);
        QTest::keyClick(grid, Qt::Key_Return);
        QCOMPARE(opens.count(), 1);
        // The title shows that the marked second card was opened and not the first.
        QTRY_COMPARE(f.nav.currentPage()->title(), chosen);
    }

    // A card that opens in place keeps the ring: the keys that open it are
    // not a pointer click.
    void cardOpeningInPlaceKeepsTheRing()
    {
        CollectionFixture f;
        // No seed() here: the shipped assets are put in place before the screen is built, and the
        // case expects a sheet to be found among them.
        f.env.installShippedAssets();
        f.open(new SubstratsScreen);
        f.find<QTabWidget>("substratsTabs")->setCurrentIndex(1);
        QTRY_VERIFY(QApplication::focusWidget());
        QWidget *sheet = tabTo("substratSheet");
        QVERIFY(sheet);
        QVERIFY(FocusRing::visibleRing());
        const QWidget *details = sheet->findChild<QWidget *>("cardDetails");
        QVERIFY(details);
        // isVisibleTo() asks about the details relative to their sheet, so the answer does not
        // change with the state of the window around it.
        QVERIFY(!details->isVisibleTo(sheet));
        QTest::keyClick(sheet, Qt::Key_Space);
        QVERIFY(details->isVisibleTo(sheet));
        QWidget *ring = FocusRing::visibleRing();
        QVERIFY(ring);
        QCOMPARE(ring->parentWidget(), sheet);
        // Opening the details changes the height of the sheet, and the layout may settle later, so
        // the ring is given time to follow the new size.
        QTRY_COMPARE(ring->geometry(), sheet->rect());
        // Either key toggles the card: Space opened it, Return closes it again.
        QTest::keyClick(sheet, Qt::Key_Return);
        QVERIFY(!details->isVisibleTo(sheet));
    }
};

} // namespace ormelune

QTEST_MAIN(ormelune::TestKeyboardCards)
#include "test_keyboard_cards.moc"
