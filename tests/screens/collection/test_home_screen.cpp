/*
 * Drives the collection's home page inside a real application shell, through simulated clicks and
 * keys, and checks what the user would see and what lands on disk. Tests that need the whole shell
 * build a Fixture, which prepares a fresh data root, starts the shell and settles the welcome
 * dialog. From there a test acts on widgets found by object name, then reads the navigator, the
 * tiles, the picture files or the configuration. File choices are queued before the click that
 * asks for them. Work finished by the event loop is awaited with the QTRY macros, so those waits
 * must stay ahead of the checks that rely on them.
 */
#include "models/travail.h"
#include "platform/external_opener.h"
#include "platform/pickers.h"
#include "screens/care/calendar/calendrier_global_screen.h"
#include "screens/collection/home_screen.h"
#include "screens/settings/reglages_screen.h"
#include "screens/shell/bonsai_app.h"
#include "services/photos/app_image_provider.h"
#include "storage/app_config_service.h"
#include "storage/app_paths.h"
#include "support/image_fixtures.h"
#include "support/screenshots.h"
#include "support/test_env.h"
#include "utils/maker_info.h"
#include "widgets/app_theme.h"
#include "widgets/crop_screen.h"
#include "widgets/filter_chip_button.h"
#include "widgets/floating_button_stack.h"
#include "widgets/flow_layout.h"
#include "widgets/focus_ring.h"
#include "widgets/french_date_dialog.h"
#include "widgets/grid_column_dialog.h"
#include "widgets/image_box.h"
#include "widgets/line_icons.h"
#include "widgets/navigator.h"
#include "widgets/overlay_dialog.h"
#include "widgets/pill_badge.h"
#include "widgets/routes.h"
#include "widgets/search_bar_field.h"
#include "widgets/search_picker_sheet.h"
#include "widgets/snack_bar.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

namespace ormelune {

using namespace ImageFixtures;

namespace {

// A file that cannot be opened gives the same empty array as an empty file, so a before and after
// comparison is only telling when the first read found bytes.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The shell on a fresh data root, its window at the size asked, the welcome
// dialog answered or left as the test says.
struct Fixture
{
    // Declared first because root is initialised from it, and because members are destroyed in
    // reverse order: the shell goes away while the environment still exists.
    TestEnv env;
    // This initialiser runs before the constructor's body, so the data root is ready by the time
    // the assets are installed and the shell is built.
    QString root = env.initRoot();
    std::unique_ptr<BonsaiApp> shell;

    explicit Fixture(QSize window = QSize(1280, 800), bool keepWelcome = false)
    {
        env.installShippedAssets();
        // The image provider and the pickers are shared by the whole process; without these two
        // calls a picture cached or an answer queued by an earlier test would reach this one.
        AppImageProvider::instance().clear();
        Pickers::clearQueuedAnswers();
        // Must come last: the shell is built on the root, assets and empty queues prepared above.
        start(window, keepWelcome);
    }
    // Drops answers a test queued but did not use, so that a failed test does not feed the next
    // one.
    ~Fixture() { Pickers::clearQueuedAnswers(); }

    // Also called by a test that restarts the application on the same root, which is why it
    // touches neither the environment nor the queues. It returns with the window exposed and,
    // unless keepWelcome is set, with the welcome dialog gone.
    void start(QSize window, bool keepWelcome)
    {
        shell = std::make_unique<BonsaiApp>();
        shell->resize(window);
        shell->show();
        QVERIFY(QTest::qWaitForWindowExposed(shell.get()));
        QCoreApplication::processEvents();
        if (!keepWelcome && home()->welcomeDialog()) {
            // A QPointer turns null when the dialog is destroyed, so the wait below lasts until
            // the dialog has really gone, not merely until it is hidden.
            QPointer<OverlayDialog> welcome = home()->welcomeDialog();
            welcome->reject();
            QTRY_VERIFY(!welcome);
        }
    }

    HomeScreen *home() const { return shell->homeScreen(); }
    Navigator *nav() const { return shell->navigator(); }
    template <typename T = QWidget>
    T *find(const char *name) const
    {
        // Searches the shell's whole tree by object name and type, and gives null when nothing
        // matches. A widget inside an open dialog is found the same way as long as the dialog
        // belongs to the shell's tree.
        return shell->findChild<T *>(QLatin1String(name));
    }
    // The tiles follow a naming pattern: kind "pot" looks up "potTileImage", just as
    // replacePicture() looks up "potTilePencil". Renaming those objects breaks both helpers.
    ImageBox *tileImage(const QString &kind) const { return find<ImageBox>(qPrintable(kind + "TileImage")); }
    QString snack() const
    {
        SnackBar *bar = SnackBar::find(shell.get());
        // A missing bar and a hidden one both read as an empty string, so a message still held by
        // a hidden bar is not mistaken for one on screen.
        return bar && bar->isVisible() ? bar->text() : QString();
    }

