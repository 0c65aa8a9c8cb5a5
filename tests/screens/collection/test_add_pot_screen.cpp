/*
 * Drives the add/edit pot form as a grower would: opens it for a new or stored pot, types, picks a
 * cover, saves or goes back, then checks the outcome in the snack text, the database rows and the
 * picture files on disk. Each test builds its own PotForm, which gives it the screen, the page
 * stack, the database and the folder root, so row counts can be compared with small exact numbers.
 * Rows and pictures that should exist beforehand have to be added before open(). The queued
 * answers of ConfirmDialog are static and outlive a PotForm, so the test that uses them clears
 * them itself.
 */
#include "screens/collection/tree_and_pot_forms.h"
#include "widgets/confirm_dialog.h"

#include "repositories/pot_repository.h"
#include "screens/collection/add_pot_screen.h"
#include "support/screen_words.h"
#include "support/screenshots.h"
#include "widgets/app_theme.h"
#include "widgets/image_box.h"
#include "widgets/labelled_field.h"
#include "widgets/overlay_dialog.h"

#include <QLabel>
#include <QPlainTextEdit>

namespace ormelune {

// Qt Test runs the private slots in the order they are declared, apart from the _data slot, which
// feeds the test of the same name.
class TestAddPotScreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this once, before the first test; the sentence is the same one screenshots()
    // later puts in the notes field.
    void initTestCase()
    {
        // The names and notes these tests give the collection, typed as a grower types them.
        spareGrowerText(QStringLiteral("Acheté à l'exposition de printemps."));
    }

    // Updating a pot must change only what was edited. The blank-only shape and notes become NULL,
    // "  Vert " is stored as "Vert", and the columns left alone, such as size and
    // cover_photo_uuid, come back with their old values.
    void editKeepsRowFacts()
    {
        PotForm f;
        f.addPot("p1", "Pot rond",
                 {{"forme", "Rond"},
                  {"taille", "20 cm"},
                  {"couleur", "Bleu"},
                  {"materiau", "Grès"},
                  {"notes", "Fêlé"},
                  {"cover_photo_uuid", "ph-keep"}});
        f.open("p1");
        QCOMPARE(f.screen->title(), "Modifier le pot");
        QCOMPARE(f.find<QPushButton>("potSaveButton")->text(), "Mettre à jour");
        QCOMPARE(f.find<QLineEdit>("potMateriauEdit")->text(), "Grès");
        f.type("potFormeEdit", "   ");
        f.type("potCouleurEdit", "  Vert ");
        f.find<QPlainTextEdit>("potNotesEdit")->setPlainText("  ");
        f.save(); // its own name is not "taken"
        // popped is an optional, so it compares unequal to true while empty; the macro keeps
        // running the event loop until the form has closed or the wait times out.
        QTRY_VERIFY(f.popped == true);
        QCOMPARE(f.snack(), "🏺 Pot enregistré avec succès");
        QCOMPARE(f.saved->uuid(), "p1");
        // An invalid QVariant is expected here, so storing an empty string instead of NULL would
        // fail the check.
        QCOMPARE(f.scalar("SELECT forme FROM pot"), QVariant());
        QCOMPARE(f.scalar("SELECT notes FROM pot"), QVariant());
        QCOMPARE(f.scalar("SELECT couleur FROM pot"), QVariant("Vert"));
        QCOMPARE(f.scalar("SELECT taille FROM pot"), QVariant("20 cm"));
        QCOMPARE(f.scalar("SELECT created_at FROM pot"), QVariant(qint64(5)));
        QCOMPARE(f.scalar("SELECT cover_photo_uuid FROM pot"), QVariant("ph-keep"));
    }

