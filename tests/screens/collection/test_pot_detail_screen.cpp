#include "screens/collection/collection_fixture.h"

#include "platform/clock.h"
#include "repositories/pot_repository.h"
#include "screens/collection/pot_detail_screen.h"
#include "support/screenshots.h"
#include "support/window_thread_reads.h"
#include "widgets/image_box.h"
#include "widgets/photo_grid_view.h"
#include "widgets/photo_viewer.h"
#include "widgets/snack_bar.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

namespace ormelune {

namespace {

QStringList galleryPaths(const PotDetailScreen *page)
{
    QStringList out;
    for (const PhotoModel &p : page->galleryPhotos())
        out.append(p.path());
    return out;
}

// Opens the page of a pot; `windowReads`, when given, receives the
// statements the page ran on the window's thread until it showed what it read.
PotDetailScreen *openPot(CollectionFixture &f, const QString &uuid, QStringList *windowReads = nullptr)
{
    const auto pot = PotRepository::instance().fetchPotByUuid(uuid);
    if (!pot)
        return nullptr;
    WindowThreadReads reads;
    PotDetailScreen *page = f.open(new PotDetailScreen(*pot));
    if (windowReads)
        *windowReads = reads.statements();
    return page;
}

// What the page shows once the read that follows an action is in.
void settle(PotDetailScreen *page)
{
    QTRY_VERIFY(!page->isLoading());
}

// A picture outside the data root, as a file dialog hands it.
QString sourcePicture(CollectionFixture &f, const QString &name)
{
    return ImageFixtures::write(f.env.home() + "/Images/" + name, ImageFixtures::jpeg(ImageFixtures::marked(64, 48)));
}

} // namespace

class TestPotDetailScreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void coverDetection()
    {
        CollectionFixture f;
        f.pot("p0", "Vide");
        f.pot("p1", "Rond", {{"forme", "Rond"}, {"taille", "  "}, {"couleur", "Bleu"}, {"notes", "Tokoname"}});
        f.photo("a", "p1", "pot", 1, f.picture("photos/pot_p1_Rond/a.jpg"));
        f.photo("b", "p1", "pot", 3, f.picture("photos/pot_p1_Rond/b.jpg"));
        f.photo("c", "p1", "pot", 2, f.picture("photos/pot_p1_Rond/c.jpg"));

        // Without pictures: the placeholder, "Aucune photo", nothing written.
        PotDetailScreen *empty = openPot(f, "p0");
        QVERIFY(empty->findChild<ImageBox *>("potMainImage")->showsPlaceholder());
        QVERIFY(empty->findChild<QLabel *>("potGalleryEmpty")->isVisible());
        QVERIFY(f.env.log().hasAnywhere("🏺 Pot 'Vide' → cover détectée : aucune"));
        QCOMPARE(f.count("SELECT updated_at FROM pot WHERE uuid = 'p0'"), 1);
        QVERIFY(empty->findChild<QLabel *>("linkedBonsaiNone"));
        f.nav.pop();

        // The newest picture becomes the cover, recorded with its uuid; the gallery shows the others.
        // The pot, its pictures and its tree are read (and the cover written) beside the window.
        f.tree("t1", "Pin", 1, "Pin noir", {}, {}, "p1");
        QStringList windowReads;
        PotDetailScreen *page = openPot(f, "p1", &windowReads);
        QVERIFY2(windowReads.isEmpty(), qPrintable(windowReads.join('\n')));
        QCOMPARE(page->pot().coverPhotoPath().value_or(""), QStringLiteral("photos/pot_p1_Rond/b.jpg"));
        QCOMPARE(f.db->scalar("SELECT cover_photo_path FROM pot WHERE uuid = 'p1'").toString(),
                 QStringLiteral("photos/pot_p1_Rond/b.jpg"));
        QCOMPARE(f.db->scalar("SELECT cover_photo_uuid FROM pot WHERE uuid = 'p1'").toString(), QStringLiteral("b"));
        QCOMPARE(galleryPaths(page), (QStringList{"photos/pot_p1_Rond/c.jpg", "photos/pot_p1_Rond/a.jpg"}));
        QCOMPARE(page->findChild<PhotoGridView *>("potGallery")->tileCount(), 2);
        QVERIFY(!page->findChild<QLabel *>("potGalleryEmpty")->isVisible());

