/*
 * Drives the page that lists task types, in a real navigator over a real SQLite database, with
 * mouse, keyboard and the accessibility interface, and compares what the page shows with what the
 * tables hold. Each test builds its own Fixture, usually writes its rows first and then opens the
 * page, because opening is what starts the read. That read runs on a worker thread, so a test
 * settles before it trusts the list, and again after a dialog has closed. Rows are found by uuid
 * and buttons by part id, so the tests do not depend on the order in which the list sorts its
 * types.
 */
#include "platform/clock.h"
#include "platform/sqlite_database.h"
#include "screens/catalogue/sheet_widgets.h"
#include "screens/catalogue/tache_types_screen.h"
#include "storage/database_core.h"
#include "support/background_work.h"
#include "support/screenshots.h"
#include "support/test_env.h"
#include "widgets/action_card_list.h"
#include "widgets/navigator.h"
#include "widgets/snack_bar.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>
#include <QtTest>

namespace ormelune {

namespace {

// Members are built from top to bottom, and the order matters: the environment, its root, the
// database opened on it, then the window. The destructor's body runs while all of them still
// exist.
struct Fixture
{
    TestEnv env;
    QString root = env.initRoot();
    std::shared_ptr<SqliteDatabase> db = DatabaseCore::instance().database();
    Navigator nav;
    // Null until open() has run. settle(), list() and the helpers built on them dereference it
    // without a check.
    TacheTypesScreen *screen = nullptr;

    Fixture()
    {
        // Only the types a test writes.
        db->execute("DELETE FROM tache_type");
        nav.resize(1280, 800);
        // A page below the tested one, so that leaving the tested page by mistake would show as a
        // change of currentPage().
        nav.push(new ScreenPage("Réglages"));
        // Keyboard focus and visibility checks need a window that is really shown.
        nav.show();
    }
    ~Fixture()
    {
        // A read the page left running on a worker ends before the database closes.
        waitForBackgroundWork();
        // Gives up this fixture's share first, so that it is not what keeps the database object
        // alive past close().
        db.reset();
        DatabaseCore::instance().close();
    }
    // Returns once the first read is shown. Rows the page must list from the start have to be
    // inserted before this call, and so does any damage to the table.
    void open()
    {
        screen = new TacheTypesScreen;
        nav.push(screen);
        settle();
    }
    // Until the reading the page started is shown.
    void settle() { QTRY_VERIFY(!screen->isLoading()); }
    // Searched from the window, not from the page. Null means that no such dialog exists; since
    // findChild also finds hidden widgets, the tests' wait for null is a wait for the dialog to be
    // gone and not merely hidden.
    QDialog *dialog(const char *name = "typeDialog") { return nav.window()->findChild<QDialog *>(name); }
    // The dialog must be open, because its pointer is used unchecked. A control that is not there
    // gives null, which is how a test checks that a button is not offered.
    template <typename T>
    T *inDialog(const QString &name, const char *dialogName = "typeDialog")
    {
        return dialog(dialogName)->findChild<T *>(name);
    }
    void click(QAbstractButton *b) { QTest::mouseClick(b, Qt::LeftButton); }
    void save() { click(inDialog<QPushButton>("typeDialogSave")); }
    // The condition is pasted into the SQL as it stands, so text values need their own quotes. No
    // match gives an empty Row, so first() is not called on an empty list.
    Row type(const QString &where)
    {
        const QList<Row> rows = db->query("SELECT * FROM tache_type WHERE " + where);
        return rows.isEmpty() ? Row() : rows.first();
    }
    ActionCardList *list() { return screen->typesList(); }
    // Looks the uuid up among the model's rows at each call, so the answer stays right after a
    // reload has moved the rows. Returns -1 when the type is not listed.
    int row(const QString &uuid)
    {
        for (int r = 0; r < list()->model()->rowCount(); ++r)
            if (list()->model()->index(r, 0).data(CardRowsModel::KeyRole) == uuid)
                return r;
        return -1;
    }
    // Reads the value the list's model gives for a role, which is what the row is drawn from,
    // without going back to the database.
    QVariant shown(const QString &uuid, int role) { return list()->model()->index(row(uuid), 0).data(role); }
    // Gives the button as the list lays it out for that row, with its rectangle and enabled state,
    // or nullopt when the row has no such button.
    std::optional<ActionCardPart> part(const QString &uuid, int id)
    {
        for (const ActionCardPart &p : list()->partsOf(row(uuid)))
            if (p.id == id)
                return p;
        return std::nullopt;
    }
    // A click on a row's button, where it is drawn.
    void clickPart(const QString &uuid, int id)
    {
        // Guards the dereference below: without the part, the helper returns before the click.
        QVERIFY(part(uuid, id));
        // The buttons are parts of a drawn row and not widgets, so the click goes to the viewport,
        // at the centre of the part's rectangle.
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, part(uuid, id)->rect.center());
    }
    // The keyboard on a row's button.
    void focusPart(const QString &uuid, int id)
    {
        // The list takes the focus first, as if reached by Tab, and then the row and the button in
        // it are chosen.
        list()->setFocus(Qt::TabFocusReason);
        list()->setCurrent(row(uuid), id);
    }
};

} // namespace

