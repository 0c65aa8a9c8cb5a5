/*
 * Opens a PhotoViewer in a real Navigator, over JPEG and other picture files on disk and rows in a
 * database, and checks what is shown, what is written and what the viewer hands back. Each case
 * builds a Fixture, adds its pictures and rows, calls open(), then clicks or types on widgets
 * found by object name. The boolean given when the viewer closes lands in the fixture's result:
 * true once a crop, a cover or a deletion went through, false after mere browsing. Answers for
 * ConfirmDialog must be queued before the click that asks the question.
 */
#include "platform/clock.h"
#include "platform/sqlite_database.h"
#include "services/photos/app_image_provider.h"
#include "services/photos/picture_encoder.h"
#include "storage/database_core.h"
#include "support/image_fixtures.h"
#include "support/test_env.h"
#include "widgets/confirm_dialog.h"
#include "widgets/crop_screen.h"
#include "widgets/navigator.h"
#include "widgets/overlay_dialog.h"
#include "widgets/photo_viewer.h"
#include "widgets/snack_bar.h"

#include <QApplication>
#include <QDir>
#include <QImageReader>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>
#include <sqlite3.h>

namespace ormelune {

using namespace ImageFixtures;

namespace {

// Holds one test's environment, database and window. Members are initialised in the order they are
// declared, and that order matters: root is obtained by calling env, and the database is fetched
// once the root is set.
struct Fixture
{
    TestEnv env;
    QString root = env.initRoot();
    std::shared_ptr<SqliteDatabase> db = DatabaseCore::instance().database();
    Navigator nav;
    // Empty as long as the viewer is open; the callback passed in open() fills it. This tells a
    // viewer that stayed open from one that closed with false.
    std::optional<bool> result;
    QStringList deleted;
    // Null until open() has run, so back() and image() may only be called after it.
    PhotoViewer *viewer = nullptr;

    // The image provider and the queue of answers outlive a fixture. Cases reuse names such as
    // photos/a.jpg for different pictures, so what an earlier case left must go first.
    Fixture()
    {
        AppImageProvider::instance().clear();
        ConfirmDialog::clearQueuedAnswers();
    }
    // The fixture gives up its own share of the database before the core is asked to close it.
    ~Fixture()
    {
        db.reset();
        DatabaseCore::instance().close();
    }
    // Writes the picture as a JPEG under the root and returns the relative path, which is the form
    // the viewer and the rows use. A photo row is added only when a uuid is given, which lets a
    // case test a file unknown to the database. Its times are 1, so that any later re-dating
    // shows.
    QString picture(const QString &rel, const QImage &image, const QString &uuid = {})
    {
        write(root + "/" + rel, jpeg(image));
        if (!uuid.isEmpty())
            db->insert("photo",
                       Row{{"uuid", uuid},
                           {"path", rel},
                           {"type", "pot"},
                           {"created_at", qint64(1)},
                           {"updated_at", qint64(1)}});
        return rel;
    }
    // Shows the navigator with a home page, then pushes the viewer on top, so that closing the
    // viewer has a page to return to. The stack therefore counts 2 pages with the viewer open and
    // 3 with a crop screen over it. Without a callback of its own, a case gets one that records
    // the deleted paths.
    void open(const QStringList &paths, int index, PhotoViewer::Options options = {},
              PhotoViewer::DeleteCallback onDelete = {})
    {
        nav.push(new ScreenPage("Accueil"));
        nav.resize(800, 600);
        nav.show();
        QVERIFY(QTest::qWaitForWindowExposed(&nav));
        if (!onDelete)
            onDelete = [this](const QString &p) { deleted.append(p); };
        viewer = new PhotoViewer(paths, index, onDelete, options);
        nav.push(viewer, [this](bool changed) { result = changed; });
    }
    // Searches the whole navigator and returns null when no button has that name.
    QToolButton *button(const char *name) { return nav.findChild<QToolButton *>(QLatin1String(name)); }
    // Searched from the viewer and not from the navigator, because other screens, such as the crop
    // screen, have a button of the same name.
    void back() { QTest::mouseClick(viewer->findChild<QToolButton *>("appBarBack"), Qt::LeftButton); }
    QWidget *image() { return viewer->findChild<QWidget *>("viewerImage"); }
};

} // namespace

class TestPhotoViewer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pagingAndCounter()
    {
        Fixture f;
        const QStringList paths{f.picture("photos/a.jpg", marked(40, 30)), f.picture("photos/b.jpg", marked(30, 40)),
                                "photos/missing.jpg"};
        f.open(paths, 1);
        // The index counts from 0 and the counter from 1, so index 1 of three paths reads "2 / 3".
        QCOMPARE(f.viewer->counterText(), "2 / 3");
        QCOMPARE(f.viewer->shownImage().size(), QSize(30, 40));
        QTest::mouseClick(f.button("viewerNextButton"), Qt::LeftButton);
        QCOMPARE(f.viewer->counterText(), "3 / 3");
        QVERIFY(f.viewer->shownImage().isNull()); // the missing picture: its mark, no failure
        // Already on the last picture, so the index must stay at 2 instead of wrapping round to 0.
        f.viewer->goToNext();
        QCOMPARE(f.viewer->currentIndex(), 2);
        // Two steps lead from index 2 back to index 0; the goToPrev() that follows must then stop
        // there.
        QTest::keyClick(f.image(), Qt::Key_Left);
        QTest::keyClick(f.image(), Qt::Key_Left);
        QCOMPARE(f.viewer->counterText(), "1 / 3");
        f.viewer->goToPrev();
        QCOMPARE(f.viewer->currentIndex(), 0);
        f.back();
        // Closing after mere paging reports false: nothing was changed.
        QCOMPARE(f.result, std::optional<bool>(false));
    }