    // Pencil, pick, crop: returns the crop page shown, or null.
    CropScreen *replacePicture(const QString &kind, const QString &picked)
    {
        // The answer has to be queued before the click, since the pencil asks for a file while the
        // click is being handled.
        Pickers::queueAnswer(QStringList{picked});
        QTest::mouseClick(find<QToolButton>(qPrintable(kind + "TilePencil")), Qt::LeftButton);
        // The page is read right after the click, with no wait. When the picked file was refused
        // the current page is still the home, the cast fails and the caller gets null.
        return qobject_cast<CropScreen *>(nav()->currentPage());
    }
};

} // namespace

// Qt Test runs each private slot as a test, and a slot with the same name plus "_data" supplies
// its rows. A helper added among these slots would be run as a test too, so helpers belong in
// Fixture.
class TestHomeScreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The expected sides agree with 24 pixels taken off each dimension and the length shared by
    // the pair then halved. For 1000x700 that is (1000 - 24) / 2 = 488; for 1000x400 the height
    // allows only 400 - 24 = 376; stacked at 500x700 it is (700 - 24) / 2 = 338. At 601 wide, 577
    // / 2 rounds down to 288, and 10x10 would give a negative side, held at 0.
    void tileSideRule_data()
    {
        QTest::addColumn<QSize>("area");
        QTest::addColumn<int>("side");
        QTest::newRow("1000x700 side by side") << QSize(1000, 700) << 488;
        QTest::newRow("1000x400 held by the height") << QSize(1000, 400) << 376;
        QTest::newRow("500x700 stacked") << QSize(500, 700) << 338;
        QTest::newRow("600 wide is stacked") << QSize(600, 900) << 438;
        QTest::newRow("601 wide is side by side") << QSize(601, 900) << 288;
        QTest::newRow("too small never negative") << QSize(10, 10) << 0;
    }
    void tileSideRule()
    {
        QFETCH(QSize, area);
        QFETCH(int, side);
        QCOMPARE(HomeScreen::tileSideFor(area), side);
    }

