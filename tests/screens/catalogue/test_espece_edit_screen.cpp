/*
 * Opens the species editor on one stored row, works it with clicks, keys and pastes, then reads
 * the row back with SQL to see what a save really wrote. The row is stored first, because the
 * editor is built from what the repository fetches at the moment it opens. Its end comes back
 * through the navigator as a result: true after a save that wrote, false after leaving or after a
 * save with nothing to write. Answers to the question dialog and database faults are held by their
 * classes and not by a test's objects, so what one test leaves there would reach the next.
 */
#include "models/espece_expert_data.h"
#include "platform/sqlite_database.h"
#include "repositories/espece_repository.h"
#include "screens/catalogue/espece_edit_screen.h"
#include "storage/database_core.h"
#include "support/screen_words.h"
#include "support/screenshots.h"
#include "support/test_env.h"
#include "utils/visible_characters.h"
#include "widgets/app_theme.h"
#include "widgets/bounded_text_edit.h"
#include "widgets/confirm_dialog.h"
#include "widgets/navigator.h"
#include "widgets/snack_bar.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QtTest>

#include <sqlite3.h>

namespace ormelune {

namespace {

// JSON written with ` for " so that it reads in a test.
QString js(const char *text)
{
    // The swap is made on the whole text, so a test value cannot hold a backtick of its own:
    // {`a`:`b`} becomes {"a":"b"}. A %1 is left as it is, for a later arg().
    return QString::fromUtf8(text).replace(QLatin1Char('`'), QLatin1Char('"'));
}

// The destructor's body runs before the members go, so the collection is closed while the
// navigator and its pages still stand. The members then go in reverse order, the environment last.
struct Fixture
{
    TestEnv env;
    // Members are initialised in the order they are declared: the root has to exist before the
    // next line asks for the database.
    QString root = env.initRoot();
    std::shared_ptr<SqliteDatabase> db = DatabaseCore::instance().database();
    Navigator nav;
    EspeceEditScreen *screen = nullptr;
    // Empty while the editor is open, which lets a test tell "not left yet" from "left with
    // false".
    std::optional<bool> popped;

    ~Fixture()
    {
        // A fault that was set and never struck would otherwise hit a statement of the next test.
        SqliteDatabase::clearFaultsForTesting();
        // Let go before the close: a reference kept here would hold the database object alive past
        // it.
        db.reset();
        DatabaseCore::instance().close();
    }
    // A default QVariant stores NULL, which these tests keep apart from an empty text. The name is
    // fixed to Pin, which is why the sheets written by a save begin with nomCommun Pin.
    void espece(const QVariant &type, const QVariant &description, const QVariant &dataJson,
                const QVariant &nomScientifique = {})
    {
        db->insert("espece",
                   Row{{"uuid", "e1"},
                       {"nom", "Pin"},
                       {"type", type},
                       {"description", description},
                       {"data_json", dataJson},
                       {"nom_scientifique", nomScientifique}});
    }
    // The plain page underneath is what the editor goes back to. The row is dereferenced without a
    // check, so espece() has to be called before this. Visibility and focus checks need a window
    // that is really shown, hence the wait.
    void open()
    {
        nav.push(new ScreenPage("Fiche"));
        nav.resize(800, 700);
        nav.show();
        QVERIFY(QTest::qWaitForWindowExposed(&nav));
        screen = new EspeceEditScreen(*EspeceRepository::instance().fetchEspeceByUuid("e1"));
        nav.push(screen, [this](bool result) { popped = result; });
    }
    // The editor mixes fields of one line with fields of several, so both kinds are tried. A name
    // that matches neither clears nothing and says nothing; the checks that follow would then show
    // it.
    void clear(const QString &name)
    {
        QWidget *w = screen->findChild<QWidget *>(name);
        if (auto *line = qobject_cast<QLineEdit *>(w))
            line->clear();
        else if (auto *plain = qobject_cast<QPlainTextEdit *>(w))
            plain->clear();
    }
    // Goes through the button as a grower does. A test that expects the save to succeed waits on
    // popped before it reads the columns.
    void save() { QTest::mouseClick(screen->findChild<QToolButton *>("saveEspeceButton"), Qt::LeftButton); }
    // Reads the stored value past the editor and the repository. A column name cannot be bound as
    // a parameter, so it is joined into the statement; callers pass literals.
    QVariant column(const QString &name) { return db->scalar("SELECT " + name + " FROM espece WHERE uuid = 'e1'"); }
};

} // namespace

// Qt Test runs the private slots in the order they are declared, and runs a slot once for each row
// given by the slot of the same name ending in _data. Building a Fixture inside the test gives
// every row a collection of its own.
class TestEspeceEditScreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls a slot of this name once, before the first test.
    void initTestCase()
    {
        // The names and notes these tests give the collection, typed as a grower types them.
        spareGrowerText(QStringLiteral("Conifère d'extérieur"));
    }