    void onePictureHasNoArrows()
    {
        Fixture f;
        f.open({f.picture("photos/a.jpg", marked(40, 30))}, 0);
        QCOMPARE(f.viewer->counterText(), "1 / 1");
        // The arrows exist but are hidden; isVisible() would be called on a null pointer if they
        // were not created at all.
        QVERIFY(!f.button("viewerPrevButton")->isVisible());
        QVERIFY(!f.button("viewerNextButton")->isVisible());
    }

    void zoom()
    {
        Fixture f;
        f.open({f.picture("photos/a.jpg", marked(40, 30)), f.picture("photos/b.jpg", marked(40, 30))}, 0);
        QWidget *view = f.image();
        // Wheel and keys stay within 1× … 4× and do not lock paging.
        for (int i = 0; i < 20; ++i) {
            // Each event carries 120 units, one notch of an ordinary wheel. sendEvent() delivers
            // it before the next turn of the loop, and twenty notches are meant to run past the
            // upper limit.
            QWheelEvent wheel(QPointF(100, 100), view->mapToGlobal(QPointF(100, 100)), {}, QPoint(0, 120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(view, &wheel);
        }
        QCOMPARE(f.viewer->zoom(), PhotoViewer::kMaxZoom);
        for (int i = 0; i < 20; ++i)
            QTest::keyClick(view, Qt::Key_Minus);
        QCOMPARE(f.viewer->zoom(), PhotoViewer::kMinZoom);
        QTest::keyClick(view, Qt::Key_Plus);
        QVERIFY(f.viewer->zoom() > 1.0);
        // isZoomed() is not the same as a zoom above 1: it stays false after the key and becomes
        // true with the double click, and it is this state that goes with locked paging.
        QVERIFY(!f.viewer->isZoomed());

        // A double click enlarges to 2.5× and locks paging; a second one undoes both.
        QTest::mouseDClick(view, Qt::LeftButton, {}, view->rect().center());
        QCOMPARE(f.viewer->zoom(), PhotoViewer::kDoubleClickZoom);
        QVERIFY(f.viewer->isZoomed());
        // While paging is locked, the click on the arrow must leave index 0 in place; after the
        // second double click, goToNext() moves on to index 1.
        QTest::mouseClick(f.button("viewerNextButton"), Qt::LeftButton);
        QCOMPARE(f.viewer->currentIndex(), 0);
        QTest::mouseDClick(view, Qt::LeftButton, {}, view->rect().center());
        QCOMPARE(f.viewer->zoom(), 1.0);
        f.viewer->goToNext();
        QCOMPARE(f.viewer->currentIndex(), 1);
    }

    void cropInPlace()
    {
        Fixture f;
        const QString path = f.picture("photos/a.jpg", marked(80, 60), "p1");
        f.open({path}, 0);
        QCOMPARE(f.viewer->shownImage().size(), QSize(80, 60));
        // The row was dated 1 when it was inserted. The comparison with Clock::nowMs() further
        // down relies on this clock standing still between the crop and the check.
        Clock::advanceMs(5000);
        // A double click on the button opens one crop screen only.
        QTest::mouseDClick(f.button("viewerCropButton"), Qt::LeftButton);
        // One more click after the double click. The button is still found under the crop screen,
        // and the stack must hold just three pages: home, viewer and one crop screen.
        QTest::mouseClick(f.button("viewerCropButton"), Qt::LeftButton);
        auto *crop = qobject_cast<CropScreen *>(f.nav.currentPage());
        QVERIFY(crop);
        QCOMPARE(f.nav.count(), 3);
        // The crop screen becomes ready some time after it opens; the rectangle is set only then,
        // in pixels of the picture.
        QTRY_VERIFY(crop->isReady());
        crop->setCropRect(QRect(0, 0, 40, 30));
        QTest::mouseClick(crop->findChild<QToolButton *>("cropConfirmButton"), Qt::LeftButton);
        // The return to the viewer is polled because it need not happen within the click itself.
        QTRY_COMPARE(f.nav.currentPage(), f.viewer);

        // Same file name, the cropped picture, shown at once; the row re-dated.
        const QImage onDisk(f.root + "/" + path);
        QCOMPARE(onDisk.size(), QSize(40, 30));
        QCOMPARE(redQuarter(onDisk), "tltrblbr");
        // The path is unchanged, so a picture kept under that path from before the crop would
        // still measure 80 by 60 here.
        QCOMPARE(f.viewer->shownImage().size(), QSize(40, 30));
        QCOMPARE(f.viewer->imageVersion(), 1);
        QCOMPARE(f.db->scalar("SELECT updated_at FROM photo WHERE uuid = 'p1'").toLongLong(), Clock::nowMs());
        QVERIFY(f.env.log().has(Log::Channel::Console, "✅ Recadrage écrit ("));
        QCOMPARE(f.nav.count(), 2); // the viewer stays open
        f.back();
        // The user only pressed the back button, yet the result is true because the crop had
        // changed the file.
        QCOMPARE(f.result, std::optional<bool>(true));
    }

    // A crop whose row cannot be re-dated is not kept: the old picture stays
    // on the disk and on the screen, its row as it was, and the grower is
    // told; the crop then goes through.
    void aCropNotRecordedIsNotKept_data()
    {
        // The text of the SQL statement that is to fail. With "COMMIT" the update itself has gone
        // through, so the file and the row must both return to their old state from a later point.
        QTest::addColumn<QString>("failing");
        QTest::newRow("the row's time") << "UPDATE photo SET updated_at";
        QTest::newRow("the commit") << "COMMIT";
    }
    void aCropNotRecordedIsNotKept()
    {
        QFETCH(QString, failing);
        Fixture f;
        const QString path = f.picture("photos/a.jpg", marked(80, 60), "p1");
        f.open({path}, 0);
        Clock::advanceMs(5000);
        // The first round fails and the second does not, both in the same viewer, which shows that
        // a failed crop leaves it able to crop again.
        for (int round = 0; round < 2; ++round) {
            QTest::mouseClick(f.button("viewerCropButton"), Qt::LeftButton);
            auto *crop = qobject_cast<CropScreen *>(f.nav.currentPage());
            QVERIFY(crop);
            QTRY_VERIFY(crop->isReady());
            crop->setCropRect(QRect(0, 0, 40, 30));
            // Armed only after the crop screen is ready, just before the confirming click, and
            // cleared once the viewer is back, so that the fault meets this write and not the
            // second round.
            if (round == 0)
                SqliteDatabase::injectFaultForTesting(SQLITE_IOERR_WRITE, 1, failing);
            QTest::mouseClick(crop->findChild<QToolButton *>("cropConfirmButton"), Qt::LeftButton);
            QTRY_COMPARE(f.nav.currentPage(), f.viewer);
            SqliteDatabase::clearFaultsForTesting();
            const QSize expected = round == 0 ? QSize(80, 60) : QSize(40, 30);
            QCOMPARE(QImage(f.root + "/" + path).size(), expected);
            QCOMPARE(f.viewer->shownImage().size(), expected);
            // After the failed round the row still has the time 1 it was inserted with; after the
            // second it has the clock's time.
            QCOMPARE(f.db->scalar("SELECT updated_at FROM photo WHERE uuid = 'p1'").toLongLong(),
                     round == 0 ? qint64(1) : Clock::nowMs());
            if (round == 0) {
                const QString said = SnackBar::find(&f.nav)->text();
                // Only the start of the message is compared, as what follows the colon depends on
                // the error.
                QVERIFY2(said.startsWith("Erreur pendant le recadrage : "), qPrintable(said));
            }
        }
    }

    // A kind Qt reads only by its name, and one whose orientation Qt's own
    // reader ignores: both cropped and written back as that kind.
    void cropInPlaceKeepsTheFileKind_data()
    {
        QTest::addColumn<QString>("rel");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("upright");
        // The picture is stored as 80 by 60 and must be shown as 60 by 80. The crop screen has to
        // report the same upright size, since the rectangle is given in those coordinates.
        QTest::newRow("webp turned") << "photos/a.webp" << webp(marked(80, 60), 6) << QSize(60, 80);
        QTest::newRow("tiff") << "photos/a.tiff" << encoded(marked(80, 60), "TIFF") << QSize(80, 60);
        // A DIB is a BMP without its file header of 14 bytes. That header holds the "BM"
        // signature, so without it the kind has to be told from the name.
        QTest::newRow("dib") << "photos/a.dib" << encoded(marked(80, 60), "BMP").mid(14) << QSize(80, 60);
    }
    void cropInPlaceKeepsTheFileKind()
    {
        QFETCH(QString, rel);
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, upright);
        Fixture f;
        // Written directly, because picture() would encode a JPEG whatever the name says. No photo
        // row exists either, so the crop must also work when there is none to re-date.
        write(f.root + "/" + rel, bytes);
        f.open({rel}, 0);
        QCOMPARE(f.viewer->shownImage().size(), upright);
        QTest::mouseClick(f.button("viewerCropButton"), Qt::LeftButton);
        auto *crop = qobject_cast<CropScreen *>(f.nav.currentPage());
        QVERIFY(crop);
        QTRY_VERIFY(crop->isReady());
        QCOMPARE(crop->pictureSize(), upright);
        crop->setCropRect(QRect(0, 0, 40, 30));
        QTest::mouseClick(crop->findChild<QToolButton *>("cropConfirmButton"), Qt::LeftButton);
        QTRY_COMPARE(f.nav.currentPage(), f.viewer);

        QImageReader reader(f.root + "/" + rel);
        // The written file must be of the kind its name calls for, not merely a readable picture
        // of the right size.
        QCOMPARE(reader.format(), PictureEncoder::formatForFileName(rel));
        QCOMPARE(reader.read().size(), QSize(40, 30));
        QCOMPARE(f.viewer->shownImage().size(), QSize(40, 30));
    }

    // A stored path that leads out of photos/ is never written over.
    void cropOutsideThePhotoTreeIsRefused()
    {
        Fixture f;
        // The directory must exist for "photos/.." to resolve on disk. The path starts with
        // photos/ and yet ends in backup_auto/, so looking at its beginning is not enough to
        // refuse it.
        QVERIFY(QDir().mkpath(f.root + "/photos"));
        const QString path = f.picture("photos/../backup_auto/a.jpg", marked(80, 60), "p1");
        f.open({path}, 0);
        QTest::mouseClick(f.button("viewerCropButton"), Qt::LeftButton);
        auto *crop = qobject_cast<CropScreen *>(f.nav.currentPage());
        QVERIFY(crop);
        QTRY_VERIFY(crop->isReady());
        crop->setCropRect(QRect(0, 0, 40, 30));
        QTest::mouseClick(crop->findChild<QToolButton *>("cropConfirmButton"), Qt::LeftButton);
        // The crop screen opens and closes as usual; the refusal comes at the writing, and it
        // shows in the file, the log and the row checked below.
        QTRY_COMPARE(f.nav.currentPage(), f.viewer);

        QCOMPARE(QImage(f.root + "/backup_auto/a.jpg").size(), QSize(80, 60));
        QVERIFY(f.env.log().has(Log::Channel::Console, "🚨 Écriture refusée"));
        QVERIFY(!f.env.log().hasAnywhere("✅ Recadrage écrit"));
        QCOMPARE(f.db->scalar("SELECT updated_at FROM photo WHERE uuid = 'p1'").toLongLong(), 1);
    }

    void abandonedCropWritesNothing()
    {
        Fixture f;
        const QString path = f.picture("photos/a.jpg", marked(80, 60), "p1");
        f.open({path}, 0);
        QTest::mouseClick(f.button("viewerCropButton"), Qt::LeftButton);
        auto *crop = qobject_cast<CropScreen *>(f.nav.currentPage());
        QVERIFY(crop);
        // Leaves without waiting for the crop screen to be ready. The viewer must be the current
        // page at once, as the next comparison does not poll.
        QTest::mouseClick(crop->findChild<QToolButton *>("appBarBack"), Qt::LeftButton);
        QCOMPARE(f.nav.currentPage(), f.viewer);
        QVERIFY(f.env.log().has(Log::Channel::Console, "✂️ Recadrage annulé ou bytes vides pour : photos/a.jpg"));
        QCOMPARE(QImage(f.root + "/" + path).size(), QSize(80, 60));
        QCOMPARE(f.db->scalar("SELECT updated_at FROM photo WHERE uuid = 'p1'").toLongLong(), 1);
        f.back();
        // An abandoned crop counts as no change, so the viewer closes with false.
        QCOMPARE(f.result, std::optional<bool>(false));
    }

    void cropOfMissingFileDoesNothing()
    {
        Fixture f;
        f.open({"photos/gone.jpg", QString()}, 0);
        QTest::mouseClick(f.button("viewerCropButton"), Qt::LeftButton);
        // The missing file is noticed before any crop screen is pushed; the viewer stays on top
        // and the log gives the reason.
        QCOMPARE(f.nav.currentPage(), f.viewer);
        QVERIFY(f.env.log().has(Log::Channel::Console,
                                "✂️ cropCurrentPhoto: chemin invalide ou fichier inexistant -> photos/gone.jpg"));
    }

    void coverStars_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("table");
        QTest::addColumn<bool>("rowExists");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("question");
        // The title has a no-break space before its question mark, so the same text with a plain
        // space would fail the comparison.
        QTest::newRow("work") << "viewerTravailCoverButton"
                              << "travail" << true << "🌟 Vignette de l’intervention mise à jour"
                              << "Définir comme vignette de l’intervention\u00A0?"
                              << "Souhaitez-vous utiliser cette photo comme image principale de cette intervention ?";
        // The photo has a file but no row. The cover path must still change, while the uuid stays
        // as it was, see the check of cover_photo_uuid below.
        QTest::newRow("work, path without row")
            << "viewerTravailCoverButton"
            << "travail" << false << "🌟 Vignette de l’intervention mise à jour"
            << "Définir comme vignette de l’intervention\u00A0?"
            << "Souhaitez-vous utiliser cette photo comme image principale de cette intervention ?";
        QTest::newRow("pot") << "viewerPotCoverButton"
                             << "pot" << true << "🌟 Vignette du pot mise à jour"
                             << "Définir comme vignette du pot\u00A0?"
                             << "Souhaitez-vous utiliser cette photo comme image principale de ce pot ?";
    }
    void coverStars()
    {
        QFETCH(QString, button);
        QFETCH(QString, table);
        QFETCH(bool, rowExists);
        QFETCH(QString, message);
        QFETCH(QString, title);
        QFETCH(QString, question);
        Fixture f;
        const QString path = f.picture("photos/new.jpg", marked(40, 30), rowExists ? "pnew" : QString());
        // Both owners start with the same old cover, so that a changed path or uuid can be told
        // from the starting value.
        f.db->insert("travail",
                     Row{{"uuid", "w1"},
                         {"bonsai_uuid", "t1"},
                         {"cover_photo_path", "photos/old.jpg"},
                         {"cover_photo_uuid", "pold"}});
        f.db->insert("pot",
                     Row{{"uuid", "pot1"},
                         {"nom", "Pot"},
                         {"cover_photo_path", "photos/old.jpg"},
                         {"cover_photo_uuid", "pold"}});
        f.db->insert("photo",
                     Row{{"uuid", "pold"}, {"path", "photos/old.jpg"}, {"type", "cover"}, {"pot_uuid", "pot1"}});
        // picture() does not tie its row to a pot, so the new photo is attached here to the pot
        // that also owns the old cover.
        if (rowExists)
            f.db->execute("UPDATE photo SET pot_uuid = 'pot1' WHERE uuid = 'pnew'");
        int coverChanged = 0;
        // Only the owner tested by the row gets its uuid in the options: "pot1" for the pot, "w1"
        // for the work.
        PhotoViewer::Options options;
        (table == "pot" ? options.potUuid : options.travailUuid) = table == "pot" ? "pot1" : "w1";
        options.onCoverChanged = [&] { ++coverChanged; };
        f.open({path}, 0, options);

        // The first answer is no: the viewer stays open, and the title and question are compared
        // here. The same button is then pressed again with yes.
        ConfirmDialog::queueAnswer(false);
        QTest::mouseClick(f.button(qPrintable(button)), Qt::LeftButton);
        QCOMPARE(f.nav.currentPage(), f.viewer);
        QCOMPARE(ConfirmDialog::lastTitle(), title);
        QCOMPARE(ConfirmDialog::lastQuestion(), question);

        ConfirmDialog::queueAnswer(true);
        QTest::mouseClick(f.button(qPrintable(button)), Qt::LeftButton);
        QCOMPARE(f.result, std::optional<bool>(true));
        // One call in all: the refused question must not have announced a new cover.
        QCOMPARE(coverChanged, 1);
        QCOMPARE(SnackBar::find(&f.nav)->text(), message);
        const Row owner = f.db->queryTable(table, {"cover_photo_path", "cover_photo_uuid", "updated_at"}).first();
        QCOMPARE(owner.value("cover_photo_path").toString(), path);
        QCOMPARE(owner.value("cover_photo_uuid").toString(), rowExists ? "pnew" : "pold");
        QCOMPARE(owner.value("updated_at").toLongLong(), Clock::nowMs());
        // For a pot the two photos trade types: "pold" falls from cover to pot and "pnew" rises to
        // cover. For a work the type of the old photo does not change.
        if (table == "pot") {
            QCOMPARE(f.db->scalar("SELECT type FROM photo WHERE uuid = 'pold'").toString(), "pot");
            QCOMPARE(f.db->scalar("SELECT type FROM photo WHERE uuid = 'pnew'").toString(), "cover");
        } else {
            QCOMPARE(f.db->scalar("SELECT type FROM photo WHERE uuid = 'pold'").toString(), "cover");
        }
        QVERIFY(QFile::exists(f.root + "/photos/new.jpg"));
    }