    void keyboardWalksTheHome_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::newRow("1280") << QSize(1280, 800);
        QTest::newRow("600") << QSize(600, 800);
    }
    void keyboardWalksTheHome()
    {
        QFETCH(QSize, window);
        Fixture f(window, true);
        // The welcome message closes with Escape; the home keeps the keys.
        QTRY_VERIFY(f.home()->welcomeDialog());
        QPointer<OverlayDialog> welcome = f.home()->welcomeDialog();
        // Keys are sent to whatever holds the focus, so the test waits for the dialog to take it;
        // sent earlier, Escape could go to a widget of the page beneath.
        QTRY_VERIFY(welcome->isAncestorOf(QApplication::focusWidget()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!welcome);
        // Once the dialog is gone the focus must come back into the home page, otherwise the Tab
        // walk below would have no starting point there.
        QTRY_VERIFY(f.home()->isAncestorOf(QApplication::focusWidget()));
        QCOMPARE(f.nav()->currentPage(), f.home());

        // Tab goes round the page as it reads: the bar's icons left to right,
        // then the tiles; each stop wears the focus ring.
        QStringList walked;
        // Twelve steps are taken without assuming where the walk begins; the checks after the loop
        // look for an order inside the list, not for fixed positions.
        for (int i = 0; i < 12; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget *focused = QApplication::focusWidget();
            walked << focused->objectName();
            // The maker's link wears it around its words, in the label's parent.
            QWidget *host = qobject_cast<QLabel *>(focused) ? focused->parentWidget() : focused;
            // Checking the ring's parent as well as its presence catches a ring left behind on the
            // previous stop.
            QVERIFY2(FocusRing::visibleRing() && FocusRing::visibleRing()->parentWidget() == host,
                     qPrintable(focused->objectName()));
        }
        const QString bar = "groupEntryButton,calendarButton,especesButton,bibliothequeButton,settingsButton";
        QVERIFY2(walked.join(',').contains(bar), qPrintable(walked.join(',')));
        // The list is joined to itself so that a run that starts near the end of the twelve steps
        // and finishes at their beginning still matches. The closing comma keeps
        // "bonsaiTilePencil" from passing for "bonsaiTile".
        QVERIFY2((walked + walked).join(',').contains(bar + ",bonsaiTile,"), qPrintable(walked.join(',')));
        for (const char *stop : {"potTile", "bonsaiTilePencil", "potTilePencil"})
            QVERIFY2(walked.contains(stop), stop);

        // Space opens the settings, Escape comes back to the same icon.
        while (QApplication::focusWidget()->objectName() != "settingsButton")
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QTRY_VERIFY(qobject_cast<ReglagesScreen *>(f.nav()->currentPage()));
        // The settings page must not open with the keyboard already on its back button, where a
        // second press of Space would leave it again.
        QVERIFY(QApplication::focusWidget()->objectName() != "appBarBack");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QCOMPARE(f.nav()->currentPage(), f.home());
        // The focus returns to the icon that opened the page, so a keyboard user goes on from
        // where they were.
        QCOMPARE(QApplication::focusWidget()->objectName(), "settingsButton");
        saveScreenshot(f.shell.get(), "home_focus_" + QString::number(window.width()));
    }

    // The greeting opens whole, nothing cut, with the keyboard on "Fermer":
    // Return closes it. Return on a tile's pencil changes its picture, on
    // the tile itself opens the collection.
    // The maker's link, in the welcome message and under the tiles: reached
    // by Tab, it wears the ring around its words, and its words are drawn
    // as they were.
    void linksKeepTheirWordsUnderTheRing_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::newRow("1280") << QSize(1280, 800);
        QTest::newRow("600") << QSize(600, 800);
    }
    // Each link is grabbed before it gets the focus and again after, and the two images must be
    // identical. The ring belongs to the link's parent, so it is not part of the link's own grab
    // and any difference would come from the words themselves.
    void linksKeepTheirWordsUnderTheRing()
    {
        QFETCH(QSize, window);
        Fixture f(window, true);
        QTRY_VERIFY(f.home()->welcomeDialog());
        QPointer<OverlayDialog> welcome = f.home()->welcomeDialog();
        QTRY_VERIFY(welcome->isAncestorOf(QApplication::focusWidget()));
        const QString tag = QString::number(window.width());

        // The order matters: the first link lives in the welcome dialog, which is closed at the
        // end of the first pass so that Tab can reach the second one on the page.
        for (const char *name : {"welcomeMakerLink", "makerLink"}) {
            auto *link = f.find<QLabel>(name);
            QVERIFY(link);
            const QImage plain = link->grab().toImage();
            // The bound of 24 steps ends the search when the link cannot be reached by Tab; the
            // comparison after the loop then fails instead of the test hanging.
            for (int i = 0; i < 24 && QApplication::focusWidget() != link; ++i)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), link);
            QWidget *ring = FocusRing::visibleRing();
            QVERIFY(ring);
            QCOMPARE(ring->parentWidget(), link->parentWidget());
            QCOMPARE(link->grab().toImage(), plain);
            if (screenshotsWanted())
                saveScreenshot(f.shell.get(), QStringLiteral("%1_focused_%2").arg(name, tag));
            // True on the first pass only, as the pointer is null once the dialog has been
            // destroyed.
            if (welcome) {
                welcome->reject();
                QTRY_VERIFY(!welcome);
            }
        }
    }

    void returnOnTheWelcomeAndTheTiles_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::newRow("1280") << QSize(1280, 800);
        QTest::newRow("600") << QSize(600, 800);
    }
    void returnOnTheWelcomeAndTheTiles()
    {
        QFETCH(QSize, window);
        Fixture f(window, true);
        QPointer<OverlayDialog> welcome = f.home()->welcomeDialog();
        QVERIFY(welcome);
        auto *close = f.find<QPushButton>("welcomeCloseButton");
        QTRY_COMPARE(QApplication::focusWidget(), close);
        auto *scroll = f.find<QScrollArea>("welcomeScroll");
        // A scroll range of zero means the whole message fits in its view, which is how "nothing
        // cut" is measured at both window sizes.
        QCOMPARE(scroll->verticalScrollBar()->maximum(), 0);
        QCOMPARE(scroll->widget()->geometry().topLeft(), QPoint(0, 0));
        // The button's rectangle is mapped into the dialog's coordinates before the comparison,
        // because its own geometry is relative to its direct parent.
        QVERIFY(welcome->panelGeometry().contains(QRect(close->mapTo(welcome, QPoint()), close->size())));
        saveScreenshot(f.shell.get(), "home_welcome_" + QString::number(window.width()));
        QTest::keyClick(close, Qt::Key_Return);
        QTRY_VERIFY(!welcome);

        // An empty list stands for a picker closed without a choice: the request is counted, yet
        // no crop page opens and the home stays current.
        Pickers::queueAnswer(QStringList{});
        // The count is compared with its value before the key press, so requests recorded by
        // earlier tests do not matter.
        const qsizetype asked = Pickers::requestsSeen().size();
        auto *pencil = f.find<QToolButton>("bonsaiTilePencil");
        pencil->setFocus(Qt::TabFocusReason);
        QTest::keyClick(pencil, Qt::Key_Return);
        QCOMPARE(Pickers::requestsSeen().size(), asked + 1);
        QCOMPARE(f.nav()->currentPage(), f.home());
        f.find("bonsaiTile")->setFocus(Qt::TabFocusReason);
        QTest::keyClick(f.find("bonsaiTile"), Qt::Key_Return);
        QTRY_VERIFY(f.nav()->currentPage() != f.home());
    }

    void tilesAtTwoWindowSizes_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<bool>("stacked");
        QTest::newRow("1280x800") << QSize(1280, 800) << false;
        QTest::newRow("600x800") << QSize(600, 800) << true;
    }
    void tilesAtTwoWindowSizes()
    {
        QFETCH(QSize, window);
        QFETCH(bool, stacked);
        Fixture f(window);
        QWidget *area = f.find("homeTileArea");
        QCOMPARE(f.home()->tilesStacked(), stacked);
        // The side is checked against the rule applied to the area as laid out, so this test
        // covers the use of the rule and tileSideRule covers its numbers.
        QCOMPARE(f.home()->tileSide(), HomeScreen::tileSideFor(area->size()));
        const QRect bonsai = f.find("bonsaiTile")->geometry();
        const QRect pot = f.find("potTile")->geometry();
        QCOMPARE(bonsai.size(), QSize(f.home()->tileSide(), f.home()->tileSide()));
        QCOMPARE(pot.size(), bonsai.size());
        QVERIFY(area->rect().contains(bonsai) && area->rect().contains(pot));
        // QRect's bottom() and right() give the last pixel inside, hence the + 1 before the gap of
        // 8. A tile with top 10 and height 100 has its bottom at 109, and the next one starts at
        // 118.
        if (stacked)
            QCOMPARE(pot.top(), bonsai.bottom() + 1 + 8);
        else
            QCOMPARE(pot.left(), bonsai.right() + 1 + 8);
        // The pair is centred.
        const QRect pair = bonsai.united(pot);
        // One pixel of tolerance, because centres are whole numbers and an odd remainder cannot be
        // split evenly.
        QVERIFY(qAbs(pair.center().x() - area->rect().center().x()) <= 1);
        QVERIFY(qAbs(pair.center().y() - area->rect().center().y()) <= 1);
        // Both seeded pictures are shown, fitted whole inside the square.
        for (const QString kind : {"bonsai", "pot"}) {
            ImageBox *box = f.tileImage(kind);
            QTRY_VERIFY(!box->shownImage().isNull());
            const QRect shown = box->pictureRect();
            QVERIFY(box->rect().contains(shown));
            // The drawn rectangle must keep the picture's proportions. The small tolerance absorbs
            // the rounding of its sides to whole pixels, and the division is done in double so
            // that it is not cut to an integer.
            const double ratio = double(box->shownImage().width()) / box->shownImage().height();
            QVERIFY(qAbs(double(shown.width()) / shown.height() - ratio) < 0.02);
        }
        // The maker's address sits below the tiles, inside the window.
        QWidget *link = f.find("makerLink");
        QVERIFY(link->isVisible());
        // The link's bottom edge is mapped to the window's coordinates, so the check holds however
        // deeply the link is nested.
        QVERIFY(link->mapTo(f.shell.get(), QPoint(0, link->height())).y() <= window.height());
    }

    // Sets up its own environment instead of a Fixture, because the user's picture has to be in
    // place after the root exists and before the shell is built. The bytes are compared, so even a
    // re-encoding that looks the same would fail.
    void seededPicturesAreNeverRewritten()
    {
        TestEnv env;
        env.installShippedAssets();
        const QString root = env.initRoot();
        const QString mine = ImageFixtures::write(root + "/photos/home/bonsai.jpg", jpeg(marked(40, 30)));
        const QByteArray before = readAll(mine);
        BonsaiApp shell;
        QCOMPARE(shell.homeScreen()->bonsaiPicturePath(), mine);
        QCOMPARE(readAll(mine), before);
        QVERIFY(QFileInfo(root + "/photos/home/pot.jpg").size() > 0); // the missing one is seeded
    }

    void tilesActionsAndLinkOpenTheirPages_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("page");
        QTest::newRow("tree tile") << "bonsaiTile"
                                   << "collectionBonsaiScreen";
        QTest::newRow("pot tile") << "potTile"
                                  << "collectionPotScreen";
        QTest::newRow("Saisie groupée") << "groupEntryButton"
                                        << "groupEntryScreen";
        QTest::newRow("Calendrier global") << "calendarButton"
                                           << "calendrierGlobalScreen";
        QTest::newRow("Fiches espèces") << "especesButton"
                                        << "especesScreen";
        QTest::newRow("Bibliothèque") << "bibliothequeButton"
                                      << "bibliothequeScreen";
        QTest::newRow("Paramètres") << "settingsButton"
                                    << "reglagesScreen";
    }
    void tilesActionsAndLinkOpenTheirPages()
    {
        QFETCH(QString, button);
        QFETCH(QString, page);
        Fixture f;
        // Looked up as QAbstractButton, the common base that lets one test serve both the tiles
        // and the icons of the bar.
        auto *target = f.find<QAbstractButton>(qPrintable(button));
        QVERIFY(target);
        QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(target->width() / 3, target->height() / 2));
        // Two pages means the home plus exactly one more: a click that pushed its page twice would
        // give three.
        QCOMPARE(f.nav()->count(), 2);
        QCOMPARE(f.nav()->currentPage()->objectName(), page);
        QVERIFY(f.nav()->currentPage()->isBackVisible());
        // Opened from the home, the calendar is the global one: it is tied to no bonsai and to no
        // particular date. The cast is null for the other rows, which skip this part.
        if (auto *calendar = qobject_cast<CalendrierGlobalScreen *>(f.nav()->currentPage())) {
            QCOMPARE(calendar->bonsaiUuid(), std::nullopt);
            QCOMPARE(calendar->focusDate(), std::nullopt);
        }
        QVERIFY(f.nav()->pop());
        QCOMPARE(f.nav()->currentPage(), f.home());
    }

    void appBarTooltipsAndMakerLink()
    {
        Fixture f;
        QStringList tips;
        for (const char *name :
             {"groupEntryButton", "calendarButton", "especesButton", "bibliothequeButton", "settingsButton"}) {
            auto *b = f.find<QToolButton>(name);
            QVERIFY(!b->icon().isNull());
            tips << b->toolTip();
        }
        // The tips were gathered in the order of the names above, so the two lists must be kept in
        // step when an icon is added.
        QCOMPARE(tips,
                 (QStringList{"Saisie groupée", "Calendrier global", "Fiches espèces", "Bibliothèque", "Paramètres"}));
        QVERIFY(MakerInfo::siteUrl().contains(".example/"));

        // Recording lets the test read which address the link asked to open. The setting is shared
        // by the process, so it is switched off again at the end.
        ExternalOpener::setRecordingForTesting(true);
        auto *link = f.find<QLabel>("makerLink");
        QVERIFY(link->text().contains(MakerInfo::siteLabel()));
        QTest::mouseClick(link, Qt::LeftButton, {}, link->rect().center());
        QCOMPARE(ExternalOpener::recordedForTesting(), QStringList{MakerInfo::siteUrl()});
        ExternalOpener::setRecordingForTesting(false);
    }

    void welcomeFlagWrittenOnlyWhenTickedAndClosed_data()
    {
        QTest::addColumn<bool>("tick");
        QTest::addColumn<QString>("way"); // "Fermer", "outside", "escape"
        QTest::addColumn<bool>("showsAgain");
        // The only row that stops the message for good: it takes both the tick and the "Fermer"
        // button. Leaving by Escape or by a click outside discards the tick.
        QTest::newRow("ticked, Fermer") << true << "Fermer" << false;
        QTest::newRow("unticked, Fermer") << false << "Fermer" << true;
        QTest::newRow("ticked, click outside") << true << "outside" << true;
        QTest::newRow("ticked, Escape") << true << "escape" << true;
    }
    void welcomeFlagWrittenOnlyWhenTickedAndClosed()
    {
        QFETCH(bool, tick);
        QFETCH(QString, way);
        QFETCH(bool, showsAgain);
        Fixture f(QSize(1280, 800), true);
        QPointer<OverlayDialog> welcome = f.home()->welcomeDialog();
        QVERIFY(welcome && welcome->isVisible());
        QCOMPARE(f.find<QLabel>("welcomeTitle")->text(), QStringLiteral("Bienvenue 🌿"));
        QVERIFY(f.find<QLabel>("welcomeMaker")->text().endsWith("\n" + MakerInfo::name()));
        auto *box = f.find<QCheckBox>("welcomeDontShowAgain");
        QVERIFY(!box->isChecked());
        // The click lands near the left edge, where the check mark is drawn, because the centre of
        // a wide check box may lie beyond its label and not toggle it.
        if (tick)
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
        QCOMPARE(box->isChecked(), tick);

        // The point (5, 5) is in the dialog's own coordinates: the dialog covers more than its
        // visible panel, so its corner counts as outside.
        if (way == "Fermer")
            QTest::mouseClick(f.find<QPushButton>("welcomeCloseButton"), Qt::LeftButton);
        else if (way == "outside")
            QTest::mouseClick(welcome, Qt::LeftButton, {}, QPoint(5, 5));
        else
            QTest::keyClick(box, Qt::Key_Escape);
        QTRY_VERIFY(!welcome);

        // What the next start reads from the file.
        AppConfigService::resetCacheForTesting();
        QCOMPARE(AppConfigService::load().showWelcomeMessage, showsAgain);
        // The old shell is destroyed first, since start() builds the new one before its assignment
        // would release the old, and two shells would then live side by side.
        f.shell.reset();
        f.start(QSize(1280, 800), true);
        QCOMPARE(f.home()->welcomeDialog() != nullptr, showsAgain);
    }

    void replacedPictureShownAtOnce()
    {
        Fixture f(QSize(1000, 760));
        const QString potPath = f.home()->potPicturePath();
        ImageBox *potBox = f.tileImage("pot");
        // The pot picture has to be loaded before the bonsai one is replaced, or its presence in
        // the cache at the end would prove nothing.
        QTRY_VERIFY(!potBox->shownImage().isNull());

        // The name carries an accent, an emoji and a space, so the path from picker to crop page
        // is tried with more than plain letters. The 400 x 300 picture accounts for the 4:3 ratio
        // expected below.
        const QString picked = write(f.env.home() + "/Images/érable 🍁.png", png(marked(400, 300)));
        CropScreen *crop = f.replacePicture("bonsai", picked);
        QVERIFY(crop);
        QTRY_VERIFY(crop->isReady());
        QCOMPARE(crop->ratioLabel(), QStringLiteral("4:3"));
        QTest::mouseClick(crop->findChild<QToolButton *>("cropConfirmButton"), Qt::LeftButton);
        QTRY_COMPARE(f.nav()->currentPage(), f.home());

        // The cropped picture under the same name, whatever its encoding.
        const QString target = f.root + "/photos/home/bonsai.jpg";
        QImageReader written(target);
        // The target keeps its .jpg name although it holds PNG data, so the reader must judge by
        // content and ignore the suffix.
        written.setDecideFormatFromContent(true);
        QCOMPARE(written.format(), QByteArray("png"));
        QCOMPARE(redQuarter(written.read()), QStringLiteral("tl"));
        // The version counts replacements for each kind separately: the bonsai goes from 0 to 1
        // and the pot stays at 0.
        QCOMPARE(f.home()->pictureVersion("bonsai"), 1);
        QCOMPARE(f.home()->pictureVersion("pot"), 0);
        ImageBox *box = f.tileImage("bonsai");
        QTRY_COMPARE(redQuarter(box->shownImage()), QStringLiteral("tl"));
        // The tile holds a picture decoded near its own size, with room for up to twice its width.
        QVERIFY(box->shownImage().width() <= 2 * box->width());
        // Only the replaced picture left the cache.
        QVERIFY(AppImageProvider::instance().cached(potPath, potBox->requestedBox()).has_value());
        QCOMPARE(QDir(f.root + "/photos/home").entryList(QDir::Files),
                 (QStringList{"bonsai.jpg", "pot.jpg"})); // no temporary file left
    }

    // After the collection moved, the tiles show the pictures where the
    // collection now is, not the old folder's (gone with the move).
    void tilesFollowAMovedCollection()
    {
        Fixture f(QSize(1000, 760));
        QTRY_VERIFY(!f.tileImage("bonsai")->shownImage().isNull());
        const QString moved = f.env.home() + "/Ailleurs/Ormelune";
        const QString grower = write(moved + "/photos/home/bonsai.jpg", png(marked(400, 300)));
        // The configuration is saved before the paths are initialised again, so that they are
        // worked out from the new root.
        AppConfigService::save(
            AppConfig::defaultConfig().copyWith({.rootMode = RootMode::customFs, .rootPath = moved}));
        AppPaths::init();
        // With the old folder gone, a tile that still looked there would have no picture to load,
        // and the checks below could not pass by accident.
        QVERIFY(QDir(f.root + "/photos/home").removeRecursively());

        // Opening the settings and coming back is all that happens between the move and the
        // checks, so the return to the home must be enough to refresh both tiles.
        f.nav()->pushNamed(Routes::settings);
        QTRY_VERIFY(f.nav()->currentPage() != f.home());
        f.nav()->pop();
        QTRY_COMPARE(f.nav()->currentPage(), f.home());
        QCOMPARE(f.home()->bonsaiPicturePath(), grower);
        QCOMPARE(f.tileImage("bonsai")->path(), grower);
        QTRY_COMPARE(redQuarter(f.tileImage("bonsai")->shownImage()), QStringLiteral("tl"));
        // The picture the moved collection lacked is seeded there.
        QCOMPARE(f.tileImage("pot")->path(), moved + "/photos/home/pot.jpg");
        QTRY_VERIFY(!f.tileImage("pot")->shownImage().isNull());
    }

    void badPicturesChangeNothing_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("snack"); // start of the message
        QTest::newRow("not a picture") << "text"
                                       << "Photo non ajoutée : « ";
        QTest::newRow("cannot be read") << "missing"
                                        << "Photo non ajoutée : la photo choisie est introuvable";
        QTest::newRow("a folder") << "folder"
                                  << "Photo non ajoutée : la photo choisie est introuvable";
        // The last two rows leave the message empty because they reach the crop page, and that
        // branch of the test does not compare a message.
        QTest::newRow("crop left") << "back"
                                   << "";
        QTest::newRow("target taken by a folder") << "blocked"
                                                  << "";
    }
    void badPicturesChangeNothing()
    {
        QFETCH(QString, kind);
        QFETCH(QString, snack);
        Fixture f;
        const QString target = f.root + "/photos/home/pot.jpg";
        const QByteArray before = readAll(target);
        QString picked;
        if (kind == "text")
            picked = TestEnv::writeFile(f.env.home() + "/notes.jpg", "ceci n'est pas une image");
        else if (kind == "missing")
            picked = f.env.home() + "/gone.jpg";
        else if (kind == "folder")
            picked = f.env.home();
        else
            picked = write(f.env.home() + "/ok.jpg", jpeg(marked(80, 60)));

        CropScreen *crop = f.replacePicture("pot", picked);
        // These two rows use a valid picture and get as far as cropping; the other three are
        // refused at once, so they must show no crop page and explain themselves in the snack bar.
        if (kind == "back" || kind == "blocked") {
            QVERIFY(crop);
            QTRY_VERIFY(crop->isReady());
            if (kind == "back") {
                QTest::mouseClick(crop->findChild<QToolButton *>("appBarBack"), Qt::LeftButton);
            } else {
                // The rename cannot replace a folder: the write fails whole.
                QVERIFY(QFile::remove(target) && QDir().mkpath(target + "/x"));
                QTest::mouseClick(crop->findChild<QToolButton *>("cropConfirmButton"), Qt::LeftButton);
            }
            QTRY_COMPARE(f.nav()->currentPage(), f.home());
        } else {
            QVERIFY(!crop);
            QCOMPARE(f.nav()->currentPage(), f.home());
            QVERIFY2(f.snack().startsWith(snack), qPrintable(f.snack()));
        }
        // Here the original file was removed by the test itself, so the failure is checked through
        // the log and through the folder still being in place instead of by comparing bytes.
        if (kind == "blocked") {
            QVERIFY(f.env.log().hasAnywhere("⚠️ Erreur lors de la sauvegarde de l'image : "));
            QVERIFY(QFileInfo(target).isDir());
        } else {
            QCOMPARE(readAll(target), before);
        }
        // No row may raise the version, the failed save included: a raised number would announce a
        // new picture that does not exist.
        QCOMPARE(f.home()->pictureVersion("pot"), 0);
    }

    // Larger than the crop page's preview and than any tile: the crop is cut
    // from the whole picture, the tile decodes it small. Pictures past Qt's
    // own decoding limit are the image provider's test.
    void hugePictureIsCroppedAndShownSmall()
    {
        Fixture f;
        QByteArray bytes;
        {
            // The inner block frees the image as soon as it is encoded: 4096 x 3072 pixels at 3
            // bytes each come to about 38 MB.
            QImage huge(4096, 3072, QImage::Format_RGB888);
            huge.fill(Qt::blue);
            // The painter is a temporary that ends with this statement, so painting is over before
            // the image is encoded. The red rectangle is half the width and half the height, the
            // top left quarter that redQuarter() reports as "tl".
            QPainter(&huge).fillRect(0, 0, 2048, 1536, Qt::red);
            bytes = jpeg(huge, 0, 60);
        }
        const QString picked = write(f.env.home() + "/huge.jpg", bytes);
        bytes.clear();
        CropScreen *crop = f.replacePicture("bonsai", picked);
        QVERIFY(crop);
        // Decoding and cropping at this size can outlast the default wait of the QTRY macros, so
        // the slow steps are given up to 60 seconds each.
        QTRY_VERIFY_WITH_TIMEOUT(crop->isReady(), 60000);
        // The crop page must report the size of the full picture, not that of the reduced preview
        // it displays.
        QCOMPARE(crop->pictureSize(), QSize(4096, 3072));
        QTest::mouseClick(crop->findChild<QToolButton *>("cropConfirmButton"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(f.nav()->currentPage(), f.home(), 60000);
        ImageBox *box = f.tileImage("bonsai");
        QTRY_VERIFY_WITH_TIMEOUT(f.home()->pictureVersion("bonsai") == 1 && !box->shownImage().isNull(), 60000);
        QCOMPARE(redQuarter(box->shownImage()), QStringLiteral("tl"));
        QVERIFY(box->shownImage().width() < 2000); // decoded at the tile's size
    }

    // Not a check: with ORMELUNE_SCREENSHOTS=<folder>, saves what a grower sees.
    void screenshots()
    {
        if (!screenshotsWanted())
            QSKIP("ORMELUNE_SCREENSHOTS not set");
        for (const QSize size : {QSize(1280, 800), QSize(600, 800)}) {
            const QString tag = QString::number(size.width());
            // A new Fixture for each size starts again from a fresh root, so the welcome message
            // appears both times.
            Fixture f(size, true);
            saveScreenshot(f.shell.get(), "home_welcome_" + tag);
            f.home()->welcomeDialog()->reject();
            saveScreenshot(f.shell.get(), "home_" + tag);

            // Each entry is a name and a second line, which may be empty; the last name is long on
            // purpose, to show how the picker handles text wider than its row.
            const QList<QStringList> items{{"Érable du Japon", "Acer palmatum"},
                                           {"Genévrier", "Juniperus"},
                                           {"Orme de Chine", ""},
                                           {"Cerisier 🌸", "Prunus serrulata"},
                                           {"Pin noir du Japon à très long nom qui ne tient pas sur une ligne", ""}};
            auto *sheet = SearchPickerSheet::show<QStringList>(
                f.home(), items, [](const QStringList &s) { return s[0]; }, [](const QStringList &s) { return s[1]; },
                "Filtrer par espèce", [](const std::optional<QStringList> &) {},
                {.leadingBuilder = {}, .selected = items[2], .showAllOption = true, .allOptionLabel = "Toutes"});
            saveScreenshot(f.shell.get(), "picker_" + tag);
            // Typed without its accented first letter, the word still occurs inside "Érable du
            // Japon" and in no other entry.
            QTest::keyClicks(sheet->searchField(), "rable");
            saveScreenshot(f.shell.get(), "picker_search_" + tag);
            sheet->reject();

            // The other shared controls, on a page of their own.
            auto *page = new ScreenPage("Contrôles");
            auto *layout = new QVBoxLayout(page->body());
            layout->addWidget(new SearchBarField("Rechercher un bonsaï", {12, 12, 12, 0}));
            auto *chips = new QWidget;
            auto *flow = new FlowLayout(chips);
            for (int i = 0; i < 3; ++i) {
                auto *chip = new FilterChipButton;
                chip->setLabel(i == 0 ? "Tous les types" : i == 1 ? "Rempotage et taille de structure" : "Orme");
                // The first chip is left inactive and the other two active, so one picture shows
                // both states.
                chip->setActive(i > 0);
                flow->addWidget(chip);
            }
            layout->addWidget(chips);
            Travail done("b", QString("t"), std::nullopt, 1, 0);
            auto *badges = new QHBoxLayout;
            badges->addWidget(PillBadge::forWorkStatus(done));
            auto *count = new PillBadge("3", QColor("#FFE0B2"));
            count->setTextColor(QColor("#E65100"));
            badges->addWidget(count);
            badges->addStretch(1);
            // Adding this row to the page's layout also gives the badges their parent, which they
            // did not have while the row stood alone.
            layout->addLayout(badges);
            layout->addStretch(1);
            auto *fabs = new FloatingButtonStack(page->body());
            fabs->addButton(LineIcons::calendar(Qt::white), "Planifier", QColor("#FB8C00"));
            fabs->addButton(LineIcons::plus(Qt::white), "Ajouter", AppTheme::primary, "Ajouter");
            // The page was created without a parent and is handed to the navigator here; the two
            // dialogs below are then opened over it.
            f.nav()->push(page);
            saveScreenshot(f.shell.get(), "controls_" + tag);
            FrenchDateDialog::pick(page, QDate(2026, 3, 15), QDate(2000, 1, 1), QDate(2100, 1, 1), {});
            saveScreenshot(f.shell.get(), "date_" + tag);
            showGridColumnDialog(page, {});
            saveScreenshot(f.shell.get(), "grid_columns_" + tag);
        }
    }
};

} // namespace ormelune

QTEST_MAIN(ormelune::TestHomeScreen)
#include "test_home_screen.moc"