    void newPotWithPictureAndItsReplacement()
    {
        PotForm f;
        f.open();
        f.type("potNameEdit", "Ardoise");
        f.pickCover("potPhotoBox", f.picture("a.jpg", Qt::red));
        // The form holds a cropped file of its own, not a.jpg, and picking alone writes no pot
        // row.
        QVERIFY(QFileInfo(f.screen->pickedCoverPath()).fileName().startsWith("pot_crop_"));
        QCOMPARE(f.count("pot"), 0);
        f.save();
        QTRY_VERIFY(f.popped == true);
        QCOMPARE(f.snack(), "🏺 Pot enregistré avec succès");
        const QString uuid = f.saved->uuid();
        const QString first = f.scalar("SELECT cover_photo_path FROM pot").toString();
        // The folder name joins the pot's uuid and name, so a pot "Ardoise" with uuid u1 gets
        // photos/pot_u1_Ardoise/. The uuid exists only after the save, hence reading it from the
        // saved pot first.
        QVERIFY2(first.startsWith("photos/pot_" + uuid + "_Ardoise/photo_"), qPrintable(first));
        QCOMPARE(f.scalar("SELECT type FROM photo WHERE path = ?", {first}), QVariant("cover"));
        // The pot refers to its cover twice, by path and by uuid; both must lead to the same photo
        // row.
        QCOMPARE(f.scalar("SELECT uuid FROM photo WHERE path = ?", {first}),
                 f.scalar("SELECT cover_photo_uuid FROM pot"));
        QCOMPARE(f.saved->coverPhotoPath(), std::optional<QString>(first));

        // Kept as it was: said so, and nothing stored again.
        f.open(uuid);
        f.save();
        QTRY_VERIFY(f.popped == true);
        QCOMPARE(f.snack(), "🏺 Pot enregistré sans changement de photo");
        QCOMPARE(f.count("photo"), 1);

        // Replaced: the new picture is stored, the old one is gone.
        f.open(uuid);
        f.pickCover("potPhotoBox", f.picture("b.jpg", Qt::green));
        f.save();
        QTRY_VERIFY(f.popped == true);
        const QString second = f.scalar("SELECT cover_photo_path FROM pot").toString();
        QVERIFY(second != first);
        // Stored paths are relative, so the root has to be put in front before looking on disk.
        QVERIFY(QFileInfo::exists(f.root + "/" + second));
        QVERIFY(!QFileInfo::exists(f.root + "/" + first));
        QCOMPARE(f.count("photo"), 1);
    }

    // A chosen picture gone before the save: nothing is saved and the
    // grower is told why; the form keeps what was typed.
    void vanishedPictureSavesNothing()
    {
        PotForm f;
        f.open();
        f.type("potNameEdit", "Ardoise");
        f.pickCover("potPhotoBox", f.picture("a.jpg"));
        // remove() returns true only if it deleted a file, so this also proves the picked path was
        // real. It is the cropped file that goes, not the source picture.
        QVERIFY(QFile::remove(f.screen->pickedCoverPath()));
        f.save();
        QVERIFY2(f.snack().startsWith("Enregistrement impossible : la photo choisie est introuvable"),
                 qPrintable(f.snack()));
        QCOMPARE(f.nav.currentPage(), f.screen);
        QCOMPARE(f.count("pot"), 0);
        QCOMPARE(f.count("photo"), 0);
        // The same form must recover from the failed save: after a new pick it stores exactly one
        // pot and one photo, so the first attempt left no rows behind.
        f.pickCover("potPhotoBox", f.picture("b.jpg"));
        f.save();
        QCOMPARE(f.popped, std::optional<bool>(true));
        QCOMPARE(f.count("pot"), 1);
        QCOMPARE(f.count("photo"), 1);
    }