        // Rows only for filled fields; the linked tree opens its page.
        QVERIFY(page->findChild<QWidget *>("potField_Forme"));
        QVERIFY(page->findChild<QWidget *>("potField_Couleur"));
        QVERIFY(!page->findChild<QWidget *>("potField_Taille"));
        QVERIFY(!page->findChild<QWidget *>("potField_Matériau"));
        QCOMPARE(page->findChild<QLabel *>("potNotes")->text(), QStringLiteral("Tokoname"));
        QCOMPARE(page->findChild<QLabel *>("linkedBonsaiName")->text(), QStringLiteral("Pin"));
        QCOMPARE(page->findChild<QLabel *>("linkedBonsaiSpecies")->text(), QStringLiteral("Pin noir"));
        QTest::mouseClick(page->findChild<QAbstractButton *>("linkedBonsaiCard"), Qt::LeftButton);
        QCOMPARE(f.nav.currentPage()->objectName(), QStringLiteral("bonsaiDetailScreen"));
        f.nav.pop();

        // A cover that is a cover-typed row: the gallery leaves it out, and
        // a second reading writes nothing.
        f.db->execute("UPDATE pot SET cover_photo_path = NULL, cover_photo_uuid = NULL, updated_at = 1");
        f.photo("d", "p1", "pot_cover", 0, f.picture("photos/pot_p1_Rond/d.jpg"));
        f.nav.pop();
        page = openPot(f, "p1");
        QCOMPARE(page->pot().coverPhotoPath().value_or(""), QStringLiteral("photos/pot_p1_Rond/d.jpg"));
        QCOMPARE(galleryPaths(page).size(), 3);
        f.nav.pop();
        page = openPot(f, "p1");
        QCOMPARE(f.count("SELECT COUNT(*) FROM pot WHERE uuid = 'p1' AND cover_photo_uuid = 'd'"), 1);
    }