    // Going back asks before dropping an edit of any field; an editor left
    // as it opened goes at once and writes nothing.
    void leavingAsksOnlyWhenSomethingChanged_data()
    {
        QTest::addColumn<QString>("field"); // empty: nothing typed
        QTest::newRow("untouched") << "";
        QTest::newRow("a general field") << "field_origine";
        QTest::newRow("the notes") << "field_notes";
        QTest::newRow("a detailed task") << "task_ligature";
    }

    void leavingAsksOnlyWhenSomethingChanged()
    {
        QFETCH(QString, field);
        const bool asks = !field.isEmpty();
        Fixture f;
        f.espece("feuillu", "Un arbre", js("{`nomCommun`:`Pin`}"));
        f.open();
        if (asks) {
            QWidget *w = f.screen->findChild<QWidget *>(field);
            QVERIFY(w);
            w->setFocus();
            // Sent as keys and not set from code, so that the field sees the same events as when a
            // grower types.
            QTest::keyClicks(w, "Japon");
        }
        QCOMPARE(f.screen->hasUnsavedEdits(), asks);

        // An answer left in the queue would be given to the question asked here.
        ConfirmDialog::clearQueuedAnswers();
        auto *back = f.screen->findChild<QToolButton *>("appBarBack");
        if (asks) {
            // First round: the refusal must leave the editor on top of the navigator, with the
            // edit still in it for the second round.
            ConfirmDialog::queueAnswer(false); // "Continuer l'édition"
            QTest::mouseClick(back, Qt::LeftButton);
            QCOMPARE(ConfirmDialog::lastTitle(), "Abandonner les modifications ?");
            QCOMPARE(f.nav.currentPage(), f.screen);
        }
        // For the untouched editor this queues a refusal. If it asked by mistake, the refusal
        // would keep it open and the wait on popped would fail.
        ConfirmDialog::queueAnswer(asks); // taken only by an editor that asks
        QTest::mouseClick(back, Qt::LeftButton);
        QTRY_COMPARE(f.popped, std::optional<bool>(false));
        QCOMPARE(ConfirmDialog::lastTitle().isEmpty(), !asks);
        ConfirmDialog::clearQueuedAnswers();
        // Both columns are read whichever field was typed in, so an edit that reached the row by
        // another path would show.
        QCOMPARE(f.column("data_json").toString(), js("{`nomCommun`:`Pin`}"));
        QCOMPARE(f.column("description").toString(), "Un arbre");
    }

    void savingWithoutDataWritesTheNameAndTheType()
    {
        Fixture f;
        f.espece("conifère", {}, {});
        f.open();
        QCOMPARE(f.screen->title(), "Modifier Pin");
        QVERIFY(!f.screen->hadExpertData());
        QVERIFY(f.screen->findChild<QLabel *>("noExpertDataNote")->isVisible());
        // The common name cannot be edited here: a save takes it from the row's own name.
        QVERIFY(!f.screen->findChild<QLineEdit *>("nomCommunField")->isEnabled());
        f.screen->findChild<QLineEdit *>("field_famille")->insert("Pinacées");
        f.save();
        QTRY_COMPARE(f.popped, std::optional<bool>(true));
        // Just the family was typed; the name and the type are copied from the row into the new
        // sheet. The comparison is on text, so the order of the keys counts as well.
        QCOMPARE(f.column("data_json").toString(), js("{`nomCommun`:`Pin`,`famille`:`Pinacées`,`type`:`conifère`}"));
        QCOMPARE(f.column("type").toString(), "conifère");
        // Notes that were never there stay NULL and do not become an empty text.
        QVERIFY(f.column("description").isNull());
    }

