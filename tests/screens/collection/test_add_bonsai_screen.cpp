/*
 * Drives the tree form in a real navigator window with keyboard and mouse, then reads the
 * database, the photo folders and the snack bar to see what was kept. Each test builds its own
 * TreeForm, seeds rows before opening the form on a new or an existing tree, edits, saves, and
 * reads `popped` to learn that the form has closed. Where a save must be refused, the test checks
 * instead that the form is still the current page and the rows are as before. Picker answers,
 * confirm answers and injected write failures are static state shared by the whole process, so
 * they are set just before the step that uses them and cleared around it.
 */
#include "screens/collection/tree_and_pot_forms.h"

#include "repositories/bonsai_repository.h"
#include "repositories/pot_repository.h"
#include "screens/collection/add_bonsai_screen.h"
#include "screens/collection/add_pot_screen.h"
#include "storage/rename_journal.h"
#include "support/screenshots.h"
#include "widgets/app_theme.h"
#include "widgets/confirm_dialog.h"
#include "widgets/image_box.h"
#include "widgets/labelled_field.h"
#include "widgets/overlay_dialog.h"
#include "widgets/pot_picker_dialog.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>

namespace ormelune {

// Qt Test runs the private slots as tests. A slot ending in `_data` is not a test itself: it fills
// the table that the slot of the same name then goes through, once per row, so the two names must
// match exactly.
class TestAddBonsaiScreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The fixture empties the species table and this test adds no sheet, so the form hides its
    // species row and, with it, its pot row. A hidden pot row must not be taken for an unlinked
    // pot: the save has to write back the link the tree came with.
    void withoutSpeciesThePotStays()
    {
        TreeForm f;
        f.db->insert("pot", Row{{"uuid", "p1"}, {"nom", "Pot rond"}});
        f.addTree("t1", "Orme", {{"pot_uuid", "p1"}});
        f.open("t1");
        QVERIFY(!f.find<QWidget>("especeRow")->isVisible());
        QVERIFY(!f.find<QWidget>("potRow")->isVisible());
        f.save();
        QTRY_VERIFY(f.popped == true);
        QCOMPARE(f.scalar("SELECT pot_uuid FROM bonsai"), QVariant("p1"));
    }

    // The row goes after the form has read it. The save must notice that there is nothing left to
    // update and refuse, rather than insert the tree again; the refusal is already on the snack
    // bar when `save()` returns.
    void treeDeletedMeanwhileIsNotSaved()
    {
        TreeForm f;
        f.addTree("t1", "Orme");
        f.open("t1");
        f.db->execute("DELETE FROM bonsai");
        f.save();
        QVERIFY(f.snack().startsWith("Enregistrement impossible : ce bonsaï n’existe plus"));
        QCOMPARE(f.nav.currentPage(), f.screen);
        QCOMPARE(f.count("bonsai"), 0);
    }

