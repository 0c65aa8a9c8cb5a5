/*
 * Compares the length limit of input widgets with the limit TextBounds gives for the database
 * column they fill. Each data row names a place in the interface, a widget's object name, a table
 * and a column. open() turns the place into a shown page or dialog, then the test finds the widget
 * under the navigator and reads its limit. The place in a row must match a string tested in
 * open(): an unmatched one opens nothing, and the row fails when the search for its field times
 * out.
 */
#include "repositories/biblio_document_repository.h"
#include "screens/care/calendar/add_travail_dialog.h"
#include "screens/care/programmes/culture_template_edit_screen.h"
#include "screens/care/reminders/custom_reminder_dialog.h"
#include "screens/catalogue/especes_screen.h"
#include "screens/catalogue/group_entry_screen.h"
#include "screens/catalogue/substrats_screen.h"
#include "screens/catalogue/tache_types_screen.h"
#include "screens/collection/add_bonsai_screen.h"
#include "screens/collection/add_pot_screen.h"
#include "screens/collection/new_espece_dialog.h"
#include "screens/library/document_detail_screen.h"
#include "screens/library/topic_form.h"
#include "screens/library/topic_types_manager.h"
#include "screens/pdf/pdf_new_preset_dialog.h"
#include "storage/text_bounds.h"
#include "support/db_fixture.h"
#include "widgets/bounded_line_edit.h"
#include "widgets/bounded_text_edit.h"
#include "widgets/navigator.h"
#include "widgets/screen_page.h"

#include <QAbstractButton>
#include <QtTest>

namespace ormelune {

// Every field that edits a grower's text column takes that column's bound,
// read where the column's bound is stated: the field never takes more than
// its service would store.
class TestTextFieldBounds : public QObject
{
    Q_OBJECT