    void headerAndGalleryLayout_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("sideBySide");
        QTest::newRow("800 stacked") << 800 << false;
        QTest::newRow("801 side by side") << 801 << true;
    }
    void headerAndGalleryLayout()
    {
        QFETCH(int, width);
        QFETCH(bool, sideBySide);
        CollectionFixture f(QSize(width, 700));
        f.pot("p1", "Rond");
        for (int i = 0; i < 8; ++i)
            f.photo(QStringLiteral("ph%1").arg(i), "p1", "pot", i,
                    f.picture(QStringLiteral("photos/pot_p1_Rond/%1.jpg").arg(i)));
        PotDetailScreen *page = openPot(f, "p1");
        QCOMPARE(page->headerSideBySide(), sideBySide);
        QWidget *picture = page->findChild<QWidget *>("potMainPicture");
        QWidget *card = page->findChild<QWidget *>("potInfoCard");
        QCOMPARE(card->geometry().top() > picture->geometry().bottom(), !sideBySide);
        QCOMPARE(picture->height(), picture->width() * 3 / 4);

        auto *gallery = page->findChild<PhotoGridView *>("potGallery");
        QCOMPARE(page->galleryColumns(), 4);
        QMenu *menu = page->columnsMenu();
        menu->actions().at(2)->trigger(); // "6 par ligne"
        QCOMPARE(menu->actions().at(2)->text(), QStringLiteral("6 par ligne"));
        QCOMPARE(gallery->columnCount(), 6);
        // The gallery is as tall as its two rows: the page scrolls, not the grid.
        QTRY_COMPARE(gallery->height(), 2 * (gallery->cellSize().height() + 8) + 12);
        f.nav.pop();
        page = openPot(f, "p1");
        QCOMPARE(page->galleryColumns(), 4);
    }

    void longNamesKeepTheWindowWidth()
    {
        CollectionFixture f(QSize(700, 800));
        f.pot("p1", QString(300, QChar(u'é')) + "🏺 ../..", {{"forme", QString(300, QChar(u'o'))}});
        PotDetailScreen *page = openPot(f, "p1");
        QCOMPARE(page->title().size(), 300 + 8);
        QVERIFY(f.nav.minimumSizeHint().width() <= 700);
        QCOMPARE(page->width(), 700);
    }

    void addingPictures()
    {
        CollectionFixture f;
        f.pot("p1", "Rond / ovale..");
        PotDetailScreen *page = openPot(f, "p1");
        Pickers::queueAnswer(
            QStringList{sourcePicture(f, "1.jpg"), sourcePicture(f, "2.jpg"), sourcePicture(f, "3.jpg")});
        QTest::mouseClick(page->findChild<QPushButton *>("addPotPhotoButton"), Qt::LeftButton);
        settle(page);
        QCOMPARE(f.count("SELECT COUNT(*) FROM photo WHERE pot_uuid = 'p1' AND type = 'pot'"), 3);
        // The newest becomes the cover and is recorded; the gallery shows the two others.
        const QString newest =
            f.db->scalar("SELECT path FROM photo WHERE pot_uuid = 'p1' ORDER BY created_at DESC, rowid DESC LIMIT 1")
                .toString();
        QCOMPARE(page->photos().size(), 3);
        QCOMPARE(page->pot().coverPhotoPath().value_or(""), page->photos().first().path());
        QCOMPARE(f.db->scalar("SELECT cover_photo_path FROM pot WHERE uuid = 'p1'").toString(),
                 page->photos().first().path());
        QCOMPARE(galleryPaths(page).size(), 2);
        QVERIFY(newest.startsWith("photos/pot_p1_"));
        // Cancelled: nothing happens.
        Pickers::queueAnswer(std::nullopt);
        QTest::mouseClick(page->findChild<QPushButton *>("addPotPhotoButton"), Qt::LeftButton);
        QCOMPARE(f.count("SELECT COUNT(*) FROM photo"), 3);
    }

    void changingTheMainPicture()
    {
        CollectionFixture f;
        f.pot("p1", "Rond");
        f.photo("g1", "p1", "pot", 2, f.picture("photos/pot_p1_Rond/g1.jpg"));
        f.photo("g2", "p1", "pot", 1, f.picture("photos/pot_p1_Rond/g2.jpg"));
        PotDetailScreen *page = openPot(f, "p1");
        QCOMPARE(page->pot().coverPhotoPath().value_or(""), QStringLiteral("photos/pot_p1_Rond/g1.jpg"));

        // A file that cannot be stored: the cover stays as it was.
        Pickers::queueAnswer(QStringList{f.env.home() + "/absent.jpg"});
        QTest::mouseClick(page->findChild<QToolButton *>("changeMainPhotoButton"), Qt::LeftButton);
        settle(page);
        QCOMPARE(page->pot().coverPhotoPath().value_or(""), QStringLiteral("photos/pot_p1_Rond/g1.jpg"));
        QVERIFY(f.exists("photos/pot_p1_Rond/g1.jpg"));

        // The gallery picture that stood in as the cover goes back to the gallery.
        Pickers::queueAnswer(QStringList{sourcePicture(f, "new.jpg")});
        QTest::mouseClick(page->findChild<QToolButton *>("changeMainPhotoButton"), Qt::LeftButton);
        settle(page);
        const QString first = page->pot().coverPhotoPath().value_or("");
        QVERIFY(first.startsWith("photos/pot_p1_Rond/photo_"));
        QCOMPARE(f.count("SELECT COUNT(*) FROM photo WHERE pot_uuid = 'p1' AND type = 'cover'"), 1);
        QCOMPARE(f.db->scalar("SELECT cover_photo_uuid FROM pot").toString(),
                 f.db->scalar("SELECT uuid FROM photo WHERE type = 'cover'").toString());
        QVERIFY(f.exists("photos/pot_p1_Rond/g1.jpg"));
        QCOMPARE(galleryPaths(page), (QStringList{"photos/pot_p1_Rond/g1.jpg", "photos/pot_p1_Rond/g2.jpg"}));

        // A cover of its own goes, row and file, once the new one is stored.
        Clock::advanceMs(1000);
        Pickers::queueAnswer(QStringList{sourcePicture(f, "newer.jpg")});
        QTest::mouseClick(page->findChild<QToolButton *>("changeMainPhotoButton"), Qt::LeftButton);
        settle(page);
        const QString second = page->pot().coverPhotoPath().value_or("");
        QVERIFY(second != first && f.exists(second));
        QVERIFY(!f.exists(first));
        QCOMPARE(f.count("SELECT COUNT(*) FROM photo WHERE pot_uuid = 'p1'"), 3);
        QCOMPARE(f.count("SELECT COUNT(*) FROM photo WHERE path = '" + first + "'"), 0);
        QCOMPARE(galleryPaths(page).size(), 2);
    }

    // A file that does not read as a picture, chosen as the main picture or
    // among the pictures to add, is refused in words and nothing is stored
    // or removed for it; the real pictures chosen with it go in.
    void aFileThatIsNoPictureIsRefused_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("added");
        QTest::newRow("main picture") << "changeMainPhotoButton" << 0;
        QTest::newRow("pictures added") << "addPotPhotoButton" << 1;
    }
    void aFileThatIsNoPictureIsRefused()
    {
        QFETCH(QString, button);
        QFETCH(int, added);
        CollectionFixture f;
        f.pot("p1", "Rond");
        f.photo("c", "p1", "cover", 2, f.picture("photos/pot_p1_Rond/c.jpg"));
        f.db->execute("UPDATE pot SET cover_photo_path = 'photos/pot_p1_Rond/c.jpg', cover_photo_uuid = 'c'");
        PotDetailScreen *page = openPot(f, "p1");
        const QString text = TestEnv::writeFile(f.env.home() + "/Images/notimage.jpg", "ceci n'est pas une image");
        QStringList chosen{text};
        if (added)
            chosen << sourcePicture(f, "vraie.jpg");
        Pickers::queueAnswer(chosen);
        QTest::mouseClick(page->findChild<QAbstractButton *>(button), Qt::LeftButton);
        QTRY_VERIFY(SnackBar::find(&f.nav));
        QCOMPARE(SnackBar::find(&f.nav)->text(),
                 QStringLiteral("Photo non ajoutée : « notimage.jpg » n’est pas une image lisible"));
        QCOMPARE(f.db->scalar("SELECT cover_photo_path FROM pot").toString(),
                 QStringLiteral("photos/pot_p1_Rond/c.jpg"));
        QCOMPARE(f.count("SELECT COUNT(*) FROM photo WHERE uuid = 'c'"), 1);
        QVERIFY(f.exists("photos/pot_p1_Rond/c.jpg"));
        QCOMPARE(f.count("SELECT COUNT(*) FROM photo"), 1 + added);
        QCOMPARE(f.count("SELECT COUNT(*) FROM photo WHERE path LIKE '%notimage%'"), 0);
        QCOMPARE(f.count("SELECT COUNT(*) FROM deletion_log"), 0);
    }

    void deletingInTheViewer()
    {
        CollectionFixture f;
        f.pot("p1", "Rond");
        f.photo("c", "p1", "cover", 3, f.picture("photos/pot_p1_Rond/c.jpg"));
        f.photo("a", "p1", "pot", 2, f.picture("photos/pot_p1_Rond/a.jpg"));
        f.photo("b", "p1", "pot", 1, f.picture("photos/pot_p1_Rond/b.jpg"));
        // A tree's row shares the file of "b": that row and the file stay.
        f.db->insert("photo", Row{{"uuid", "tb"}, {"bonsai_uuid", "t1"}, {"path", "photos/pot_p1_Rond/b.jpg"}});
        PotDetailScreen *page = openPot(f, "p1");

        // Opened from the main picture, the cover is deleted: the newest remaining picture takes over.
        QTest::mouseClick(page->findChild<ImageBox *>("potMainImage"), Qt::LeftButton);
        auto *viewer = qobject_cast<PhotoViewer *>(f.nav.currentPage());
        QVERIFY(viewer);
        ConfirmDialog::queueAnswer(true);
        viewer->deleteCurrentPhoto();
        QCOMPARE(f.nav.currentPage(), static_cast<ScreenPage *>(page));
        settle(page);
        QVERIFY(!f.exists("photos/pot_p1_Rond/c.jpg"));
        QCOMPARE(page->pot().coverPhotoPath().value_or(""), QStringLiteral("photos/pot_p1_Rond/a.jpg"));
        QCOMPARE(f.db->scalar("SELECT cover_photo_uuid FROM pot").toString(), QStringLiteral("a"));
        QCOMPARE(galleryPaths(page), QStringList{"photos/pot_p1_Rond/b.jpg"});

        // The star of the viewer makes a gallery picture the cover; the page follows.
        auto *gallery = page->findChild<PhotoGridView *>("potGallery");
        QTest::mouseClick(gallery->viewport(), Qt::LeftButton, {},
                          gallery->visualRect(gallery->model()->index(0, 0)).center());
        viewer = qobject_cast<PhotoViewer *>(f.nav.currentPage());
        QVERIFY(viewer);
        ConfirmDialog::queueAnswer(true);
        QTest::mouseClick(viewer->findChild<QAbstractButton *>("viewerPotCoverButton"), Qt::LeftButton);
        QCOMPARE(f.nav.currentPage(), static_cast<ScreenPage *>(page));
        settle(page);
        QCOMPARE(page->pot().coverPhotoPath().value_or(""), QStringLiteral("photos/pot_p1_Rond/b.jpg"));
        QCOMPARE(galleryPaths(page), QStringList{"photos/pot_p1_Rond/a.jpg"});
        f.db->execute("UPDATE pot SET cover_photo_path = 'photos/pot_p1_Rond/a.jpg', cover_photo_uuid = 'a'");
        f.nav.pop();
        page = openPot(f, "p1");

        // From the gallery: this pot's row goes, the shared file stays.
        gallery = page->findChild<PhotoGridView *>("potGallery");
        QTest::mouseClick(gallery->viewport(), Qt::LeftButton, {},
                          gallery->visualRect(gallery->model()->index(0, 0)).center());
        viewer = qobject_cast<PhotoViewer *>(f.nav.currentPage());
        QVERIFY(viewer);
        ConfirmDialog::queueAnswer(true);
        viewer->deleteCurrentPhoto();
        QCOMPARE(f.count("SELECT COUNT(*) FROM photo WHERE pot_uuid = 'p1'"), 1);
        QCOMPARE(f.count("SELECT COUNT(*) FROM photo WHERE uuid = 'tb'"), 1);
        QVERIFY(f.exists("photos/pot_p1_Rond/b.jpg"));
        settle(page);
        QVERIFY(page->findChild<QLabel *>("potGalleryEmpty")->isVisible());
    }

    void deletingThePot()
    {
        CollectionFixture f;
        const QString outside = f.root + "/../dehors.jpg";
        ImageFixtures::write(outside, "x");
        f.pot("p1", "Rond", {{"cover_photo_path", f.picture("photos/pot_p1_Rond/c.jpg")}});
        f.photo("c", "p1", "cover", 4, "photos/pot_p1_Rond/c.jpg");
        f.photo("o", "p1", "pot", 3, f.picture("photos/pot_p1_Ancien/o.jpg"));
        f.photo("s", "p1", "pot", 2, f.picture("photos/import/s.jpg"));
        f.photo("m", "p1", "pot", 1, "photos/pot_p1_Rond/manquant.jpg");
        f.photo("x", "p1", "pot", 0, outside);
        f.tree("t1", "Pin", 1, {}, {}, {}, "p1");
        f.tree("t2", "Chêne", 2, {}, {}, {}, "p1");
        bool popped = false;
        bool result = false;
        auto *page = new PotDetailScreen(*PotRepository::instance().fetchPotByUuid("p1"));
        f.nav.push(page, [&](bool r) {
            popped = true;
            result = r;
        });
        settle(page);

        // "Annuler" deletes nothing.
        ConfirmDialog::queueAnswer(false);
        QTest::mouseClick(page->findChild<QToolButton *>("deletePotButton"), Qt::LeftButton);
        QVERIFY(ConfirmDialog::lastQuestion().startsWith(
            "Ce pot et toutes les photos associées seront définitivement supprimés (fichiers et base de données).\n\n"
            "Les bonsaïs liés seront simplement détachés.\n\nCette action est irréversible."));
        QCOMPARE(f.count("SELECT COUNT(*) FROM pot"), 1);

        // A failed transaction: every row and file stays, the page too.
        SqliteDatabase::injectFaultForTesting(10 /* SQLITE_IOERR */, 1, "DELETE FROM photo");
        ConfirmDialog::queueAnswer(true);
        QTest::mouseClick(page->findChild<QToolButton *>("deletePotButton"), Qt::LeftButton);
        SqliteDatabase::clearFaultsForTesting();
        QVERIFY(!popped);
        QCOMPARE(SnackBar::find(&f.nav)->text(), QStringLiteral("Erreur lors de la suppression du pot"));
        QCOMPARE(f.count("SELECT COUNT(*) FROM photo"), 5);
        QCOMPARE(f.count("SELECT COUNT(*) FROM deletion_log"), 0);
        QVERIFY(f.exists("photos/pot_p1_Rond/c.jpg") && f.exists("photos/pot_p1_Ancien/o.jpg")
                && f.exists("photos/import/s.jpg"));

        ConfirmDialog::queueAnswer(true);
        QTest::mouseClick(page->findChild<QToolButton *>("deletePotButton"), Qt::LeftButton);
        QVERIFY(popped && result);
        QCOMPARE(f.count("SELECT COUNT(*) FROM pot"), 0);
        QCOMPARE(f.count("SELECT COUNT(*) FROM photo"), 0);
        QCOMPARE(f.count("SELECT COUNT(*) FROM deletion_log WHERE uuid = 'p1' AND type = 'pot'"), 1);
        QCOMPARE(f.count("SELECT COUNT(*) FROM bonsai WHERE pot_uuid IS NULL"), 2);
        QVERIFY(!f.exists("photos/pot_p1_Rond"));
        QVERIFY(!f.exists("photos/pot_p1_Ancien"));
        QVERIFY(!f.exists("photos/import/s.jpg"));
        // Outside photos/: refused and kept.
        QVERIFY(QFileInfo::exists(outside));
        QVERIFY(f.env.log().hasAnywhere("🚨"));
    }

    // The page goes while its question is open (closed from elsewhere, or
    // rebuilt by a reload): the question goes with it, and a "Supprimer"
    // pressed meanwhile deletes nothing, neither the pot nor any other.
    // The answer is given from the event loop that runs while the question
    // is up, whichever it is.
    void pageGoneUnderTheQuestionDeletesNothing()
    {
        CollectionFixture f;
        f.pot("p1", "Rond");
        f.pot("p2", "Ovale");
        bool popped = false;
        auto *page = new PotDetailScreen(*PotRepository::instance().fetchPotByUuid("p1"));
        f.nav.push(page, [&popped](bool) { popped = true; });
        QVERIFY(QTest::qWaitForWindowExposed(&f.nav));
        bool answered = false;
        QTimer::singleShot(0, &f.nav, [&] {
            QPointer<QDialog> question = f.nav.findChild<QDialog *>("confirmDialog");
            f.nav.pop(false);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            if (question && question->isVisible())
                QTest::mouseClick(question->findChild<QPushButton *>("confirmDialogYes"), Qt::LeftButton);
            answered = true;
        });
        QTest::mouseClick(page->findChild<QToolButton *>("deletePotButton"), Qt::LeftButton);
        QTRY_VERIFY(answered);
        QVERIFY(popped);
        QTRY_VERIFY(!f.nav.findChild<QDialog *>("confirmDialog"));
        QCOMPARE(f.count("SELECT COUNT(*) FROM pot"), 2);
        QCOMPARE(f.count("SELECT COUNT(*) FROM deletion_log"), 0);
    }

    // The question answered as a grower would: only a click on "Supprimer"
    // deletes; Escape, Return (on "Annuler", the default) and "Annuler"
    // change nothing. A second click on the page's button while the question
    // is open asks nothing more, and one "Supprimer" deletes once.
    void answeringTheQuestion_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("deleted");
        QTest::newRow("Supprimer") << "yes" << true;
        QTest::newRow("Annuler") << "no" << false;
        QTest::newRow("Escape") << "escape" << false;
        QTest::newRow("Return") << "return" << false;
    }
    void answeringTheQuestion()
    {
        QFETCH(QString, answer);
        QFETCH(bool, deleted);
        CollectionFixture f;
        f.pot("p1", "Rond");
        int pops = 0;
        auto *page = new PotDetailScreen(*PotRepository::instance().fetchPotByUuid("p1"));
        f.nav.push(page, [&pops](bool) { ++pops; });
        QVERIFY(QTest::qWaitForWindowExposed(&f.nav));
        auto *button = page->findChild<QToolButton *>("deletePotButton");
        QTest::mouseClick(button, Qt::LeftButton);
        button->click(); // past the dimmed page, as a shortcut would
        const auto questions = f.nav.findChildren<QDialog *>("confirmDialog");
        QCOMPARE(questions.size(), 1);
        QDialog *question = questions.first();
        QCOMPARE(question->findChild<QLabel *>("confirmDialogTitle")->text(), "Supprimer ce pot ?");
        if (answer == "yes" && screenshotsWanted())
            saveScreenshotAtWidths(&f.nav, QStringLiteral("pot_delete_question"), {1280, 600});
        QTRY_COMPARE(QApplication::focusWidget(), question->findChild<QPushButton *>("confirmDialogNo"));
        if (answer == "yes")
            QTest::mouseClick(question->findChild<QPushButton *>("confirmDialogYes"), Qt::LeftButton);
        else if (answer == "no")
            QTest::mouseClick(question->findChild<QPushButton *>("confirmDialogNo"), Qt::LeftButton);
        else
            QTest::keyClick(QApplication::focusWidget(), answer == "escape" ? Qt::Key_Escape : Qt::Key_Return);
        QTRY_VERIFY(!question->isVisible());
        QCoreApplication::processEvents();
        QCOMPARE(pops, deleted ? 1 : 0);
        QCOMPARE(f.count("SELECT COUNT(*) FROM pot"), deleted ? 0 : 1);
        QCOMPARE(f.count("SELECT COUNT(*) FROM deletion_log WHERE uuid = 'p1'"), deleted ? 1 : 0);
        if (!deleted)
            QCOMPARE(f.nav.currentPage(), page);
    }
};

} // namespace ormelune

QTEST_MAIN(ormelune::TestPotDetailScreen)
#include "test_pot_detail_screen.moc"