    // The cover question by keys: Return answers the filled "Oui"; "Annuler"
    // or Escape gives the keyboard back to ★. The bin is named for a screen
    // reader, not by its glyph.
    void coverQuestionByKeys_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::newRow("Return") << "Return";
        QTest::newRow("Escape") << "Escape";
        QTest::newRow("Annuler") << "Annuler";
    }
    void coverQuestionByKeys()
    {
        QFETCH(QString, answer);
        Fixture f;
        // No uuid is given, so the photo has no row; the cover path alone is checked in this case.
        const QString path = f.picture("photos/new.jpg", marked(40, 30));
        f.db->insert("pot", Row{{"uuid", "pot1"}, {"nom", "Pot"}});
        PhotoViewer::Options options;
        options.potUuid = "pot1";
        f.open({path}, 0, options);
        // Qt reports a focus widget only while one of the application's windows is active, so the
        // focus checks below depend on this wait.
        QVERIFY(QTest::qWaitForWindowActive(&f.nav));
        QCOMPARE(f.button("viewerDeleteButton")->accessibleName(), "Supprimer cette photo");
        QToolButton *star = f.button("viewerPotCoverButton");
        star->setFocus(Qt::TabFocusReason);
        QTest::keyClick(star, Qt::Key_Space);
        OverlayDialog *question = nullptr;
        // The doubled parentheses hold an assignment: the dialog is fetched again on each try
        // until there is one, and is then kept for the lines below.
        QTRY_VERIFY((question = OverlayDialog::topIn(&f.nav)));
        auto *yes = question->findChild<QPushButton *>("confirmDialogYes");
        QTRY_COMPARE(QApplication::focusWidget(), yes);
        QVERIFY(yes->isDefault());
        if (answer == "Return") {
            // Keys go to whichever widget has the focus, as with a real keyboard, and not to a
            // button chosen by the test.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            QTRY_COMPARE(f.result, std::optional<bool>(true));
            QCOMPARE(f.db->scalar("SELECT cover_photo_path FROM pot").toString(), path);
            // A yes closes the viewer, so the checks on the returned focus apply only to the two
            // ways of refusing.
            return;
        }
        if (answer == "Escape") {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        } else {
            // The focus starts on the yes button; one step backwards must land on the no button,
            // where Space presses it.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
            QCOMPARE(QApplication::focusWidget()->objectName(), "confirmDialogNo");
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        }
        QTRY_VERIFY(!OverlayDialog::topIn(&f.nav));
        QTRY_COMPARE(QApplication::focusWidget(), star);
        QCOMPARE(f.nav.currentPage(), f.viewer);
        // The table has a single row here, so the query needs no condition; its cover was never
        // set and must still be null.
        QVERIFY(f.db->scalar("SELECT cover_photo_path FROM pot").isNull());
    }

    void speciesCoverStar()
    {
        Fixture f;
        // The row is inserted by hand further down, because picture() would give it the type "pot"
        // and no species.
        const QString path = f.picture("photos/especes/e1/b.jpg", marked(40, 30));
        f.db->insert("espece", Row{{"uuid", "e1"}, {"nom", "Érable"}});
        f.db->insert(
            "photo",
            Row{{"uuid", "pa"}, {"path", "photos/especes/e1/a.jpg"}, {"type", "espece_cover"}, {"espece_uuid", "e1"}});
        f.db->insert("photo", Row{{"uuid", "pb"}, {"path", path}, {"type", "espece"}, {"espece_uuid", "e1"}});
        PhotoViewer::Options options;
        options.especeUuid = "e1";
        f.open({path}, 0, options);
        ConfirmDialog::queueAnswer(true);
        QTest::mouseClick(f.button("viewerEspeceCoverButton"), Qt::LeftButton);
        QCOMPARE(ConfirmDialog::lastTitle(), "Définir comme photo principale de l’espèce\u00A0?");
        QCOMPARE(ConfirmDialog::lastQuestion(),
                 "Souhaitez-vous utiliser cette photo comme image principale de cette espèce ?");
        QCOMPARE(f.result, std::optional<bool>(true));
        QCOMPARE(SnackBar::find(&f.nav)->text(), "🌿 Photo principale de l’espèce mise à jour");
        QCOMPARE(f.db->scalar("SELECT photo_path FROM espece WHERE uuid = 'e1'").toString(), path);
        QCOMPARE(f.db->scalar("SELECT cover_photo_uuid FROM espece WHERE uuid = 'e1'").toString(), "pb");
        // The former cover "pa" loses its cover type, so that the species does not end up with two
        // photos marked as its main one.
        QCOMPARE(f.db->scalar("SELECT type FROM photo WHERE uuid = 'pa'").toString(), "espece");
    }

    void deletion_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<bool>("fails");
        QTest::newRow("confirmed") << true << false;
        QTest::newRow("refused") << false << false;
        QTest::newRow("opener fails") << true << true;
    }
    void deletion()
    {
        QFETCH(bool, confirm);
        QFETCH(bool, fails);
        Fixture f;
        const QStringList paths{f.picture("photos/a.jpg", marked(40, 30)), f.picture("photos/b.jpg", marked(40, 30))};
        // The viewer leaves the deletion to the callback of its opener. This one either records
        // the path or throws, which stands for a deletion that failed.
        f.open(paths, 1, {}, [&](const QString &p) {
            if (fails)
                throw AppError::forGrower("disque plein");
            f.deleted.append(p);
        });
        ConfirmDialog::queueAnswer(confirm);
        QTest::mouseClick(f.button("viewerDeleteButton"), Qt::LeftButton);
        QCOMPARE(ConfirmDialog::lastQuestion(), "La photo sera définitivement supprimée.");
        // Only a confirmed deletion that did not fail counts. In the two other rows nothing is
        // recorded and the result stays empty, which means the viewer is still open.
        const bool done = confirm && !fails;
        // Index 1 was shown, so the callback must receive the second path, in the relative form
        // given to open().
        QCOMPARE(f.deleted, done ? QStringList{"photos/b.jpg"} : QStringList{});
        QCOMPARE(f.result, done ? std::optional<bool>(true) : std::nullopt);
        if (fails)
            QVERIFY(SnackBar::find(&f.nav)->text().contains("disque plein"));
    }
};

} // namespace ormelune

QTEST_MAIN(ormelune::TestPhotoViewer)
#include "test_photo_viewer.moc"