    // A save that changes no value writes nothing: the row keeps its date,
    // and no exchange carries it as an edit over another computer's.
    void anUntouchedSaveWritesNothing_data()
    {
        // A QVariant and not a QString, so that a row can stand for NULL.
        QTest::addColumn<QVariant>("dataJson");
        QTest::newRow("no expert data") << QVariant();
        // A save trims the calendar's texts, so " Juin " would be written as "Juin". That
        // difference alone must not count as a change.
        QTest::newRow("expert data") << QVariant(
            js("{`famille`:`Pinacées`,`calendrierEntretien`:{`taille`:` Juin `}}"));
        // Text that does not parse stays in the column as long as nothing is edited;
        // unreadableSheetOpensEmptyAndIsReplaced covers the edited case.
        QTest::newRow("unreadable") << QVariant("{pas du json");
    }
    void anUntouchedSaveWritesNothing()
    {
        QFETCH(QVariant, dataJson);
        Fixture f;
        f.espece("Érable trident", " Un arbre ", dataJson);
        // A fixed date that a real save would not write, so an UPDATE putting back the same values
        // would still show through its new stamp.
        f.db->execute("UPDATE espece SET updated_at = 1234");
        // quote() turns NULL into the word NULL. Joined without it, one NULL column would make the
        // whole expression NULL, before and after alike, and the comparison would pass whatever
        // had changed.
        const QVariant before = f.db->scalar("SELECT quote(type) || quote(description) || quote(data_json) || "
                                             "updated_at FROM espece");
        f.open();
        f.save();
        // The save button closes the editor even with nothing to write, and the result is then
        // false, as for going back.
        QTRY_COMPARE(f.popped, std::optional<bool>(false));
        QCOMPARE(f.db->scalar("SELECT quote(type) || quote(description) || quote(data_json) || updated_at FROM espece"),
                 before);
    }

    void emptiedTypeAndNotesClearTheirColumns()
    {
        Fixture f;
        f.espece("feuillu", "Un arbre", js("{`nomCommun`:`Pin`,`nomScientifique`:`Pinus`}"), "Pinus sylvestris");
        f.open();
        QCOMPARE(f.screen->generalText("type"), "feuillu");
        QCOMPARE(f.screen->generalText("notes"), "Un arbre");
        // The scientific-name column is not what the field shows.
        QCOMPARE(f.screen->generalText("nomScientifique"), "Pinus");
        // The three emptied fields end in different places: the type and the notes have columns,
        // while the scientific name shown here is a key of the sheet.
        f.clear("field_type");
        f.clear("field_notes");
        f.clear("field_nomScientifique");
        f.save();
        QTRY_COMPARE(f.popped, std::optional<bool>(true));
        // Emptied means NULL in the column, not an empty text.
        QVERIFY(f.column("type").isNull());
        QVERIFY(f.column("description").isNull());
        // An emptied key is taken out of the sheet and not kept with an empty value. The
        // scientific-name column, which the field never showed, keeps its longer text.
        QCOMPARE(f.column("data_json").toString(), js("{`nomCommun`:`Pin`}"));
        QCOMPARE(f.column("nom_scientifique").toString(), "Pinus sylvestris");
    }