// Qt Test runs each private slot as a test. A slot ending in _data fills a table for the slot of
// the same name, which then runs once for each row of it.
class TestTacheTypesScreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Follows one type through creation, a save that changes nothing and a real edit. The mode is
    // the subtle part: the first choice left ticked at creation is stored as "0", while the same
    // choice clicked in a later edit is stored as NULL.
    void addingAndEditingATypesMode()
    {
        Fixture f;
        f.open();
        // The fixture emptied the table, so the page opens on its notice for an empty list.
        QVERIFY(f.screen->findChild<QLabel *>("typesEmpty"));
        if (screenshotsWanted())
            saveScreenshotAtWidths(&f.nav, "tache_types_empty");
        f.click(f.screen->findChild<QPushButton *>("addTypeButton"));
        QVERIFY(f.inDialog<QRadioButton>("typeMode_0")->isChecked());
        QVERIFY(f.inDialog<QToolButton>("swatch_4CAF50")->isChecked());
        // The pattern is anchored at the start, so only the colour buttons are counted.
        QCOMPARE(f.dialog()->findChildren<QToolButton *>(QRegularExpression("^swatch_")).size(), 20);
        // A name made only of spaces is refused: the save leaves the dialog open.
        QTest::keyClicks(f.inDialog<QLineEdit>("typeNameField"), "   ");
        f.save();
        QVERIFY(f.dialog());
        // The three spaces typed before are still in the field, so it now holds "   Ligature  ".
        // The exact match on 'Ligature' below shows that both ends are trimmed before the name is
        // stored.
        QTest::keyClicks(f.inDialog<QLineEdit>("typeNameField"), "Ligature  ");
        f.save();
        QTRY_VERIFY(!f.dialog());
        f.settle();

        Row stored = f.type("libelle = 'Ligature'");
        QCOMPARE(stored["substrat_mode"].toString(), QString("0"));
        QCOMPARE(stored["couleur"].toString(), QString("#4CAF50"));
        QCOMPARE(stored["categorie"].toString(), QString("divers"));
        // An exact comparison is possible only because the clock gives the same instant at the
        // write and here.
        QCOMPARE(stored["created_at"].toLongLong(), Clock::nowMs());
        const QString uuid = stored["uuid"].toString();
        // The new type's uuid has to be a well-formed random one (version 4), not just some unique
        // text.
        QCOMPARE(QUuid(uuid).version(), QUuid::Random);

        // Stored "0": no choice marked, and saving without one keeps "0".
        f.clickPart(uuid, TacheTypesScreen::EditPart);
        for (int i = 0; i < 3; ++i)
            QVERIFY(!f.inDialog<QRadioButton>(QString("typeMode_%1").arg(i))->isChecked());
        f.save();
        QTRY_VERIFY(!f.dialog());
        f.settle();
        QCOMPARE(f.type("uuid = '" + uuid + "'")["substrat_mode"].toString(), QString("0"));

        f.clickPart(uuid, TacheTypesScreen::EditPart);
        // The dialog opened with no mode ticked, so this click is a real choice, unlike the save
        // above.
        f.click(f.inDialog<QRadioButton>("typeMode_0"));
        f.click(f.inDialog<QToolButton>("swatch_000000"));
        auto *combo = f.inDialog<QComboBox>("typeCategoryCombo");
        combo->setCurrentIndex(4);
        // setCurrentIndex() does not emit activated(), which Qt keeps for a choice made by the
        // user, so the test emits it itself.
        Q_EMIT combo->activated(4);
        f.save();
        QTRY_VERIFY(!f.dialog());
        f.settle();
        stored = f.type("uuid = '" + uuid + "'");
        // Here the first choice has become NULL, where creation had written "0".
        QVERIFY(stored["substrat_mode"].isNull());
        QCOMPARE(stored["couleur"].toString(), QString("#000000"));
        QCOMPARE(stored["categorie"].toString(), QString("rempotage"));
        // The first line of the subtitle joins the category's label, not its stored key, to the
        // colour. The second line tells how many works use the type.
        QCOMPARE(f.shown(uuid, TacheTypesScreen::SubtitleRole).toString(),
                 QString("Rempotage / substrat • #000000\nNon utilisée"));
    }

    // A list that cannot be read says why and offers nothing to add.
    void unreadableListSaysWhy()
    {
        Fixture f;
        // Dropped before the page opens, so that the page's own read is what fails.
        f.db->execute("DROP TABLE tache_type");
        f.open();
        if (screenshotsWanted())
            saveScreenshotAtWidths(&f.nav, "tache_types_unreadable");
        auto *error = f.screen->findChild<QLabel *>("typesError");
        QVERIFY(error);
        // Only the fixed beginning is compared, since the reason after the line break comes from
        // the failure. The full text is printed if the check fails.
        QVERIFY2(error->text().startsWith("Erreur lors du chargement des types :\n"), qPrintable(error->text()));
        // A failed read must not pass for an empty list, which has a notice of its own.
        QVERIFY(!f.screen->findChild<QLabel *>("typesEmpty"));
        QVERIFY(!f.screen->findChild<QPushButton *>("addTypeButton"));
    }

    // Colours that the page does not take as they are. QColor would read "#ABC" as #AABBCC, but
    // the page is expected to fall back to its default for it, as it does for a word.
    void damagedStoredValues_data()
    {
        QTest::addColumn<QString>("couleur");
        QTest::newRow("word") << "rouge";
        QTest::newRow("short") << "#ABC";
        QTest::newRow("empty") << "";
    }
    void damagedStoredValues()
    {
        QFETCH(QString, couleur);
        Fixture f;
        // 'bizarre' is not one of the categories the dialog offers, and the slug is a column the
        // dialog has no part in here. Both must outlive an edit.
        f.db->execute("INSERT INTO tache_type (uuid, libelle, couleur, categorie, slug) VALUES ('t1', 'Taille', ?, "
                      "'bizarre', 'taille')",
                      {couleur});
        f.open();
        // The colour drawn falls back to #4CAF50, while the subtitle below still shows the stored
        // text unchanged.
        QCOMPARE(f.shown("t1", TacheTypesScreen::ColorRole).value<QColor>(), QColor(0x4C, 0xAF, 0x50));
        QCOMPARE(f.shown("t1", TacheTypesScreen::SubtitleRole).toString(),
                 QString("bizarre • %1\nNon utilisée").arg(couleur));
        f.clickPart("t1", TacheTypesScreen::EditPart);
        QVERIFY(f.inDialog<QToolButton>("swatch_4CAF50")->isChecked());
        // An unknown category selects nothing, rather than the first entry, which a save would
        // then write over the stored one.
        QCOMPARE(f.inDialog<QComboBox>("typeCategoryCombo")->currentIndex(), -1);
        f.save();
        QTRY_VERIFY(!f.dialog());
        f.settle();
        const Row stored = f.type("uuid = 't1'");
        // Saving without touching anything replaces the unusable colour by the ticked swatch, but
        // keeps the unknown category and the slug.
        QCOMPARE(stored["couleur"].toString(), QString("#4CAF50"));
        QCOMPARE(stored["categorie"].toString(), QString("bizarre"));
        QCOMPARE(stored["slug"].toString(), QString("taille"));
    }

    // Compares a type used by three works with one used by none, then takes the used one through
    // the question's ways out: cancel, manage and confirm.
    void deletingATypeInUse()
    {
        Fixture f;
        f.db->execute("INSERT INTO tache_type (uuid, libelle) VALUES ('t1', 'Taille'), ('t2', 'Arrosage')");
        f.db->execute("INSERT INTO bonsai (uuid, nom) VALUES ('b1', 'Orme')");
        // Three works on 't1' and none on 't2', which gives the counts of 3 and 0 expected below.
        for (const char *w : {"w1", "w2", "w3"})
            f.db->execute(
                "INSERT INTO travail (uuid, bonsai_uuid, tache_type_uuid, planned_date) VALUES (?, 'b1', 't1', 1)",
                {QString(w)});
        f.open();
        if (screenshotsWanted())
            saveScreenshotAtWidths(&f.nav, "tache_types_list");

        QCOMPARE(f.shown("t1", TacheTypesScreen::CountRole).toLongLong(), 3);
        QVERIFY(f.shown("t1", TacheTypesScreen::SubtitleRole).toString().endsWith("Utilisée par 3 interventions"));
        QVERIFY(f.part("t1", TacheTypesScreen::WorksPart)->enabled);
        QCOMPARE(f.shown("t2", TacheTypesScreen::CountRole).toLongLong(), 0);
        // With no work to manage, the button is still laid out but disabled.
        QVERIFY(!f.part("t2", TacheTypesScreen::WorksPart)->enabled);
        // A button that does nothing is no stop for the keyboard.
        QCOMPARE(f.list()->stopsOf(f.row("t2")),
                 (QList<int>{TacheTypesScreen::EditPart, TacheTypesScreen::DeletePart}));

        f.clickPart("t2", TacheTypesScreen::DeletePart);
        QCOMPARE(f.inDialog<QLabel>("deleteTypeText", "deleteTypeDialog")->text(),
                 QString("Le type « Arrosage » n’est utilisé par aucune intervention."));
        // An unused type has nothing to reassign, so the question leaves out the button that leads
        // to its works.
        QVERIFY(!f.inDialog<QPushButton>("deleteTypeManage", "deleteTypeDialog"));
        f.click(f.inDialog<QPushButton>("deleteTypeCancel", "deleteTypeDialog"));
        QTRY_VERIFY(!f.dialog("deleteTypeDialog"));
        f.settle();

        f.clickPart("t1", TacheTypesScreen::DeletePart);
        QCOMPARE(
            f.inDialog<QLabel>("deleteTypeText", "deleteTypeDialog")->text(),
            QString(
                "Le type « Taille » est utilisé par 3 interventions.\n\nSi vous le supprimez, ces interventions "
                "perdront leur référence précise et risquent d’apparaître en « Autre ».\n\nVous pouvez d’abord ouvrir "
                "la page de gestion pour les vérifier / réattribuer."));
        // Leads to the works of the type instead of deleting it. The title is waited for, because
        // its count of 3 comes from a read made by that page.
        f.click(f.inDialog<QPushButton>("deleteTypeManage", "deleteTypeDialog"));
        QTRY_COMPARE(f.nav.currentPage()->objectName(), QString("travauxParTacheTypeScreen"));
        QTRY_COMPARE(f.nav.currentPage()->title(), QString("Taille (3)"));
        f.nav.pop();
        f.settle();

        // The question must not be waiting on the page after the return from the works.
        QTRY_VERIFY(!f.dialog("deleteTypeDialog"));

        f.settle();
        f.clickPart("t1", TacheTypesScreen::DeletePart);
        f.click(f.inDialog<QPushButton>("deleteTypeConfirm", "deleteTypeDialog"));
        QTRY_VERIFY(!f.dialog("deleteTypeDialog"));
        f.settle();
        QCOMPARE(SnackBar::find(&f.nav)->text(), QString("Type « Taille » supprimé"));
        // The works outlive their type: the three rows stay and only their reference becomes NULL.
        QCOMPARE(f.db->scalar("SELECT COUNT(*) FROM travail WHERE tache_type_uuid IS NULL").toInt(), 3);
        // The deletion also leaves exactly one entry in the log, under the type's uuid and the
        // kind 'tache_type'.
        QCOMPARE(f.db->scalar("SELECT COUNT(*) FROM deletion_log WHERE uuid = 't1' AND type = 'tache_type'").toInt(),
                 1);
        // Only 't2' is left in the page's own list, so the page has followed the table.
        QCOMPARE(f.screen->types().size(), 1);
    }

    // The list is read off the interface thread. In it, a type's first
    // letter brings the keyboard to its row (the same letter again to the
    // next type with it, accents aside), Delete asks to delete the type of
    // the row that holds it, and a screen reader reads each row and button
    // by the type's name.
    void keysAndNamesInTheList_data()
    {
        // Every case starts from the row of "Arrosage". One "t" reaches "Taille", a second
        // "Tuteurage", and a third finds no further match and starts again from the top at
        // "Taille".
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("reached");
        QTest::newRow("first with the letter") << "t"
                                               << "Taille";
        QTest::newRow("the letter again") << "tt"
                                          << "Tuteurage";
        QTest::newRow("past the last, from the top") << "ttt"
                                                     << "Taille";
        QTest::newRow("without its accent") << "e"
                                            << "Écorçage";
    }
    void keysAndNamesInTheList()
    {
        QFETCH(QString, typed);
        QFETCH(QString, reached);
        Fixture f;
        f.db->execute("INSERT INTO tache_type (uuid, libelle) VALUES ('t1', 'Taille'), ('t2', 'Arrosage'), "
                      "('t3', 'Tuteurage'), ('t4', 'Écorçage')");
        // Gets one entry for each read, true if it ran on the window's thread.
        QList<bool> onWindowThread;
        TacheTypesScreen::setReadHookForTesting(
            [&onWindowThread] { onWindowThread.append(QThread::currentThread() == qApp->thread()); });
        f.open();
        // The hook holds a reference to a local list, so it is taken off as soon as the read is
        // over.
        TacheTypesScreen::setReadHookForTesting({});
        // One entry, and it is false: opening the page reads once, away from the window's thread.
        QCOMPARE(onWindowThread, QList<bool>{false});

        QHash<QString, QString> uuidOf;
        for (const TacheType &t : f.screen->types())
            uuidOf.insert(t.libelle(), t.uuid());
        f.focusPart("t2", TacheTypesScreen::EditPart);
        // Each key goes to whatever holds the focus at that moment, as real typing would, so a
        // letter that moved the focus away would show in the check below.
        for (const QChar c : typed)
            QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
        QWidget *focus = QApplication::focusWidget();
        QCOMPARE(focus, f.list());
        QCOMPARE(f.list()->currentIndex().row(), f.row(uuidOf.value(reached)));
        // Moving to another row by letter keeps the same button current.
        QCOMPARE(f.list()->currentStop(), int(TacheTypesScreen::EditPart));
        QAccessibleInterface *row =
            QAccessible::queryAccessibleInterface(f.list())->child(f.row(uuidOf.value(reached)));
        QCOMPARE(row->role(), QAccessible::ListItem);
        QCOMPARE(row->text(QAccessible::Name), reached);
        // This is what a type inserted without colour or category reads as. The two lines of the
        // subtitle are joined by a comma, so that they are read as one sentence.
        QCOMPARE(row->text(QAccessible::Description), QString("Divers / non classé • #9E9E9E, Non utilisée"));
        QStringList buttons;
        for (int i = 0; i < row->childCount(); ++i)
            buttons << row->child(i)->text(QAccessible::Name);
        // Each button's name carries the type's name, because "Modifier" alone would sound the
        // same on every row.
        QCOMPARE(
            buttons,
            (QStringList{"Modifier " + reached, "Gérer les interventions liées à " + reached, "Supprimer " + reached}));
        // The row's accessible children follow the order of its buttons: edit, works, delete.
        // Focus and disabled state are reported on the button itself.
        QVERIFY(row->child(0)->state().focused);
        QVERIFY(row->child(1)->state().disabled);
        // The arrow passes over the button that does nothing here.
        QTest::keyClick(focus, Qt::Key_Right);
        QCOMPARE(f.list()->currentStop(), int(TacheTypesScreen::DeletePart));
        QVERIFY(row->child(2)->state().focused);

        // The key acts on the row that holds the keyboard, whichever of its buttons is current.
        QTest::keyClick(focus, Qt::Key_Delete);
        QTRY_VERIFY(f.dialog("deleteTypeDialog"));
        QCOMPARE(f.inDialog<QLabel>("deleteTypeText", "deleteTypeDialog")->text(),
                 QString("Le type « %1 » n’est utilisé par aucune intervention.").arg(reached));
    }

    // By keys: the question opens on "Annuler", its words are no stop (a
    // ring there cut their first letters), Return and Escape keep the type.
    void deletionQuestionByKeys_data()
    {
        // The third row passes only the Left key. The test adds the Alt modifier itself.
        QTest::addColumn<int>("key");
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("Escape") << int(Qt::Key_Escape);
        QTest::newRow("Alt+Left") << int(Qt::Key_Left);
    }
    void deletionQuestionByKeys()
    {
        QFETCH(int, key);
        Fixture f;
        // The type is given one work so that the question has all three of its buttons.
        f.db->execute("INSERT INTO tache_type (uuid, libelle) VALUES ('t1', 'Taille')");
        f.db->execute("INSERT INTO bonsai (uuid, nom) VALUES ('b1', 'Orme')");
        f.db->execute("INSERT INTO travail (uuid, bonsai_uuid, tache_type_uuid, planned_date) VALUES "
                      "('w1', 'b1', 't1', 1)");
        f.open();
        f.focusPart("t1", TacheTypesScreen::DeletePart);
        // Space presses the current button of the row, here the one that deletes.
        QTest::keyClick(f.list(), Qt::Key_Space);
        QTRY_VERIFY(f.dialog("deleteTypeDialog"));
        QDialog *question = f.dialog("deleteTypeDialog");
        QTRY_COMPARE(QApplication::focusWidget(), f.inDialog<QPushButton>("deleteTypeCancel", "deleteTypeDialog"));
        QStringList walked;
        // Three Tabs go round the whole dialog and end on "Annuler" again, which is therefore what
        // Return presses next.
        for (int i = 0; i < 3; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            walked << QApplication::focusWidget()->objectName();
        }
        QCOMPARE(walked, (QStringList{"deleteTypeManage", "deleteTypeConfirm", "deleteTypeCancel"}));
        if (key == Qt::Key_Left)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left, Qt::AltModifier);
        else
            QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
        QTRY_VERIFY(!question->isVisible());
        // The type is still stored, whichever key closed the question.
        QCOMPARE(f.db->scalar("SELECT COUNT(*) FROM tache_type WHERE uuid = 't1'").toInt(), 1);
        // Alt+Left closes the question only. The page underneath must not go back with it.
        QCOMPARE(f.nav.currentPage(), f.screen);
    }

    // The colours read as one choice, as radio buttons do: Tab enters on the
    // ticked one, the arrows tick the next, Tab leaves the row.
    void swatchesAreOneChoiceByKeys()
    {
        Fixture f;
        // Two neighbours in the palette, so that one press of Right leads from the first to the
        // second.
        const QList<QColor> &palette = TacheTypesScreen::palette();
        const QString ticked = TacheTypesScreen::colorText(palette.at(5));
        const QString next = TacheTypesScreen::colorText(palette.at(6));
        f.db->execute("INSERT INTO tache_type (uuid, libelle, couleur) VALUES ('t1', 'Taille', ?)", {ticked});
        f.open();
        f.clickPart("t1", TacheTypesScreen::EditPart);
        QTRY_VERIFY(f.dialog());
        // The last mode stands just before the colours in the Tab order.
        auto *lastMode = f.inDialog<QRadioButton>("typeMode_2");
        lastMode->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), lastMode);
        QTest::keyClick(lastMode, Qt::Key_Tab);
        // A swatch is named after its colour without the leading "#", hence mid(1): "#4CAF50"
        // gives "swatch_4CAF50".
        QCOMPARE(QApplication::focusWidget(), f.inDialog<QToolButton>("swatch_" + ticked.mid(1)));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
        auto *nextSwatch = f.inDialog<QToolButton>("swatch_" + next.mid(1));
        QCOMPARE(QApplication::focusWidget(), nextSwatch);
        // The arrow both moves the focus and ticks the swatch, with no need for Space.
        QVERIFY(nextSwatch->isChecked());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget()->objectName(), "typeDialogCancel");
        // Coming back lands on the swatch that is ticked now, not on the one ticked when the
        // dialog opened.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), nextSwatch);
        saveScreenshotAtWidths(&f.nav, QStringLiteral("tache_type_colour_by_keys"));
        f.save();
        QTRY_VERIFY(!f.dialog());
        f.settle();
        QCOMPARE(f.type("uuid = 't1'")["couleur"].toString(), next);
    }

    void technicalSheets()
    {
        Fixture f;
        // Written before the page is created, so that the page finds it. The first list mixes a
        // number with its words, and the third sheet gives a plain string where a list is
        // expected.
        TestEnv::writeFile(f.env.exeDir() + "/assets/data/tache_types_info.json", R"({"techniques": [
            {"nom": "Ligature", "typeArbres": ["coniferes", "feuillus", 4], "description": "Fil"},
            {"nom": "Défoliation", "typeArbres": ["feuillus"]},
            {"nom": "Taille", "typeArbres": "feuillus"}]})");
        f.open();
        f.screen->tabs()->setCurrentIndex(1);
        // Titles of the cards a filter has left in place. isHidden() is true only for a card that
        // was itself hidden, so the answer does not depend on whether its parents are on screen.
        auto shown = [&] {
            QStringList names;
            for (auto *card : f.screen->findChildren<ExpandableCard *>("techniqueSheet"))
                if (!card->isHidden())
                    names << card->findChild<QLabel *>("sheetTitle")->text();
            return names;
        };
        QCOMPARE(shown(), (QStringList{"Ligature", "Défoliation", "Taille"}));
        f.click(f.screen->findChild<QPushButton *>("infoFilter_feuillus"));
        // "Taille" drops out: its plain string "feuillus" does not count as a list holding that
        // word. Unfiltered, it was still shown.
        QCOMPARE(shown(), (QStringList{"Ligature", "Défoliation"}));
        f.click(f.screen->findChild<QPushButton *>("infoFilter_feuillus"));
        // A click on the filter already chosen leaves it chosen, so one filter stays on.
        QVERIFY(f.screen->findChild<QPushButton *>("infoFilter_feuillus")->isChecked());
        f.click(f.screen->findChild<QPushButton *>("infoFilter_tropicaux"));
        QCOMPARE(shown(), QStringList());

        // A broken sheet file leaves the types tab working.
        TestEnv::writeFile(f.env.exeDir() + "/assets/data/tache_types_info.json", "{\"techniques\": 3}");
        f.db->execute("INSERT INTO tache_type (uuid, libelle) VALUES ('t1', 'Taille')");
        // A second page, because the first has already read the good file. It is not the fixture's
        // screen, so settle() does not cover it and the last check waits by itself.
        auto *again = new TacheTypesScreen;
        f.nav.push(again);
        again->tabs()->setCurrentIndex(1);
        QVERIFY(again->findChild<QLabel *>("infosTechniquesMessage")
                    ->text()
                    .startsWith("Erreur de chargement des infos techniques :\n"));
        QTRY_COMPARE(again->types().size(), 1);
    }
};

} // namespace ormelune

// Supplies main() with a QApplication, which the widgets need. The .moc file is included below
// because a class with Q_OBJECT is defined in this source file.
QTEST_MAIN(ormelune::TestTacheTypesScreen)
#include "test_tache_types_screen.moc"