    // Renamed with a new picture: one save stores both before the form
    // closes, the picture in the folder of the new name, the old one gone.
    void renamedWithNewCoverIsSavedAtOnce()
    {
        PotForm f;
        const QString oldCover = "photos/pot_p1_Pot_rond/photo_1.jpg";
        // The file, the pot row and the photo row must all name the same path, or the save would
        // start from a cover that does not hold together.
        ImageFixtures::write(f.root + "/" + oldCover, ImageFixtures::jpeg(ImageFixtures::marked(40, 30)));
        f.addPot("p1", "Pot rond", {{"cover_photo_path", oldCover}, {"cover_photo_uuid", "ph1"}});
        f.db->insert("photo", Row{{"uuid", "ph1"}, {"path", oldCover}, {"type", "cover"}, {"pot_uuid", "p1"}});
        f.open("p1");
        f.type("potNameEdit", "Pot ovale");
        f.pickCover("potPhotoBox", f.picture("b.jpg", Qt::green));
        f.save();
        // Compared without waiting, unlike the other saves: the form must already have closed when
        // save() returns.
        QCOMPARE(f.popped, std::optional<bool>(true));
        QCOMPARE(f.snack(), "🏺 Pot enregistré avec succès");
        QCOMPARE(f.scalar("SELECT nom FROM pot"), QVariant("Pot ovale"));
        const QString cover = f.scalar("SELECT cover_photo_path FROM pot").toString();
        QVERIFY2(cover.startsWith("photos/pot_p1_Pot_ovale/photo_"), qPrintable(cover));
        QVERIFY(QFileInfo::exists(f.root + "/" + cover));
        // group_concat joins the paths of all photo rows with commas, so equality with the single
        // new path shows that the old row is gone too.
        QCOMPARE(f.scalar("SELECT group_concat(path) FROM photo"), QVariant(cover));
        QCOMPARE(f.saved->coverPhotoPath(), std::optional<QString>(cover));
        QVERIFY(!QFileInfo::exists(f.root + "/photos/pot_p1_Pot_rond"));
    }

    // Going back from the form asks before dropping an edit; a new pot
    // left empty goes at once.
    void leavingAsksOnlyWhenSomethingChanged_data()
    {
        QTest::addColumn<bool>("editing");
        QTest::addColumn<QString>("edit");
        QTest::addColumn<bool>("asks");
        QTest::newRow("new, untouched") << false << "" << false;
        QTest::newRow("new, name typed") << false << "name" << true;
        QTest::newRow("existing, untouched") << true << "" << false;
        QTest::newRow("existing, colour typed") << true << "colour" << true;
        QTest::newRow("existing, cover picked") << true << "cover" << true;
    }

    // Runs once per row of the _data slot, checking first the form's own flag, then what the back
    // button does.
    void leavingAsksOnlyWhenSomethingChanged()
    {
        QFETCH(bool, editing);
        QFETCH(QString, edit);
        QFETCH(bool, asks);
        PotForm f;
        // Added even for the "new" rows, so the final count of 1 shows that leaving created
        // nothing.
        f.addPot("p1", "Pot rond", {{"couleur", "Bleu"}});
        f.open(editing ? std::optional<QString>("p1") : std::nullopt);
        if (edit == "name")
            f.type("potNameEdit", "Ardoise");
        else if (edit == "colour")
            f.type("potCouleurEdit", "Vert");
        else if (edit == "cover")
            f.pickCover("potPhotoBox", f.picture("pot.jpg"));
        QCOMPARE(f.screen->hasUnsavedEdits(), asks);

        // Rows share the static dialog state. "existing, untouched" runs after a row that asked,
        // yet expects an empty last title.
        ConfirmDialog::clearQueuedAnswers();
        if (asks) {
            ConfirmDialog::queueAnswer(false); // "Continuer l'édition"
            f.click("appBarBack");
            QCOMPARE(ConfirmDialog::lastTitle(), "Abandonner les modifications ?");
            QCOMPARE(f.nav.currentPage(), f.screen);
        }
        // For an untouched form this queues a refusal: if it wrongly asked, it would take that
        // answer, stay open, and the wait below would fail.
        ConfirmDialog::queueAnswer(asks); // taken only by a form that asks
        f.click("appBarBack");
        QTRY_VERIFY(f.popped.has_value());
        QCOMPARE(ConfirmDialog::lastTitle().isEmpty(), !asks);
        ConfirmDialog::clearQueuedAnswers();
        QVERIFY(!f.saved);
        QCOMPARE(f.count("pot"), 1);
        QCOMPARE(f.scalar("SELECT couleur FROM pot"), QVariant("Bleu"));
    }