    void fieldsComeFromTheStoredSheetAndUnknownKeysSurviveASave()
    {
        Fixture f;
        // Two blanks count as no type, so the sheet's type is shown, and its notes stand in for
        // the NULL description. The sheet mixes known keys with unknown ones (source, zz, astuce),
        // texts with blanks around them and a number where a text is expected.
        f.espece("  ", {},
                 js("{`nomCommun`:`Ancien`,`origine`:`  Japon `,`rusticite`:-15,`type`:`Conifère d'extérieur`,")
                     + js("`notes`:`Pack`,`source`:`pack_v2`,`calendrierEntretien`:{`taille`:`  Juin  `,`zz`:`x`},")
                     + js("`tachesDetaillees`:{`jinShari`:`Oui`,`astuce`:`Pincer`}}"));
        f.open();
        QVERIFY(f.screen->hadExpertData());
        QVERIFY(!f.screen->findChild<QLabel *>("noExpertDataNote")->isVisible());
        QCOMPARE(f.screen->generalText("origine"), "Japon");
        // The value is the number -15 and not a text: the field stays empty, and the key is absent
        // from the sheet saved below.
        QCOMPARE(f.screen->generalText("rusticite"), "");
        QCOMPARE(f.screen->generalText("type"), "Conifère d'extérieur"); // the column is blank
        QCOMPARE(f.screen->generalText("notes"), "Pack");
        // The origin was trimmed as it was read, but a calendar text keeps its blanks until the
        // save, which writes "Juin".
        QCOMPARE(f.screen->calendarText("taille"), "  Juin  ");
        QCOMPARE(f.screen->taskText("jinShari"), "Oui");
        QTest::keyClicks(f.screen->findChild<QPlainTextEdit *>("task_ligature"), "Aluminium");
        f.save();
        QTRY_COMPARE(f.popped, std::optional<bool>(true));
        // Keys follow a fixed order, not the order of typing: ligature, added last, comes before
        // jinShari. The unknown keys stay, each inside the object it came from, and the old common
        // name "Ancien" gives way to the row's name.
        QCOMPARE(
            f.column("data_json").toString(),
            js("{`nomCommun`:`Pin`,`origine`:`Japon`,`type`:`Conifère d'extérieur`,`notes`:`Pack`,`source`:`pack_v2`,")
                + js("`calendrierEntretien`:{`taille`:`Juin`,`zz`:`x`},")
                + js("`tachesDetaillees`:{`ligature`:`Aluminium`,`jinShari`:`Oui`,`astuce`:`Pincer`}}"));
        // What the fields had taken from the sheet is now in the columns too, where there was a
        // blank type and no description.
        QCOMPARE(f.column("type").toString(), "Conifère d'extérieur");
        QCOMPARE(f.column("description").toString(), "Pack");
    }

    void unreadableSheetOpensEmptyAndIsReplaced()
    {
        Fixture f;
        f.espece("tropical", {}, "{pas du json");
        f.open();
        QVERIFY(!f.screen->hadExpertData());
        // The parsing error is logged with the row's uuid, and the editor opens as if the species
        // had no sheet. The type still shows because it comes from its own column.
        QVERIFY(f.env.log().hasAnywhere("⚠️ Erreur de parsing dataJson pour espece e1: "));
        QCOMPARE(f.screen->generalText("type"), "tropical");
        // One edit is enough for the save to write a whole new sheet over the unreadable text.
        f.screen->findChild<QLineEdit *>("field_origine")->insert("Asie");
        f.save();
        QTRY_COMPARE(f.popped, std::optional<bool>(true));
        QCOMPARE(f.column("data_json").toString(), js("{`nomCommun`:`Pin`,`origine`:`Asie`,`type`:`tropical`}"));
    }