    // A row with an error text expects that message under the field and no tree at all; its
    // `stored` value is then not read. A row with no error expects `stored` in the column named
    // after the field.
    void numberFields_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error"); // empty: saved
        QTest::addColumn<QVariant>("stored");
        QTest::newRow("french decimal") << "diametreEdit"
                                        << "12,5"
                                        << "" << QVariant(12.5);
        // Blanks around the number are dropped, and the point is taken as a decimal sign just as
        // the comma is.
        QTest::newRow("point and blanks") << "hauteurEdit"
                                          << " 40.25 "
                                          << "" << QVariant(40.25);
        // Close to the largest finite double (about 1.8e308): exponent notation is accepted and
        // the value must come back from the database unchanged.
        QTest::newRow("exponent") << "largeurEdit"
                                  << "1e308"
                                  << "" << QVariant(1e308);
        // A field left blank means unknown and is stored as null, not as 0.
        QTest::newRow("blank") << "largeurEdit"
                               << "  "
                               << "" << QVariant();
        // This text does parse as a number; it is refused for its sign, hence a message of its
        // own.
        QTest::newRow("negative size") << "hauteurEdit"
                                       << "-3"
                                       << "Valeur négative impossible" << QVariant();
        QTest::newRow("two commas") << "diametreEdit"
                                    << "12,5,3"
                                    << "Nombre invalide" << QVariant();
        QTest::newRow("words") << "hauteurEdit"
                               << "grand"
                               << "Nombre invalide" << QVariant();
        QTest::newRow("age in words") << "ageEdit"
                                      << "dix"
                                      << "Nombre entier attendu" << QVariant();
        // The same text is a good diameter in the first row: the age takes whole numbers only, and
        // is refused rather than rounded.
        QTest::newRow("age decimal") << "ageEdit"
                                     << "12,5"
                                     << "Nombre entier attendu" << QVariant();
        QTest::newRow("age") << "ageEdit"
                             << " 25 "
                             << "" << QVariant(qint64(25));
    }
    void numberFields()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, error);
        QFETCH(QVariant, stored);
        TreeForm f;
        f.open();
        f.type("bonsaiNameEdit", "Orme");
        // `find()` wants a C string; the temporary byte array lives until the end of the
        // statement, long enough for the lookup.
        auto *edit = f.find<QLineEdit>(field.toLatin1());
        FormFixture::type(edit, text);
        f.save();
        QCOMPARE(f.fieldError(edit), error);
        if (!error.isEmpty()) {
            QCOMPARE(f.count("bonsai"), 0); // nothing written
            return;
        }
        QTRY_VERIFY(f.popped == true);
        // The column is the widget's name less its last four characters: "hauteurEdit" gives
        // "hauteur", "ageEdit" gives "age". A new row in the table works only if its field and its
        // column follow this naming.
        const QString column = field.chopped(4) == "age" ? "age" : field.chopped(4);
        QCOMPARE(f.scalar("SELECT " + column + " FROM bonsai"), stored);
    }

    // What the form displays must be readable by the form itself. 12.0 is shown as "12,0" and 3.5
    // as "3,5", null as an empty field; saved untouched, "12,0" is 12.0 again and the empty field
    // is null again, not 0.
    void sizesReopenAsSaved()
    {
        TreeForm f;
        f.addTree("t1", "Orme", {{"age", qint64(7)}, {"hauteur", 12.0}, {"diametre", 3.5}, {"largeur", QVariant()}});
        f.open("t1");
        QCOMPARE(f.find<QLineEdit>("hauteurEdit")->text(), "12,0");
        QCOMPARE(f.find<QLineEdit>("diametreEdit")->text(), "3,5");
        QCOMPARE(f.find<QLineEdit>("largeurEdit")->text(), "");
        QCOMPARE(f.find<QLineEdit>("ageEdit")->text(), "7");
        f.save();
        QTRY_VERIFY(f.popped == true);
        QCOMPARE(f.scalar("SELECT hauteur FROM bonsai"), QVariant(12.0));
        QCOMPARE(f.scalar("SELECT largeur FROM bonsai"), QVariant());
    }

    // `species` is the number of sheets after the save. One is seeded, so 2 means that a sheet was
    // created and 1 that the seeded one was used.
    void typedSpeciesLinksASheet_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("linkedName");
        QTest::addColumn<int>("species");
        QTest::newRow("new name creates a sheet") << "Pin noir"
                                                  << "Pin noir" << 2;
        // Without its outer blanks, its case and its accents, the typed text equals the seeded
        // name, so no second sheet may appear.
        QTest::newRow("case and accents twin") << "  ERABLE du japon "
                                               << "Érable du Japon" << 1;
    }
    // The tree keeps two things: the text as typed in `espece`, and the link in `espece_uuid`.
    // They may differ: the second row stores "ERABLE du japon" while its link leads to "Érable du
    // Japon".
    void typedSpeciesLinksASheet()
    {
        QFETCH(QString, typed);
        QFETCH(QString, linkedName);
        QFETCH(int, species);
        TreeForm f;
        f.addEspece("e1", "Érable du Japon", "Acer palmatum");
        f.open();
        f.type("bonsaiNameEdit", "Mon arbre");
        f.type("especeEdit", typed);
        f.save();
        QTRY_VERIFY(f.popped == true);
        QCOMPARE(f.count("espece"), species);
        // The inner join gives no row when the link is null or points to no sheet, so this checks
        // the link itself and not only the name.
        QCOMPARE(f.scalar("SELECT e.nom FROM bonsai b JOIN espece e ON e.uuid = b.espece_uuid"), QVariant(linkedName));
        QCOMPARE(f.scalar("SELECT espece FROM bonsai"), QVariant(typed.trimmed()));
    }

    void suggestionsAndEmptiedSpecies()
    {
        TreeForm f;
        f.addEspece("e1", "Érable du Japon", "Acer palmatum");
        f.addEspece("e2", "Pin noir");
        f.addEspece("e3", "Orme de Chine", "Zelkova");
        f.addEspece("e4", "Épicéa");
        f.addTree("t1", "Arbre", {{"espece", "Pin noir"}, {"espece_uuid", "e2"}});
        f.open("t1");
        // The sheet is chosen from the stored link as soon as the form opens, before anything is
        // typed.
        QCOMPARE(f.screen->chosenEspece()->uuid(), "e2");
        auto *edit = f.find<QLineEdit>("especeEdit");
        // An empty field offers all four sheets. They sort by "Acer palmatum", "Épicéa", "Pin
        // noir" and "Zelkova", which is why Orme de Chine comes last although its own name would
        // put it before Pin noir.
        FormFixture::type(edit, "");
        // Sorted by scientific name, else name, in French order (É among the E).
        QCOMPARE(f.screen->suggestionNames(), (QStringList{"Érable du Japon", "Épicéa", "Pin noir", "Orme de Chine"}));
        // "ZELK" occurs only in the scientific name, so the search reads that as well as the
        // common name.
        FormFixture::type(edit, "ZELK");
        QCOMPARE(f.screen->suggestionNames(), QStringList{"Orme de Chine"});
        FormFixture::type(edit, "Erable"); // case and accents ignored, as in every search
        QCOMPARE(f.screen->suggestionNames(), QStringList{"Érable du Japon"});
        // Once accents are ignored this is found in the middle of "Épicéa": a match need not start
        // the name.
        FormFixture::type(edit, "PICEA");
        QCOMPARE(f.screen->suggestionNames(), QStringList{"Épicéa"});
        // By keyboard: Down then Return, or Return at once on the first.
        FormFixture::type(edit, "e");
        // "e" leaves Érable du Japon, Épicéa and Orme de Chine, since Pin noir has no such letter.
        // The first Down stands on the first suggestion and the second on Épicéa, hence e4 below.
        QTest::keyClick(edit, Qt::Key_Down);
        QTest::keyClick(edit, Qt::Key_Down);
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(f.screen->chosenEspece()->uuid(), "e4");
        // Choosing from the list leaves the focus in the field, so the grower can go on typing or
        // tabbing from there.
        QCOMPARE(QApplication::focusWidget(), edit);
        FormFixture::type(edit, "orme");
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(f.screen->chosenEspece()->uuid(), "e3");
        FormFixture::type(edit, "acer");
        // "acer" matches one sheet through its scientific name, so item 0 is e1. The click goes to
        // the viewport because that is the widget that receives a list's mouse events, and
        // `visualItemRect()` is in its coordinates.
        QListWidget *list = f.screen->suggestionList();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
        QCOMPARE(f.screen->chosenEspece()->uuid(), "e1");
        QCOMPARE(edit->text(), "Érable du Japon");
        QVERIFY(!list->isVisible());

        // Emptying the species lets the link go as well.
        FormFixture::type(edit, "   ");
        f.save();
        QTRY_VERIFY(f.popped == true);
        // The blanks are trimmed away: the text column ends as an empty string while the link
        // column ends as null.
        QCOMPARE(f.scalar("SELECT espece FROM bonsai"), QVariant(""));
        QCOMPARE(f.scalar("SELECT espece_uuid FROM bonsai"), QVariant());
    }

    // Two sheets whose names differ only by case and accent show whether the dialog hands back one
    // particular sheet or just a name. A form that looked the name up again could land on the
    // other namesake and save the wrong link.
    void newSpeciesDialogChoosesByUuid()
    {
        TreeForm f;
        f.addEspece("e1", "Érable", {});
        f.addEspece("e0", "erable", {}); // an older namesake, as an import may leave
        f.open();
        f.type("bonsaiNameEdit", "Mon arbre");
        f.type("especeEdit", "Genévrier");
        f.click("addEspeceButton");
        OverlayDialog *dialog = f.shownDialog("newEspeceDialog");
        QVERIFY(dialog);
        // The dialog starts from what was already typed in the species field, so the name need not
        // be typed twice.
        QCOMPARE(dialog->findChild<QLineEdit *>("newEspeceName")->text(), "Genévrier");
        FormFixture::type(dialog->findChild<QLineEdit *>("newEspeceDescription"), "  Rustique ");
        auto *chip = dialog->findChild<QPushButton *>("typeChip_conifère");
        QTest::mouseClick(chip, Qt::LeftButton);
        // A second click on the chosen type must not clear it, as a plain checkable button would.
        QTest::mouseClick(chip, Qt::LeftButton); // stays chosen
        QVERIFY(chip->isChecked());
        QTest::mouseClick(dialog->findChild<QPushButton *>("newEspeceAdd"), Qt::LeftButton);
        QTRY_VERIFY(!f.shownDialog("newEspeceDialog"));
        // The uuid is made when the species is added, so it is looked up once by name; the checks
        // after it go by uuid.
        const QString created = f.scalar("SELECT uuid FROM espece WHERE nom = 'Genévrier'").toString();
        QCOMPARE(f.scalar("SELECT type FROM espece WHERE uuid = ?", {created}), QVariant("conifère"));
        QCOMPARE(f.scalar("SELECT description FROM espece WHERE uuid = ?", {created}), QVariant("Rustique"));
        QCOMPARE(f.screen->chosenEspece()->uuid(), created);
        QCOMPARE(f.find<QLineEdit>("especeEdit")->text(), "Genévrier");

        // An existing sheet answers for a look-alike name: that very sheet is chosen.
        f.type("especeEdit", "ÉRABLE");
        f.click("addEspeceButton");
        dialog = f.shownDialog("newEspeceDialog");
        QTest::mouseClick(dialog->findChild<QPushButton *>("newEspeceAdd"), Qt::LeftButton);
        QTRY_VERIFY(!f.shownDialog("newEspeceDialog"));
        const QString answered = f.screen->chosenEspece()->uuid();
        // "ÉRABLE" fits both namesakes, and either is a right answer. What counts is that the
        // field then shows the name of the very sheet chosen and that the tree is saved with that
        // sheet's uuid.
        QVERIFY(answered == "e1" || answered == "e0");
        QCOMPARE(f.find<QLineEdit>("especeEdit")->text(), f.screen->chosenEspece()->nom());
        // The two seeded sheets and Genévrier: the look-alike name added none.
        QCOMPARE(f.count("espece"), 3);
        f.save();
        QTRY_VERIFY(f.popped == true);
        QCOMPARE(f.scalar("SELECT espece_uuid FROM bonsai"), QVariant(answered));
    }

    // Tab reaches every type of the new species dialog, one after the other,
    // before its buttons; Space chooses the type it stands on, and only it.
    void newSpeciesTypesAreEachATabStop()
    {
        // No tree name is typed here: the test stays within the dialog and never saves the form.
        TreeForm f;
        f.open();
        f.type("especeEdit", "Sabina");
        f.click("addEspeceButton");
        OverlayDialog *dialog = f.shownDialog("newEspeceDialog");
        QVERIFY(dialog);
        // Chips are found by object name, which carries the type with its accents; hence
        // `fromUtf8`.
        auto chip = [dialog](const char *type) {
            return dialog->findChild<QPushButton *>(QStringLiteral("typeChip_") + QString::fromUtf8(type));
        };
        // Qt takes the unchecked buttons of an exclusive group out of the tab order. Choosing a
        // type before the walk creates that very situation, so the walk shows that the other types
        // can still be reached.
        QTest::mouseClick(chip("conifère"), Qt::LeftButton);
        chip("conifère")->setFocus(Qt::TabFocusReason);
        QStringList walked;
        // Starting from conifère, four Tabs pass the three other types and land on the first
        // button after them.
        for (int i = 0; i < 4; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            walked.append(QApplication::focusWidget()->objectName());
        }
        QCOMPARE(walked,
                 (QStringList{"typeChip_feuillu", "typeChip_tropical", "typeChip_méditerranéen", "newEspeceCancel"}));
        // Back from the Cancel button: the first step reaches méditerranéen, the second tropical.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), chip("tropical"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QVERIFY(chip("tropical")->isChecked() && !chip("conifère")->isChecked());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space); // stays chosen
        QVERIFY(chip("tropical")->isChecked());
        // None of the keys pressed so far may have confirmed or closed the dialog; Space on a type
        // belongs to the type alone.
        QCOMPARE(f.shownDialog("newEspeceDialog"), dialog);
        // Ctrl+S confirms the dialog even with the focus on a type, and the new row carries the
        // type chosen by Space rather than the one clicked first.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
        QTRY_VERIFY(!f.shownDialog("newEspeceDialog"));
        QCOMPARE(f.scalar("SELECT type FROM espece WHERE nom = 'Sabina'"), QVariant("tropical"));
    }

    void keyboardFillsTheFormAndTheNewSpeciesDialog()
    {
        TreeForm f;
        f.addEspece("e1", "Érable", {});
        f.open();
        // The form opens in its first field: spaces typed there never press
        // a button of the bar.
        auto *name = f.find<QLineEdit>("bonsaiNameEdit");
        // Focus may arrive only once events have run, so it is waited for rather than read at
        // once.
        QTRY_COMPARE(QApplication::focusWidget(), name);
        // The keys go to whichever widget has the focus and not to `name`; sent to `name` directly
        // they would succeed even if the form had opened on a button.
        QTest::keyClicks(QApplication::focusWidget(), "Momiji du jardin");
        QCOMPARE(f.nav.currentPage(), f.screen);
        QCOMPARE(name->text(), "Momiji du jardin");
        QVERIFY(!f.popped);

        // Tab goes on to the species, as the form reads.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), f.find<QLineEdit>("especeEdit"));
        QTest::keyClicks(QApplication::focusWidget(), "Sabina");

        // The new species dialog: Escape leaves it with nothing created,
        // Enter in its name adds the species.
        f.click("addEspeceButton");
        OverlayDialog *dialog = f.shownDialog("newEspeceDialog");
        QVERIFY(dialog);
        QTRY_COMPARE(QApplication::focusWidget(), dialog->findChild<QLineEdit *>("newEspeceName"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!f.shownDialog("newEspeceDialog"));
        // Only the seeded Érable. Escape is also kept to the dialog: the form below it stays open.
        QCOMPARE(f.count("espece"), 1);
        QCOMPARE(f.nav.currentPage(), f.screen);

        f.click("addEspeceButton");
        dialog = f.shownDialog("newEspeceDialog");
        QTRY_COMPARE(QApplication::focusWidget(), dialog->findChild<QLineEdit *>("newEspeceName"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_VERIFY(!f.shownDialog("newEspeceDialog"));
        // The dialog was opened twice under this name, but only the confirmed one wrote a row.
        QCOMPARE(f.scalar("SELECT COUNT(*) FROM espece WHERE nom = 'Sabina'"), QVariant(1));
        QCOMPARE(f.screen->chosenEspece()->nom(), "Sabina");
        QCOMPARE(name->text(), "Momiji du jardin");

        // Ctrl+S stores the form, as its button (whose tooltip says so) does.
        QVERIFY(f.find<QPushButton>("bonsaiSaveButton")->toolTip().endsWith("(Ctrl+S)"));
        // Sent to whatever is focused once the dialog has gone, so the shortcut has to work
        // without first going back to a particular field.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
        QTRY_VERIFY(f.popped == true);
        QCOMPARE(f.scalar("SELECT nom FROM bonsai"), QVariant("Momiji du jardin"));
        QCOMPARE(f.snack(), QStringLiteral("💾 Bonsaï enregistré"));
    }

    // Follows a pot through its whole life in the form: created from within the picker, chosen,
    // saved, loaded again, then unlinked. Zen is seeded so that the picker has another pot it
    // could wrongly select.
    void potChosenCreatedAndUnlinked()
    {
        TreeForm f;
        f.addEspece("e1", "Orme");
        f.db->insert("pot", Row{{"uuid", "p-zen"}, {"nom", "Zen"}, {"couleur", "Noir"}});
        f.open();
        QVERIFY(f.find<QLabel>("noPotLabel")->isVisible());
        f.type("bonsaiNameEdit", "Mon arbre");
        f.click("choosePotButton");
        auto *picker = f.shownPicker();
        QVERIFY(picker);
        QTest::mouseClick(picker->findChild<QPushButton *>("potPickerNewPot"), Qt::LeftButton);
        // The picker opens the pot form as a page of its own. From here `type()` and `click()` act
        // on that page, since the fixture looks widgets up in the current page.
        auto *potForm = qobject_cast<AddPotScreen *>(f.nav.currentPage());
        QVERIFY(potForm);
        f.type("potNameEdit", "Ardoise");
        f.click("potSaveButton");
        // Saving the pot leads back to the tree form. The picker is then looked up afresh instead
        // of being used through the earlier pointer.
        QTRY_COMPARE(f.nav.currentPage(), f.screen);
        // Back in the picker, the new pot (not the last by name) is offered.
        QTRY_VERIFY((picker = f.shownPicker()));
        const QString created = f.scalar("SELECT uuid FROM pot WHERE nom = 'Ardoise'").toString();
        QVERIFY(!created.isEmpty());
        QVERIFY(picker->selection().has_value());
        QCOMPARE(picker->selection()->uuid(), created);
        QCOMPARE(picker->findChild<QLabel *>("potPickerCurrent")->text(), "Pot actuel : Ardoise");
        QCOMPARE(f.find<QLineEdit>("bonsaiNameEdit")->text(), "Mon arbre"); // nothing typed is lost
        QTest::mouseClick(picker->findChild<QPushButton *>("potPickerConfirm"), Qt::LeftButton);
        // Selecting in the picker is only a proposal; the form takes the pot once the picker is
        // confirmed.
        QTRY_COMPARE(f.screen->chosenPot()->uuid(), created);
        QCOMPARE(f.find<QLabel>("potName")->text(), "Ardoise");
        f.save();
        QTRY_VERIFY(f.popped == true);
        QCOMPARE(f.scalar("SELECT pot_uuid FROM bonsai"), QVariant(created));

        // Unlinking then saving leaves the tree without a pot.
        f.open(f.scalar("SELECT uuid FROM bonsai").toString());
        // The second form, opened on the saved tree, finds the pot through the stored link.
        QCOMPARE(f.screen->chosenPot()->uuid(), created);
        // This changes the form only. The link in the database goes with the save, as the "pot
        // unlinked" row of the next test shows by leaving without one.
        f.click("unlinkPotButton");
        QVERIFY(f.find<QLabel>("noPotLabel")->isVisible());
        f.save();
        QTRY_VERIFY(f.popped == true);
        QCOMPARE(f.scalar("SELECT pot_uuid FROM bonsai"), QVariant());
    }

    // Going back from the form asks before dropping what was typed or
    // chosen; a form left untouched, or put back as it was, goes at once.
    void leavingAsksOnlyWhenSomethingChanged_data()
    {
        // Each word is a case of the if-chain in the test. A word with no branch there would act
        // as "untouched", so a new row needs its branch too.
        QTest::addColumn<QString>("edit"); // what the grower does before going back
        QTest::addColumn<bool>("asks");
        QTest::newRow("untouched") << "" << false;
        QTest::newRow("name typed") << "name" << true;
        // The form has to compare its values with those it opened with; a mere "was edited" flag
        // would still be set here.
        QTest::newRow("name typed then put back") << "restored" << false;
        QTest::newRow("notes typed") << "notes" << true;
        QTest::newRow("cover picked") << "cover" << true;
        QTest::newRow("pot unlinked") << "unlink" << true;
    }

    void leavingAsksOnlyWhenSomethingChanged()
    {
        QFETCH(QString, edit);
        QFETCH(bool, asks);
        TreeForm f;
        f.addEspece("e1", "Orme");
        f.db->insert("pot", Row{{"uuid", "p1"}, {"nom", "Pot rond"}});
        // The tree names a species that has a sheet but carries no link to it. Whatever the form
        // makes of that on opening must not count as a change, or the untouched row would ask.
        f.addTree("t1", "Orme du jardin", {{"pot_uuid", "p1"}, {"espece", "Orme"}});
        f.open("t1");
        if (edit == "name") {
            f.type("bonsaiNameEdit", "Autre nom");
        } else if (edit == "restored") {
            f.type("bonsaiNameEdit", "Autre nom");
            f.type("bonsaiNameEdit", "Orme du jardin");
        } else if (edit == "notes") {
            // The notes are a multi-line field, which the fixture's `type()` does not take; the
            // text is simply added to the empty notes.
            QTest::keyClicks(f.find<QPlainTextEdit>("notesEdit"), "Arrosage");
        } else if (edit == "cover") {
            f.pickCover("bonsaiPhotoBox", f.picture("nouvelle.jpg"));
        } else if (edit == "unlink") {
            f.click("unlinkPotButton");
        }
        QCOMPARE(f.screen->hasUnsavedEdits(), asks);

        // The last title is expected to be empty below when nothing is asked, so one left by an
        // earlier dialog has to go first.
        ConfirmDialog::clearQueuedAnswers();
        if (asks) {
            // The first attempt declines to leave: the form must stay, with nothing reported to
            // the page that opened it. The second attempt below then accepts.
            ConfirmDialog::queueAnswer(false); // "Continuer l'édition"
            f.click("appBarBack");
            QCOMPARE(ConfirmDialog::lastTitle(), "Abandonner les modifications ?");
            QCOMPARE(f.nav.currentPage(), f.screen);
            QVERIFY(!f.popped);
        }
        // An answer the form must not take when it has nothing to ask.
        ConfirmDialog::queueAnswer(asks);
        // For rows that must not ask, the queued answer is false, which would hold the form open
        // if a question took it. That the form closes shows that none was put.
        f.click("appBarBack");
        QTRY_VERIFY(f.popped.has_value());
        QCOMPARE(ConfirmDialog::lastTitle().isEmpty(), !asks);
        ConfirmDialog::clearQueuedAnswers();
        // Leaving drops the edits: neither the typed name nor the unlinked pot may have reached
        // the database.
        QCOMPARE(f.scalar("SELECT nom FROM bonsai"), QVariant("Orme du jardin"));
        QCOMPARE(f.scalar("SELECT pot_uuid FROM bonsai"), QVariant("p1"));
    }

    void renameMovesThePhotoFolder()
    {
        TreeForm f;
        // The folder name is made of the uuid and the tree's name, with blanks as underscores, so
        // renaming the tree changes it. One picture lies directly in the folder and one in
        // `faces`, to show that the move and the path updates reach below the first level.
        const QString oldFolder = "photos/bonsai_t1_Vieux_pin";
        ImageFixtures::write(f.root + "/" + oldFolder + "/photo_1.jpg",
                             ImageFixtures::jpeg(ImageFixtures::marked(40, 30)));
        ImageFixtures::write(f.root + "/" + oldFolder + "/faces/photo_2.jpg",
                             ImageFixtures::jpeg(ImageFixtures::marked(40, 30)));
        // The cover's path is held twice, in the tree's row and in its photo row. Both must follow
        // the move, or one of them would point to a folder that is gone.
        f.addTree("t1", "Vieux pin", {{"cover_photo_path", oldFolder + "/photo_1.jpg"}, {"cover_photo_uuid", "ph1"}});
        f.db->insert(
            "photo",
            Row{{"uuid", "ph1"}, {"path", oldFolder + "/photo_1.jpg"}, {"type", "cover"}, {"bonsai_uuid", "t1"}});
        f.db->insert("photo",
                     Row{{"uuid", "ph2"},
                         {"path", oldFolder + "/faces/photo_2.jpg"},
                         {"type", "nebari"},
                         {"bonsai_uuid", "t1"}});
        f.open("t1");
        f.type("bonsaiNameEdit", "Pin sylvestre");
        f.save();
        QTRY_VERIFY(f.popped == true);
        const QString newFolder = "photos/bonsai_t1_Pin_sylvestre";
        QVERIFY(!QFileInfo::exists(f.root + "/" + oldFolder));
        QVERIFY(QFileInfo::exists(f.root + "/" + newFolder + "/photo_1.jpg"));
        QCOMPARE(f.scalar("SELECT path FROM photo WHERE uuid = 'ph1'"), QVariant(newFolder + "/photo_1.jpg"));
        // Only the folder part changes: "/faces/photo_2.jpg" is kept behind the new name.
        QCOMPARE(f.scalar("SELECT path FROM photo WHERE uuid = 'ph2'"), QVariant(newFolder + "/faces/photo_2.jpg"));
        QCOMPARE(f.scalar("SELECT cover_photo_path FROM bonsai"), QVariant(newFolder + "/photo_1.jpg"));
        QCOMPARE(f.scalar("SELECT nom FROM bonsai"), QVariant("Pin sylvestre"));
        // The picture still shows from its new place.
        f.open("t1");
        auto *image = f.find<ImageBox>("coverPhotoImage");
        // The form has to load the file through the updated path; with the old one the image would
        // stay null until the wait ran out.
        QTRY_VERIFY(!image->shownImage().isNull());
        QCOMPARE(ImageFixtures::redQuarter(image->shownImage()), "tl");
    }

    // A rename that cannot be journaled first (a full disk) is refused
    // whole: the tree keeps its name, its pictures their folder, and the
    // grower is told.
    void renameThatCannotBeJournaledSavesNothing()
    {
        TreeForm f;
        const QString folder = "photos/bonsai_t1_Vieux_pin";
        // Plain text is enough here, as only the place of the file is checked and not what it
        // shows.
        TestEnv::writeFile(f.root + "/" + folder + "/photo_1.jpg", "cover");
        f.addTree("t1", "Vieux pin", {{"cover_photo_path", folder + "/photo_1.jpg"}});
        f.open("t1");
        f.type("bonsaiNameEdit", "Pin sylvestre");
        // Armed after the form is open and disarmed right after the save, so that it touches this
        // save's journal and not the tests that follow.
        RenameJournal::injectWriteFailureForTesting(1);
        f.save();
        RenameJournal::injectWriteFailureForTesting(0);
        // The start and the end of the message are checked; the text between them is left free.
        QVERIFY2(f.snack().startsWith("Enregistrement impossible : Le journal des déplacements de photos")
                     && f.snack().endsWith("le nouveau nom n’a pas été enregistré."),
                 qPrintable(f.snack()));
        QCOMPARE(f.nav.currentPage(), f.screen);
        QCOMPARE(f.scalar("SELECT nom FROM bonsai"), QVariant("Vieux pin"));
        QVERIFY(QFileInfo::exists(f.root + "/" + folder + "/photo_1.jpg"));
        // The refusal must come before any file work: there is not even an empty folder under the
        // new name.
        QVERIFY(!QFileInfo::exists(f.root + "/photos/bonsai_t1_Pin_sylvestre"));
        if (screenshotsWanted())
            saveScreenshotAtWidths(&f.nav, "tree_form_rename_refused");
    }

    void coverIsStoredBeforeTheOldGoes()
    {
        TreeForm f;
        f.addTree("t1", "Orme");
        f.open("t1");
        f.pickCover("bonsaiPhotoBox", f.picture("premiere.jpg", Qt::red));
        // Until the save the cropped picture exists only in the temporary folder, so leaving the
        // form would not touch the tree's own photos.
        QVERIFY(f.screen->pickedCoverPath().startsWith(CoverPhotoBox::tempFolder()));
        QVERIFY(f.screen->pickedCoverPath().endsWith(".jpg"));
        QCOMPARE(f.count("photo"), 0); // nothing stored before the save
        f.save();
        QTRY_VERIFY(f.popped == true);
        QCOMPARE(f.snack(), "💾 Bonsaï enregistré avec succès");
        const QString first = f.scalar("SELECT cover_photo_path FROM bonsai").toString();
        QVERIFY(first.startsWith("photos/bonsai_t1_Orme/photo_"));
        // The tree refers to its cover by path and by uuid; both must lead to the same photo row.
        QCOMPARE(f.scalar("SELECT uuid FROM photo WHERE path = ?", {first}),
                 f.scalar("SELECT cover_photo_uuid FROM bonsai"));

        f.open("t1");
        f.pickCover("bonsaiPhotoBox", f.picture("seconde.jpg", Qt::green));
        f.save();
        QTRY_VERIFY(f.popped == true);
        const QString second = f.scalar("SELECT cover_photo_path FROM bonsai").toString();
        // The new cover gets a file name of its own. Under the same name, storing it would
        // overwrite the old picture before the save had gone through.
        QVERIFY(second != first);
        QVERIFY(QFileInfo::exists(f.root + "/" + second));
        QVERIFY(!QFileInfo::exists(f.root + "/" + first));
        // The replaced cover's row has gone together with its file.
        QCOMPARE(f.count("photo"), 1);
    }

    void coverThatIsNotAPicture()
    {
        TreeForm f;
        f.open();
        f.type("bonsaiNameEdit", "Orme");
        // Text under a .jpg name: the form must judge the content and not the extension.
        const QString text = TestEnv::writeFile(f.env.home() + "/notes.jpg", "ceci n'est pas une image");
        Pickers::queueAnswer(QStringList{text});
        auto *box = f.find<CoverPhotoBox>("bonsaiPhotoBox");
        // The clicks are made by hand because `pickCover()` expects the crop page to open, which
        // must not happen here.
        QTest::mouseClick(box, Qt::LeftButton, {}, box->boxRect().center());
        QCOMPARE(f.nav.currentPage(), f.screen); // no crop page
        QCOMPARE(f.snack(), "Photo non ajoutée : « notes.jpg » n’est pas une image lisible");
        QVERIFY(f.screen->pickedCoverPath().isEmpty());
        f.save();
        QTRY_VERIFY(f.popped == true);
        QCOMPARE(f.snack(), "💾 Bonsaï enregistré"); // a new tree: no photo to change
    }

    // Renamed, a species typed that has no sheet, a new cover: one save
    // stores it all before the form closes, and nothing waits on a timer.
    void renamedWithNewSpeciesAndCoverIsSavedAtOnce()
    {
        TreeForm f;
        const QString oldCover = "photos/bonsai_t1_Chene/photo_1.jpg";
        ImageFixtures::write(f.root + "/" + oldCover, ImageFixtures::jpeg(ImageFixtures::marked(40, 30)));
        f.addTree("t1", "Chêne", {{"cover_photo_path", oldCover}, {"cover_photo_uuid", "ph1"}});
        f.db->insert("photo", Row{{"uuid", "ph1"}, {"path", oldCover}, {"type", "cover"}, {"bonsai_uuid", "t1"}});
        f.addEspece("e1", "Érable");
        f.open("t1");
        f.type("bonsaiNameEdit", "Chêne vert");
        f.type("especeEdit", "Quercus ilex");
        f.pickCover("bonsaiPhotoBox", f.picture("nouvelle.jpg", Qt::green));
        f.save();
        // Compared at once, without QTRY: waiting would run the event loop and so let a save that
        // finishes later on a timer pass unnoticed.
        QCOMPARE(f.popped, std::optional<bool>(true));
        QCOMPARE(f.snack(), "💾 Bonsaï enregistré avec succès");
        QCOMPARE(f.scalar("SELECT nom FROM bonsai"), QVariant("Chêne vert"));
        QCOMPARE(f.scalar("SELECT espece_uuid FROM bonsai"),
                 f.scalar("SELECT uuid FROM espece WHERE nom = 'Quercus ilex'"));
        const QString cover = f.scalar("SELECT cover_photo_path FROM bonsai").toString();
        // Accents are dropped and the blank becomes an underscore, so "Chêne vert" gives
        // "Chene_vert". The new cover must land in the renamed folder, not in the one the form
        // opened with.
        QVERIFY2(cover.startsWith("photos/bonsai_t1_Chene_vert/photo_"), qPrintable(cover));
        QVERIFY(QFileInfo::exists(f.root + "/" + cover));
        // Joins the paths of all photo rows, so it equals the new cover only if the old cover's
        // row is gone and no other was added.
        QCOMPARE(f.scalar("SELECT group_concat(path) FROM photo"), QVariant(cover));
        QVERIFY(!QFileInfo::exists(f.root + "/photos/bonsai_t1_Chene"));
    }

    // A write of the save that fails stores nothing, and the grower reads
    // that nothing was saved: the form stays with what was typed.
    void aFailedSaveIsToldAsNothingSaved_data()
    {
        // The text picks the statement that is to fail. The two rows hit different tables, so the
        // save is interrupted at different points, and whatever it had written by then must be
        // undone.
        QTest::addColumn<QString>("failingStatement");
        QTest::newRow("the species") << "INSERT OR IGNORE INTO espece";
        QTest::newRow("the cover's row") << "INSERT INTO photo";
    }
    void aFailedSaveIsToldAsNothingSaved()
    {
        QFETCH(QString, failingStatement);
        TreeForm f;
        f.addTree("t1", "Chêne");
        f.addEspece("e1", "Érable");
        f.open("t1");
        f.type("bonsaiNameEdit", "Chêne vert");
        f.type("especeEdit", "Quercus ilex");
        f.pickCover("bonsaiPhotoBox", f.picture("nouvelle.jpg", Qt::green));
        // Armed only once the cover is picked, so that nothing but the save meets it, and cleared
        // before the second save, which has to succeed.
        SqliteDatabase::injectFaultForTesting(13 /* SQLITE_FULL */, 1, failingStatement);
        f.save();
        SqliteDatabase::clearFaultsForTesting();
        QVERIFY2(f.snack().startsWith("Enregistrement impossible : "), qPrintable(f.snack()));
        QCOMPARE(f.nav.currentPage(), f.screen);
        // Name, link, species sheet and photo row are all as before: the save counts as one unit,
        // whichever of its writes failed.
        QCOMPARE(f.scalar("SELECT nom FROM bonsai"), QVariant("Chêne"));
        QCOMPARE(f.scalar("SELECT espece_uuid FROM bonsai"), QVariant());
        QCOMPARE(f.count("espece"), 1);
        QCOMPARE(f.count("photo"), 0);
        QCOMPARE(f.find<QLineEdit>("bonsaiNameEdit")->text(), "Chêne vert");
        // Saved again, it is all stored.
        f.save();
        QCOMPARE(f.popped, std::optional<bool>(true));
        QCOMPARE(f.scalar("SELECT nom FROM bonsai"), QVariant("Chêne vert"));
        // The cover is not picked again, so the failed save must have left the cropped picture in
        // place for this one.
        QCOMPARE(f.count("photo"), 1);
    }

    void oddNamesStayInsideTheirFolder_data()
    {
        QTest::addColumn<QString>("name");
        // Used as it is in a path, this name would climb out of the photo folder.
        QTest::newRow("dots and slashes") << "../..";
        QTest::newRow("slash") << "a/b";
        // 500 characters, 1000 bytes in UTF-8; even with the accents dropped it is longer than a
        // file name may be on common file systems.
        QTest::newRow("long") << QString(500, QChar(u'é'));
        QTest::newRow("emoji") << "Pin 🌲 noir";
    }
    // The name itself is stored exactly as typed; only the folder made from it is adapted.
    void oddNamesStayInsideTheirFolder()
    {
        QFETCH(QString, name);
        TreeForm f;
        f.open();
        f.type("bonsaiNameEdit", name);
        f.pickCover("bonsaiPhotoBox", f.picture("p.jpg"));
        f.save();
        QTRY_VERIFY(f.popped == true);
        QCOMPARE(f.scalar("SELECT nom FROM bonsai"), QVariant(name));
        const QString cover = f.scalar("SELECT cover_photo_path FROM bonsai").toString();
        // The canonical path has its ".." parts and links resolved, so it shows where the file
        // really lies. It is empty for a file that does not exist, which makes the next check fail
        // as well.
        const QString abs = QFileInfo(f.root + "/" + cover).canonicalFilePath();
        QVERIFY2(abs.startsWith(QFileInfo(f.root + "/photos").canonicalFilePath() + "/bonsai_"), qPrintable(abs));
        // Counted in UTF-8 bytes and not in characters, as Linux file systems usually limit a name
        // to 255 bytes.
        QCOMPARE(QFileInfo(abs).dir().dirName().toUtf8().size() <= 255, true);
    }

    // Pins the exact switch: at 801 pixels the photo stands beside the form, at 800 it no longer
    // does. The same form is resized, so the layout must also change while it is open.
    void layoutFollowsTheWidth()
    {
        TreeForm f(QSize(801, 700));
        f.open();
        QTRY_VERIFY(f.screen->photoBesideForm());
        f.nav.resize(800, 700);
        QTRY_VERIFY(!f.screen->photoBesideForm());
    }

    // Not a check: with ORMELUNE_SCREENSHOTS=<folder>, saves what a grower sees.
    void screenshots()
    {
        if (!screenshotsWanted())
            QSKIP("ORMELUNE_SCREENSHOTS not set");
        AppTheme::apply(*qApp);
        // One width on each side of the 800 pixel switch, so both layouts are pictured; the width
        // in the file names keeps the two sets apart.
        for (const QSize size : {QSize(1280, 800), QSize(600, 800)}) {
            const QString tag = QString::number(size.width());
            TreeForm f(size);
            f.addEspece("e1", "Érable du Japon", "Acer palmatum");
            f.addEspece("e2", "Pin noir");
            ImageFixtures::write(f.root + "/photos/pot_p1_x/photo_1.jpg",
                                 ImageFixtures::jpeg(ImageFixtures::marked(400, 300)));
            f.db->insert("pot",
                         Row{{"uuid", "p1"},
                             {"nom", "Pot rectangulaire émaillé"},
                             {"forme", "Rectangle"},
                             {"couleur", "Bleu"},
                             {"cover_photo_path", "photos/pot_p1_x/photo_1.jpg"}});
            f.db->insert("pot", Row{{"uuid", "p2"}, {"nom", "Pot rond"}, {"couleur", "Terre"}});
            f.open();
            saveScreenshot(&f.nav, "tree_form_empty_" + tag);
            f.type("bonsaiNameEdit", "Érable du jardin");
            f.type("especeEdit", "rable");
            saveScreenshot(&f.nav, "tree_form_suggestions_" + tag);
            f.type("especeEdit", "Érable du Japon");
            f.type("ageEdit", "25");
            f.type("diametreEdit", "12,5");
            // One text that is no number and one negative size, so that the picture shows both
            // kinds of field error. They also make the save below fail, which keeps the form open
            // for the pictures after it.
            f.type("hauteurEdit", "abc");
            f.type("largeurEdit", "-3");
            f.find<QPlainTextEdit>("notesEdit")->setPlainText("Rempoté au printemps.\nEngrais en automne.");
            f.pickCover("bonsaiPhotoBox", f.picture("cover.jpg", QColor("#7A9A5B")));
            f.screen->saveBonsai(); // shows the field errors
            saveScreenshot(&f.nav, "tree_form_filled_" + tag);
            f.click("choosePotButton");
            saveScreenshot(&f.nav, "pot_picker_" + tag);
            auto *picker = f.shownPicker();
            picker->clickRow("p1");
            saveScreenshot(&f.nav, "pot_picker_selected_" + tag);
            QTest::mouseClick(picker->findChild<QPushButton *>("potPickerConfirm"), Qt::LeftButton);
            saveScreenshot(&f.nav, "tree_form_pot_" + tag);
            f.click("addEspeceButton");
            saveScreenshot(&f.nav, "new_species_" + tag);
        }
    }
};

} // namespace ormelune

// Makes the application object that widgets need and runs the test slots. The moc output is
// included after it because the Q_OBJECT class is declared in this source file and not in a
// header.
QTEST_MAIN(ormelune::TestAddBonsaiScreen)
#include "test_add_bonsai_screen.moc"