    // Shows the field's page or dialog in `nav`.
    static void open(const QString &where, Navigator &nav)
    {
        // Dialogs and forms are given this page as they are built, which ties them to `nav`, where
        // the test searches for their fields. The caller must therefore have pushed a page
        // already.
        QWidget *page = nav.currentPage();
        if (where == "tree form") {
            nav.push(new AddBonsaiScreen());
        } else if (where == "pot form") {
            nav.push(new AddPotScreen());
        } else if (where == "new species") {
            (new NewEspeceDialog(page, QString()))->open();
        } else if (where == "species list") {
            nav.push(new EspecesScreen());
            // currentPage() is asked again because the species list has just been pushed; `page`
            // still points to the one below it.
            QTest::mouseClick(nav.currentPage()->findChild<QAbstractButton *>("addEspeceButton"), Qt::LeftButton);
        } else if (where == "task type") {
            // The typed pointer is kept because the dialog is opened by a method of this screen,
            // after the push.
            auto *types = new TacheTypesScreen();
            nav.push(types);
            types->openTypeDialog();
        } else if (where == "substrate") {
            auto *substrats = new SubstratsScreen();
            nav.push(substrats);
            substrats->openEditDialog();
        } else if (where == "programme") {
            nav.push(new CultureTemplateEditScreen());
        } else if (where == "calendar work") {
            (new AddTravailDialog(page, QDate(2026, 4, 1), {}, {}, std::nullopt))->open();
        } else if (where == "group entry") {
            nav.push(new GroupEntryScreen());
        } else if (where == "reminder") {
            (new CustomReminderDialog(page))->open();
        } else if (where == "document") {
            // The result is dereferenced unchecked, so the document d1 must be in the database
            // before open() is called; the test inserts it.
            nav.push(new DocumentDetailScreen(*BiblioDocumentRepository::instance().fetchByUuid("d1")));
        } else if (where == "page reference") {
            auto *form = new TopicForm({}, {}, 1, {}, page);
            form->show();
        } else if (where == "theme") {
            auto *themes = new TopicTypesManager(
                {}, [] {}, page);
            themes->show();
            // The label field is reached through the add button, so showing the manager is not
            // enough.
            themes->findChild<QAbstractButton *>("addTopicType")->click();
        } else if (where == "sheet preset") {
            (new PdfNewPresetDialog(page))->open();
        }
    }

private Q_SLOTS:
    void eachFieldTakesItsColumnsBound_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("column");
        // Names a row after its place and field, such as "pot form potNameEdit", and keeps the
        // values in the order in which the four columns were added above.
        const auto row = [](const char *where, const char *field, const char *table, const char *column) {
            QTest::addRow("%s %s", where, field) << where << field << table << column;
        };
        row("tree form", "bonsaiNameEdit", "bonsai", "nom");
        row("tree form", "especeEdit", "bonsai", "espece");
        row("tree form", "notesEdit", "bonsai", "notes");
        row("pot form", "potNameEdit", "pot", "nom");
        row("pot form", "potFormeEdit", "pot", "forme");
        row("pot form", "potTailleEdit", "pot", "taille");
        row("pot form", "potCouleurEdit", "pot", "couleur");
        row("pot form", "potMateriauEdit", "pot", "materiau");
        row("pot form", "potNotesEdit", "pot", "notes");
        row("new species", "newEspeceName", "espece", "nom");
        row("new species", "newEspeceDescription", "espece", "description");
        // The same two columns as in the rows above, edited from another place. The name field has
        // a different object name there (newEspeceNom, not newEspeceName), so the rows cannot be
        // merged.
        row("species list", "newEspeceNom", "espece", "nom");
        row("species list", "newEspeceDescription", "espece", "description");
        row("task type", "typeNameField", "tache_type", "libelle");
        row("substrate", "substratNameField", "substrat", "nom");
        row("substrate", "substratDescriptionField", "substrat", "description");
        row("programme", "templateNameEdit", "culture_template", "nom");
        row("programme", "templateDescriptionEdit", "culture_template", "description");
        // This field stands on the programme page but fills a column of the step table, so its
        // bound is looked up there.
        row("programme", "paletteCommentEdit", "culture_template_step", "commentaire");
        row("calendar work", "addCommentField", "travail", "commentaire");
        row("group entry", "commentField", "travail", "commentaire");
        row("reminder", "reminderTitleField", "notifications", "title");
        // The reminder's comment is held to the bound of the notification's body column; the names
        // differ.
        row("reminder", "reminderCommentField", "notifications", "body");
        row("document", "titleField", "documents", "title");
        row("document", "authorField", "documents", "author");
        row("document", "categoryField", "documents", "doc_category");
        row("document", "descriptionField", "documents", "description");
        row("page reference", "topicTitle", "document_topics", "title");
        row("page reference", "topicNote", "document_topics", "note");
        row("theme", "topicTypeLabelField", "document_topic_types", "label");
        row("sheet preset", "pdfNewPresetName", "pdf_presets", "name");
    }
    void eachFieldTakesItsColumnsBound()
    {
        QFETCH(QString, where);
        QFETCH(QString, field);
        QFETCH(QString, table);
        QFETCH(QString, column);
        DbFixture f;
        // Inserted for each row, though only the "document" place looks it up by this uuid.
        f.db->execute("INSERT INTO documents (uuid, title, file_path) VALUES ('d1', 'Livre', 'f.pdf')");
        Navigator nav;
        // Gives open() a current page to attach dialogs to.
        nav.push(new ScreenPage("Accueil"));
        nav.resize(1000, 800);
        nav.show();
        QVERIFY(QTest::qWaitForWindowExposed(&nav));
        open(where, nav);
        // Some pages build their fields once their lists are read.
        QWidget *edit = nullptr;
        // The assignment is part of the polled condition, so `edit` holds the widget as soon as a
        // poll finds it. On a timeout the message names the field.
        QTRY_VERIFY2((edit = nav.findChild<QWidget *>(field)), qPrintable(field));
        const int bound = TextBounds::of(table, column);
        // Guards the comparison below: a widget bound of zero and a column bound of zero would be
        // equal while limiting nothing.
        QVERIFY(bound > 0);
        // The two bounded widgets name their limit differently, bound() and limit(). A field of
        // another class, such as a bare QLineEdit, falls through to the failure.
        if (auto *line = qobject_cast<BoundedLineEdit *>(edit))
            QCOMPARE(line->bound(), bound);
        else if (auto *text = qobject_cast<BoundedTextEdit *>(edit))
            QCOMPARE(text->limit(), bound);
        else
            QFAIL("the field takes any length");
    }
};

} // namespace ormelune

QTEST_MAIN(ormelune::TestTextFieldBounds)
#include "test_text_field_bounds.moc"