    // A stored value longer than a line takes comes in a field of several
    // lines, editable while that field takes it, kept whole past its bound;
    // either way it is saved whole.
    void aLongValueComesBackWhole_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("editable");
        // A line takes 500 characters, so 600 call for the larger field, which still lets them be
        // edited. 100000 go past that field's own bound.
        QTest::newRow("past a line") << 600 << true;
        QTest::newRow("past the field") << 100000 << false;
    }
    void aLongValueComesBackWhole()
    {
        QFETCH(int, length);
        QFETCH(bool, editable);
        Fixture f;
        const QString longText(length, QLatin1Char('a'));
        f.espece({}, {}, (js("{`famille`:`%1`}")).arg(longText));
        f.open();
        // Waited for, since a long sheet may still be being read when open() returns.
        QTRY_VERIFY(f.screen->findChild<BoundedTextEdit *>("field_famille"));
        auto *field = f.screen->findChild<BoundedTextEdit *>("field_famille");
        QCOMPARE(field->isReadOnly(), !editable);
        // Past the bound, what the field displays is not the stored text. generalText() still
        // returns all of it, and the save below writes that.
        QCOMPARE(field->toPlainText() == longText, editable);
        QCOMPARE(f.screen->generalText("famille"), longText);
        // Another field is edited because a save with no change would write nothing and prove
        // nothing about the long value.
        f.screen->findChild<QLineEdit *>("field_origine")->insert("Japon");
        f.save();
        QTRY_COMPARE(f.popped, std::optional<bool>(true));
        QCOMPARE(f.column("data_json").toString(),
                 (js("{`nomCommun`:`Pin`,`famille`:`%1`,`origine`:`Japon`}")).arg(longText));
    }

    // A line takes 500 characters as the grower sees them, whatever code
    // units they are made of: a paste past them is bounded, never half a
    // character, and the grower is told where a long text goes.
    void aLongPasteIsBoundedAndSaid_data()
    {
        QTest::addColumn<QString>("character");
        QTest::addColumn<int>("times");
        // 300 trees are 600 code units: too many for a bound counted in units, but they fit in 500
        // characters.
        QTest::newRow("300 emoji fit") << QStringLiteral("🌳") << 300;
        QTest::newRow("2,000 emoji") << QStringLiteral("🌳") << 2000;
        // A flag is 4 code units, a family 8 and the decomposed letter 2, so a cut counted in
        // units could fall inside one of them.
        QTest::newRow("flags") << QStringLiteral("🇫🇷") << 700;
        QTest::newRow("families") << QStringLiteral("👨\u200D👩\u200D👧") << 600;
        QTest::newRow("accented letters, decomposed") << QStringLiteral("e\u0301") << 2000;
        QTest::newRow("plain letters") << QStringLiteral("x") << 2000;
    }
    void aLongPasteIsBoundedAndSaid()
    {
        QFETCH(QString, character);
        QFETCH(int, times);
        Fixture f;
        f.espece({}, {}, {});
        f.open();
        auto *field = f.screen->findChild<QLineEdit *>("field_famille");
        QVERIFY(field);
        field->setFocus();
        QTest::keyClicks(field, "U");
        QApplication::clipboard()->setText(character.repeated(times));
        QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
        // The "U" already typed takes one of the 500 places. Of 2000 characters 499 are kept; of
        // 300, all.
        const int kept = qMin(times, 499);
        QCOMPARE(field->text(), "U" + character.repeated(kept));
        SnackBar *bar = SnackBar::find(f.screen);
        // The message is due when something was cut, and a paste that fits must bring none.
        if (times > kept)
            QVERIFY(bar && bar->text().startsWith("⚠️ « Famille » tient sur une ligne : 500 caractères"));
        else
            QVERIFY(!bar || !bar->isVisible());
        // True for two rows, the 2,000 emoji and the decomposed letters, whose character is two
        // code units long.
        if (times == 2000 && character.size() == 2)
            saveScreenshotAtWidths(&f.nav, QStringLiteral("espece_edit_long_paste"));
        f.save();
        QTRY_COMPARE(f.popped, std::optional<bool>(true));
        // The sheet holds what the field showed, so the cut is made at the paste and not a second
        // time at the save.
        QCOMPARE(f.column("data_json").toString(),
                 (js("{`nomCommun`:`Pin`,`famille`:`%1`}")).arg("U" + character.repeated(kept)));
    }

    // A field of several lines has a bound too: a paste of megabytes keeps
    // its beginning, a key typed when the field is full is not taken, and
    // the grower is told, in every field of the editor.
    void aFieldOfSeveralLinesIsBounded_data()
    {
        QTest::addColumn<QString>("field");
        // Left empty where the field's name in the message is not checked.
        QTest::addColumn<QString>("label");
        QTest::newRow("notes") << "field_notes"
                               << "Notes / description";
        QTest::newRow("calendar") << "calendar_taille" << QString();
        QTest::newRow("task") << "task_tailleStructurelle" << QString();
    }
    void aFieldOfSeveralLinesIsBounded()
    {
        QFETCH(QString, field);
        QFETCH(QString, label);
        Fixture f;
        f.espece({}, {}, {});
        f.open();
        auto *edit = f.screen->findChild<BoundedTextEdit *>(field);
        QVERIFY(edit);
        edit->setFocus();
        // These are 6 letters, the 6 taken off the limit in the sums below.
        QTest::keyClicks(edit, "Debut ");
        // 1.2 MB of emoji, as the grower pasted them: each counts for several
        // letters, as long as those to lay out.
        QApplication::clipboard()->setText(QStringLiteral("🌲").repeated(300000));
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        const int limit = BoundedTextEdit::kDefaultLimit;
        // A picture counts as kPictureWeight letters and goes in whole or not at all, so the
        // division drops the remainder. With a limit of 20 and a weight of 3, (20 - 6) / 3 = 4
        // pictures go in and 20 - 6 - 12 = 2 places stay free.
        const int emoji = (limit - 6) / VisibleCharacters::kPictureWeight;
        const QString pasted = "Debut " + QStringLiteral("🌲").repeated(emoji);
        QCOMPARE(edit->toPlainText(), pasted);
        SnackBar *bar = SnackBar::find(f.screen);
        QVERIFY(bar && bar->text().contains(edit->boundText() + ", le reste n’a pas été pris."));
        if (!label.isEmpty())
            QVERIFY2(bar->text().startsWith("⚠️ « " + label + " »"), qPrintable(bar->text()));
        // Letters fill what is left; then a key is not taken until room is made.
        QApplication::clipboard()->setText(QString(limit, QLatin1Char('z')));
        // As many letters as the whole limit are offered, more than there is room for, so the
        // paste is cut exactly at the bound.
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        const QString full = pasted + QString(limit - 6 - emoji * VisibleCharacters::kPictureWeight, QLatin1Char('z'));
        QCOMPARE(edit->toPlainText(), full);
        QTest::keyClicks(edit, "y");
        // Return is tried as well as a letter, since a new line also adds a character.
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(edit->toPlainText(), full);
        // One character out makes room for one in: the "y" refused above is now taken.
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, "y");
        QCOMPARE(edit->toPlainText(), full.chopped(1) + "y");
    }

    // A text stored longer than its field takes (an older collection, a
    // species pack) opens without being laid out whole, is not cut by the
    // editor, and a save of the other fields keeps it as it was.
    void aTextLongerThanItsFieldIsKeptWhole()
    {
        // 13 characters 400000 times, 5.2 million in all, ending with a blank that matters in the
        // last check.
        const QString longText = QStringLiteral("Longue note. ").repeated(400000);
        Fixture f;
        f.espece({}, longText, {});
        f.open();
        auto *notes = f.screen->findChild<BoundedTextEdit *>("field_notes");
        QVERIFY(notes);
        QVERIFY(notes->keepsStoredText());
        QVERIFY(notes->isReadOnly());
        // The document is what has to be laid out. Its size must follow kKeptShown, the part
        // shown, and not the length of the stored text.
        QVERIFY(notes->document()->characterCount() < 3 * BoundedTextEdit::kKeptShown);
        QVERIFY(notes->toPlainText().contains("gardé tel quel"));
        QCOMPARE(f.screen->generalText("notes"), longText);
        f.screen->findChild<QLineEdit *>("field_origine")->insert("Japon");
        f.save();
        QTRY_COMPARE(f.popped, std::optional<bool>(true));
        // The text comes back whole but for the blank at its end, which the save trims.
        QCOMPARE(f.column("description").toString(), longText.trimmed());
    }

    // A sheet of millions of letters (from a pack) is read beside the
    // interface; its fields show the beginning of each long text and a save
    // keeps them whole.
    void aLongSheetIsReadBesideTheInterface()
    {
        // 14 characters 80000 times, about 1.1 million; the sheet below holds it three times over.
        const QString longText = QStringLiteral("Taille d’été. ").repeated(80000);
        Fixture f;
        f.espece({}, longText,
                 js("{`famille`:`Pinacées`,`notes`:`%1`,`calendrierEntretien`:{`taille`:`%1`},"
                    "`tachesDetaillees`:{`arrosage`:`%1`}}")
                     .arg(longText));
        // The counter runs on across tests, so it is noted before the editor opens and compared
        // with itself instead of with zero.
        const qint64 parsed = EspeceExpertData::charactersParsedOnMainThread();
        f.open();
        // The sheet arrives after the editor is shown. The family, a short value found nowhere but
        // in the sheet, tells that it has been read.
        QTRY_COMPARE(f.screen->generalText("famille"), "Pinacées");
        QCOMPARE(EspeceExpertData::charactersParsedOnMainThread(), parsed);
        // One field of each sort: the notes, the calendar and the detailed tasks.
        for (const char *name : {"field_notes", "calendar_taille", "task_arrosage"}) {
            auto *field = f.screen->findChild<BoundedTextEdit *>(name);
            QVERIFY2(field && field->keepsStoredText(), name);
            QVERIFY(field->document()->characterCount() < 3 * BoundedTextEdit::kKeptShown);
        }
        QCOMPARE(f.screen->calendarText("taille"), longText);
        // Filling the fields when the sheet arrives must not pass for typing, or going back would
        // ask about edits nobody made.
        QVERIFY(!f.screen->hasUnsavedEdits());
        f.screen->findChild<QLineEdit *>("field_origine")->insert("Japon");
        f.save();
        QTRY_COMPARE(f.popped, std::optional<bool>(true));
        // The three long texts are written from what was stored, not from the beginning shown, and
        // each is trimmed at its end.
        QCOMPARE(f.column("data_json").toString(),
                 js("{`nomCommun`:`Pin`,`famille`:`Pinacées`,`origine`:`Japon`,`notes`:`%1`,"
                    "`calendrierEntretien`:{`taille`:`%1`},`tachesDetaillees`:{`arrosage`:`%1`}}")
                     .arg(longText.trimmed()));
        QCOMPARE(f.column("description").toString(), longText.trimmed());
    }

    void aFailedSaveKeepsTheEditorOpen()
    {
        Fixture f;
        f.espece("feuillu", {}, {});
        f.open();
        f.screen->findChild<QLineEdit *>("field_famille")->insert("Ulmacées");
        // The fault strikes one UPDATE: the second save below goes through without the fault being
        // cleared.
        SqliteDatabase::injectFaultForTesting(SQLITE_IOERR_WRITE, 1, "UPDATE");
        f.save();
        // Tests that the optional is empty, meaning that the editor has not been left, and not
        // that its result is false.
        QVERIFY(!f.popped);
        QVERIFY(SnackBar::find(f.screen)->text().startsWith("Erreur lors de la sauvegarde : "));
        // The refused statement left the row as it was, while the field keeps what was typed, so
        // the same click can simply be tried again.
        QVERIFY(f.column("data_json").isNull());
        QCOMPARE(f.screen->generalText("famille"), "Ulmacées");
        f.save();
        QTRY_COMPARE(f.popped, std::optional<bool>(true));
        QCOMPARE(f.column("data_json").toString(), js("{`nomCommun`:`Pin`,`famille`:`Ulmacées`,`type`:`feuillu`}"));
    }

    // Not a check: with ORMELUNE_SCREENSHOTS=<folder>, saves what a grower sees.
    void screenshots()
    {
        if (!screenshotsWanted())
            QSKIP("ORMELUNE_SCREENSHOTS not set");
        // The theme is set on the whole application before the widgets are made. This slot comes
        // last, so the tests above have run without it.
        AppTheme::apply(*qobject_cast<QApplication *>(QCoreApplication::instance()));
        Fixture f;
        f.espece("conifère", "Pin à cinq aiguilles, rustique.", QVariant(), "Pinus parviflora");
        f.open();
        saveScreenshotAtWidths(&f.nav, QStringLiteral("espece_edit"), {1280, 600});
    }
};

} // namespace ormelune

// Makes the main() that creates the application and runs the slots. The .moc file is included
// below it because a class with Q_OBJECT is declared in a .cpp file.
QTEST_MAIN(ormelune::TestEspeceEditScreen)
#include "test_espece_edit_screen.moc"