    // Renaming without a new picture moves the existing file: photo_1.jpg keeps its name while its
    // folder goes from Pot_rond to Pot_ovale, and both tables follow. The snack still reports the
    // photo as unchanged, although its path is different.
    void renameMovesThePhotoFolder()
    {
        PotForm f;
        const QString oldFolder = "photos/pot_p1_Pot_rond";
        ImageFixtures::write(f.root + "/" + oldFolder + "/photo_1.jpg",
                             ImageFixtures::jpeg(ImageFixtures::marked(40, 30)));
        f.addPot("p1", "Pot rond", {{"cover_photo_path", oldFolder + "/photo_1.jpg"}, {"cover_photo_uuid", "ph1"}});
        f.db->insert("photo",
                     Row{{"uuid", "ph1"}, {"path", oldFolder + "/photo_1.jpg"}, {"type", "cover"}, {"pot_uuid", "p1"}});
        f.open("p1");
        f.type("potNameEdit", "Pot ovale");
        f.save();
        QTRY_VERIFY(f.popped == true);
        const QString moved = "photos/pot_p1_Pot_ovale/photo_1.jpg";
        QVERIFY(QFileInfo::exists(f.root + "/" + moved));
        QVERIFY(!QFileInfo::exists(f.root + "/" + oldFolder));
        QCOMPARE(f.scalar("SELECT path FROM photo"), QVariant(moved));
        QCOMPARE(f.scalar("SELECT cover_photo_path FROM pot"), QVariant(moved));
        QCOMPARE(f.snack(), "🏺 Pot enregistré sans changement de photo");
    }

    void layoutFollowsTheContentWidth()
    {
        // 16 px margins on each side: 632 px of page leave 600 px of content.
        PotForm f(QSize(632, 900));
        f.open();
        QTRY_VERIFY(f.screen->photoBesideFields());
        QTRY_VERIFY(f.screen->photoBox()->boxRect().height() <= 360);
        // One pixel less leaves 631 - 32 = 599 px of content, just under the limit, so the photo
        // moves out from beside the fields and its box takes a fixed height of 240.
        f.nav.resize(631, 900);
        QTRY_VERIFY(!f.screen->photoBesideFields());
        QTRY_COMPARE(f.screen->photoBox()->boxRect().height(), 240);
    }

    // Not a check: with ORMELUNE_SCREENSHOTS=<folder>, saves what a grower sees.
    void screenshots()
    {
        // QSKIP returns from the slot, so nothing below runs in an ordinary test run.
        if (!screenshotsWanted())
            QSKIP("ORMELUNE_SCREENSHOTS not set");
        AppTheme::apply(*qApp);
        // One size for each layout: 1280 px puts the photo beside the fields, while 600 px leaves
        // 568 px of content and stacks them. The heights are equal, so the width alone keeps the
        // file names apart.
        for (const QSize size : {QSize(1280, 800), QSize(600, 800)}) {
            const QString tag = QString::number(size.width());
            PotForm f(size);
            f.open();
            saveScreenshot(&f.nav, "pot_form_empty_" + tag);
            f.type("potNameEdit", "Pot rectangulaire émaillé bleu de Tokoname");
            f.type("potFormeEdit", "Rectangle");
            f.type("potTailleEdit", "32 × 24 × 8 cm");
            f.type("potCouleurEdit", "Bleu");
            f.type("potMateriauEdit", "Grès émaillé");
            f.find<QPlainTextEdit>("potNotesEdit")->setPlainText("Acheté à l'exposition de printemps.");
            f.pickCover("potPhotoBox", f.picture("pot.jpg", QColor("#3B6EA5")));
            saveScreenshot(&f.nav, "pot_form_filled_" + tag);
        }
    }
};

} // namespace ormelune

// Supplies main() with the application object that widgets and qApp need. As the class is declared
// in a .cpp, its moc output has to be included after it.
QTEST_MAIN(ormelune::TestAddPotScreen)
#include "test_add_pot_screen.moc"
