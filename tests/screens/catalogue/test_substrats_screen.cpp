/*
 * Exercises the substrate catalogue page: its list, its edit dialog, the deletion question and the
 * tab of information sheets. The Fixture opens the database and a navigator, but the page is
 * created only by open(), so rows, the asset file or a dropped table must be in place before that
 * call. The page reads in the background, and settle() waits until the reading is shown before a
 * test looks at the model. Clicks and keys then go through the widgets, while results are read
 * from the repository or by direct SQL. Answers queued on ConfirmDialog are shared by the whole
 * process and are cleared for each Fixture.
 */
#include "platform/sqlite_database.h"
#include "repositories/substrat_repository.h"
#include "repositories/substrat_writes.h"
#include "repositories/travail_repository.h"
#include "repositories/travail_writes.h"
#include "screens/catalogue/sheet_widgets.h"
#include "screens/catalogue/substrats_screen.h"
#include "storage/database_core.h"
#include "support/background_work.h"
#include "support/screenshots.h"
#include "support/test_env.h"
#include "widgets/action_card_list.h"
#include "widgets/confirm_dialog.h"
#include "widgets/navigator.h"
#include "widgets/snack_bar.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QtTest>

namespace ormelune {

namespace {

struct Fixture
{
    TestEnv env;
    QString root = env.initRoot();
    std::shared_ptr<SqliteDatabase> db = DatabaseCore::instance().database();
    Navigator nav;
    SubstratsScreen *screen = nullptr;

    Fixture()
    {
        // An answer left over from an earlier test would be taken by the next question, which
        // would then not appear on screen.
        ConfirmDialog::clearQueuedAnswers();
        nav.resize(1280, 800);
        nav.push(new ScreenPage("Réglages"));
        nav.show();
    }
    ~Fixture()
    {
        // A read the page left running on a worker ends before the database closes.
        waitForBackgroundWork();
        db.reset();
        DatabaseCore::instance().close();
    }
    // Call this before open(), so that the sheets are on disk when the page is built.
    void asset(const QByteArray &bytes) { TestEnv::writeFile(env.exeDir() + "/assets/data/substrats.json", bytes); }
    void open()
    {
        screen = new SubstratsScreen;
        nav.push(screen);
        settle();
    }
    // Until the reading the page started is shown.
    void settle() { QTRY_VERIFY(!screen->isLoading()); }
    ActionCardList *list() { return screen->substratsList(); }
    // Rows are looked up by uuid at each use because adding, renaming or deleting can move them;
    // -1 means the uuid is not in the list.
    int row(const QString &uuid)
    {
        for (int r = 0; r < list()->model()->rowCount(); ++r)
            if (list()->model()->index(r, 0).data(CardRowsModel::KeyRole) == uuid)
                return r;
        return -1;
    }
    // Gives an empty rectangle when the row has no part with this id. The ids are the page's own,
    // such as EditPart and DeletePart.
    QRect partRect(const QString &uuid, int id)
    {
        for (const ActionCardPart &p : list()->partsOf(row(uuid)))
            if (p.id == id)
                return p.rect;
        return {};
    }
    // A click on a row's button, where it is drawn.
    void clickPart(const QString &uuid, int id)
    {
        // The row is checked first, since partRect() passes whatever row() returns, -1 included,
        // on to the list.
        QVERIFY(row(uuid) >= 0);
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, partRect(uuid, id).center());
    }
    // Null when no dialog is open. The helpers type() and save() use it unchecked, so a test must
    // have opened the dialog before calling them.
    QDialog *dialog() { return nav.window()->findChild<QDialog *>("substratDialog"); }
    void type(const QString &field, const QString &text)
    {
        auto *edit = dialog()->findChild<QLineEdit *>(field);
        // With everything selected, the insertion replaces the old text instead of adding to it.
        edit->selectAll();
        edit->insert(text); // keyClicks cannot type "à"
    }
    void save() { QTest::mouseClick(dialog()->findChild<QPushButton *>("substratDialogSave"), Qt::LeftButton); }
    // False also when no dialog is open, so a test that expects no refusal checks the dialog
    // itself as well.
    bool nameRefused() { return dialog() && !dialog()->findChild<QLabel *>("substratNameError")->isHidden(); }
    // Lines keep the repository's order, which the tests therefore check too. A null description
    // reads "<null>" and an empty one reads as nothing, so "Akadama|" and "Akadama|<null>" are
    // different stored states.
    QStringList names()
    {
        QStringList out;
        for (const Substrat &s : SubstratRepository::instance().fetchAllSubstrats())
            out << s.nom() + "|" + s.description().value_or("<null>");
        return out;
    }
};

} // namespace

class TestSubstratsScreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Return on an empty name says so under the field and leaves the
    // keyboard there; typing a name takes the word away.
    void emptyNameIsSaidBesideTheField()
    {
        Fixture f;
        f.open();
        auto *add = f.screen->findChild<QPushButton *>("addSubstratButton");
        // The button is reached and pressed by keyboard alone, as the whole test is about where
        // the keyboard goes.
        add->setFocus(Qt::TabFocusReason);
        QTest::keyClick(add, Qt::Key_Space);
        QTRY_VERIFY(f.dialog());
        auto *name = f.dialog()->findChild<QLineEdit *>("substratNameField");
        QTRY_COMPARE(QApplication::focusWidget(), name);
        // Two spaces count as no name.
        QTest::keyClicks(name, "  ");
        // Tab takes the focus off the name field, so that finding it there after Return shows that
        // the dialog moved it back.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QVERIFY(f.dialog() && f.dialog()->isVisible());
        auto *required = f.dialog()->findChild<QLabel *>("substratNameRequired");
        QVERIFY(required && required->isVisible());
        QCOMPARE(required->text(), QString("Nom requis"));
        QCOMPARE(QApplication::focusWidget(), name);
        // The text lands after the two spaces still in the field, so the stored "Pouzzolane|" also
        // shows that the name is trimmed. The untouched description is stored empty, not null.
        QTest::keyClicks(name, "Pouzzolane");
        QVERIFY(!required->isVisible());
        QTest::keyClick(name, Qt::Key_Return);
        QTRY_VERIFY(!f.dialog());
        QCOMPARE(f.names(), QStringList{"Pouzzolane|"});
    }

    // A substrate deleted by keys: the keyboard goes on to what follows the
    // deleted row in reading order, never to the top of the page.
    void deletedRowHandsTheKeyboardOn_data()
    {
        QTest::addColumn<QString>("deleted");
        QTest::addColumn<QString>("focused");
        // The three substrates sit in rows 0, 1 and 2. Once s2 is gone, s3 moves up to row 1 and
        // its edit button is the next stop; after s3, the last, nothing follows in the list, so
        // the add button gets the keyboard.
        QTest::newRow("middle row") << "s2" << QString("row 1, %1").arg(int(SubstratsScreen::EditPart));
        QTest::newRow("last row") << "s3"
                                  << "addSubstratButton";
    }
    void deletedRowHandsTheKeyboardOn()
    {
        QFETCH(QString, deleted);
        QFETCH(QString, focused);
        Fixture f;
        SubstratWrites::insertSubstrat(Substrat("Akadama", {}, {.uuid = QString("s1")}));
        SubstratWrites::insertSubstrat(Substrat("Kiryu", {}, {.uuid = QString("s2")}));
        SubstratWrites::insertSubstrat(Substrat("Pouzzolane", {}, {.uuid = QString("s3")}));
        f.open();
        QVERIFY(QTest::qWaitForWindowActive(&f.nav));
        f.list()->setFocus(Qt::TabFocusReason);
        // Puts the list's current stop on the delete button of the row, so that Space presses that
        // button.
        f.list()->setCurrent(f.row(deleted), SubstratsScreen::DeletePart);
        QTest::keyClick(f.list(), Qt::Key_Space);
        QDialog *question = nullptr;
        // No answer is queued, so a real dialog opens. The condition looks it up again on each
        // try, because it may not exist yet at the first.
        QTRY_VERIFY((question = f.nav.window()->findChild<QDialog *>("confirmDialog")) && question->isVisible());
        auto *yes = question->findChild<QPushButton *>("confirmDialogYes");
        yes->setFocus(Qt::TabFocusReason);
        QTest::keyClick(yes, Qt::Key_Return);
        QTRY_COMPARE(f.names().size(), 2);
        // Describes the focus as text so that one comparison serves both data rows: row and stop
        // inside the list, the object name elsewhere, "none" without focus.
        const auto reached = [&f] {
            QWidget *w = QApplication::focusWidget();
            if (w && w == f.list())
                return QString("row %1, %2").arg(f.list()->currentIndex().row()).arg(f.list()->currentStop());
            return w ? w->objectName() : QString("none");
        };
        // Retried, as the deletion can be seen in the database before the keyboard has reached its
        // new place.
        QTRY_COMPARE(reached(), focused);
    }

    void namesAreKeptDistinct()
    {
        Fixture f;
        SubstratWrites::insertSubstrat(Substrat("Akadama", QString("3-6 mm"), {.uuid = QString("s1")}));
        SubstratWrites::insertSubstrat(Substrat("Kiryu", {}, {.uuid = QString("s2")}));
        f.open();
        if (screenshotsWanted())
            saveScreenshotAtWidths(&f.nav, "substrats_list");

        QTest::mouseClick(f.screen->findChild<QPushButton *>("addSubstratButton"), Qt::LeftButton);
        QVERIFY(f.dialog());
        // A blank name keeps the dialog open but is not reported as a name already taken, which is
        // the only thing nameRefused() looks at.
        f.type("substratNameField", "   ");
        f.save();
        QVERIFY(f.dialog());
        QVERIFY(!f.nameRefused());
        // Trimmed and compared without regard to case, this is the stored "Akadama", so it is
        // refused.
        f.type("substratNameField", " akadama ");
        f.save();
        QVERIFY(f.nameRefused());
        // The accent makes it a different name, so the save below succeeds even though the message
        // is still showing until then.
        f.type("substratNameField", "Akadamà");
        QVERIFY(f.nameRefused()); // the message stays while the name changes
        f.type("substratDescriptionField", "  fine  ");
        f.save();
        QTRY_VERIFY(!f.dialog());
        // The description typed as "  fine  " is trimmed as well, while Kiryu, inserted without
        // one, keeps its null.
        QCOMPARE(f.names(), (QStringList{"Akadama|3-6 mm", "Akadamà|fine", "Kiryu|<null>"}));

        // Its own name is free for a substrate; another's is not. A cleared description is stored empty.
        f.clickPart("s1", SubstratsScreen::EditPart);
        // Differs from the name of s2 only in case, so renaming s1 to it is refused.
        f.type("substratNameField", "KIRYU");
        f.save();
        QVERIFY(f.nameRefused());
        f.type("substratNameField", "Akadama");
        f.dialog()->findChild<QLineEdit *>("substratDescriptionField")->clear();
        f.save();
        QTRY_VERIFY(!f.dialog());
        QCOMPARE(f.names().first(), QString("Akadama|"));
        // The database already has the new value here, but the list model shows it only after the
        // page has read again.
        f.settle();
        QCOMPARE(f.list()->model()->index(f.row("s1"), 0).data(SubstratsScreen::DescriptionRole).toString(), QString());
    }

    // With nothing stored the list offers to add the first substrate; a list
    // that cannot be read says why and offers nothing.
    void emptyOrUnreadableList_data()
    {
        QTest::addColumn<bool>("unreadable");
        QTest::newRow("empty") << false;
        QTest::newRow("unreadable") << true;
    }
    void emptyOrUnreadableList()
    {
        QFETCH(bool, unreadable);
        Fixture f;
        // Dropping the table before the page opens makes its first reading fail.
        if (unreadable)
            f.db->execute("DROP TABLE substrat");
        f.open();
        auto *empty = f.screen->findChild<QLabel *>("substratsEmpty");
        auto *error = f.screen->findChild<QLabel *>("substratsError");
        auto *add = f.screen->findChild<QPushButton *>("addSubstratButton");
        if (screenshotsWanted())
            saveScreenshotAtWidths(&f.nav, unreadable ? "substrats_unreadable" : "substrats_empty");
        if (unreadable) {
            QVERIFY(!empty && error && !add);
            // Only the beginning is compared, because the cause of the failure follows on the next
            // line.
            QVERIFY2(error->text().startsWith("Erreur lors du chargement des substrats :\n"),
                     qPrintable(error->text()));
            // The add button does not exist in this state, so the steps below apply to the empty
            // list alone.
            return;
        }
        QVERIFY(empty && !error && add);
        QCOMPARE(empty->text(), QString("Aucun substrat pour le moment."));
        QTest::mouseClick(add, Qt::LeftButton);
        QVERIFY(f.dialog());
    }

    void deletingAUsedSubstrate()
    {
        Fixture f;
        auto &repo = SubstratRepository::instance();
        SubstratWrites::insertSubstrat(Substrat("Akadama", {}, {.uuid = QString("s1")}));
        SubstratWrites::insertSubstrat(Substrat("Kiryu", {}, {.uuid = QString("s2")}));
        // b2 has an empty name and w2 will have no task type, to bring out what the question shows
        // in their place.
        f.db->execute("INSERT INTO bonsai (uuid, nom) VALUES ('b1', 'Orme'), ('b2', '')");
        f.db->execute("INSERT INTO tache_type (uuid, libelle) VALUES ('tt', 'Rempotage')");
        // A repotting planned for 05/01/2027 and done early, on 01/10/2026.
        const qint64 planned1 = QDateTime(QDate(2027, 1, 5), QTime(9, 0)).toMSecsSinceEpoch();
        const qint64 done1 = QDateTime(QDate(2026, 10, 1), QTime(9, 0)).toMSecsSinceEpoch();
        const qint64 d2 = QDateTime(QDate(2025, 3, 20), QTime(9, 0)).toMSecsSinceEpoch();
        // The values go to w1's planned date, w1's done date and w2's planned date; w2 is not done
        // and has no done date.
        f.db->execute("INSERT INTO travail (uuid, bonsai_uuid, tache_type_uuid, done, planned_date, done_date) VALUES "
                      "('w1', 'b1', 'tt', 1, ?, ?), ('w2', 'b2', NULL, 0, ?, NULL)",
                      {planned1, done1, d2});
        // No name is passed with either line, yet both must carry "Akadama" once the substrate is
        // deleted.
        TravailWrites::insertTravauxSubstrat(TravauxSubstrat("w1", "s1", 60, {}, {}));
        TravailWrites::insertTravauxSubstrat(TravauxSubstrat("w2", "s1", 100, {}, {}));
        f.open();

        // The queued refusal answers the question for s2, which must then leave both substrates
        // stored. Kiryu is used nowhere, so its question is the short one.
        ConfirmDialog::queueAnswer(false);
        f.clickPart("s2", SubstratsScreen::DeletePart);
        QCOMPARE(ConfirmDialog::lastQuestion(), QString("« Kiryu » sera définitivement supprimé."));
        QCOMPARE(repo.fetchAllSubstrats().size(), 2);

        ConfirmDialog::queueAnswer(true);
        f.clickPart("s1", SubstratsScreen::DeletePart);
        // w1 is done and shows its done date, 01/10/2026, not the planned 05/01/2027; w2 is still
        // open and shows its planned date. The nameless tree becomes "?" and the missing task type
        // "Travail".
        QCOMPARE(
            ConfirmDialog::lastQuestion(),
            QString("« Akadama » est utilisé dans 2 interventions. Ces enregistrements conserveront le nom du substrat "
                    "en historique, mais le lien sera rompu.\n\n• Orme — Rempotage (01/10/2026)\n"
                    "• ? — Travail (20/03/2025)"));
        QCOMPARE(SnackBar::find(&f.nav)->text(), QString("🗑️ Substrat supprimé"));
        QTRY_COMPARE(f.screen->substrats().size(), 1);
        // Both mix lines survive the deletion: the link is set to null and the name stays as text.
        QCOMPARE(
            f.db->scalar(
                    "SELECT COUNT(*) FROM travaux_substrat WHERE substrat_uuid IS NULL AND substrat_nom = 'Akadama'")
                .toInt(),
            2);
    }

    // Equal bounds give a single approximate value, and two different ones a range in the order
    // given, even when reversed. One missing bound is enough for "variable", as is a CEC level the
    // page does not know or an empty one. Numbers are written with a decimal comma and one
    // decimal.
    void chipLabels()
    {
        QCOMPARE(SubstratsScreen::phLabel(5, 5.0), QString("pH ≈ 5,0"));
        QCOMPARE(SubstratsScreen::phLabel(6.5, 7), QString("pH : 6,5 – 7,0"));
        QCOMPARE(SubstratsScreen::phLabel(7, 6.5), QString("pH : 7,0 – 6,5"));
        QCOMPARE(SubstratsScreen::phLabel(6.5, std::nullopt), QString("pH : variable"));
        QCOMPARE(SubstratsScreen::cecLabel("tres_elevee"), QString("CEC très élevée"));
        QCOMPARE(SubstratsScreen::cecLabel("elevee"), QString("CEC élevée"));
        QCOMPARE(SubstratsScreen::cecLabel("tres_bonne"), QString("CEC variable"));
        QCOMPARE(SubstratsScreen::cecLabel(""), QString("CEC variable"));
    }

    void infoSheets_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        // Empty bytes mean that the test writes no file at all, not an empty one.
        QTest::newRow("missing") << QByteArray() << "Erreur de chargement des infos substrats :\nfichier introuvable";
        QTest::newRow("not json")
            << QByteArray("{\"substrats\": [")
            << "Erreur de chargement des infos substrats :\nsubstrats.json n’est pas un JSON valide";
        QTest::newRow("not an object") << QByteArray(
            "[1]") << "Erreur de chargement des infos substrats :\nsubstrats.json ne contient pas un objet JSON";
        QTest::newRow("no list")
            << QByteArray("{\"substrats\": {}}")
            << "Erreur de chargement des infos substrats :\nsubstrats.json : la clé « substrats » n’est pas une liste";
        QTest::newRow("empty") << QByteArray("{\"substrats\": []}") << "Aucune information de substrat.";
        // An empty message marks the row where cards are expected. The first sheet has an upper pH
        // given as a string and an unknown CEC level, so both chips fall back to "variable"; the
        // last entry, 3, is not an object.
        QTest::newRow("sheets") << QByteArray(
            R"({"substrats": [{"nom": "Écorce", "type": "Organique", "phMin": 5, "phMax": "6",
            "cecNiveau": "tres_bonne", "note": "Pin maritime"}, {"nom": "Tourbe", "type": "organique", "phCommentaire": "Acide"}, 3]})")
                                << QString();
    }
    void infoSheets()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        Fixture f;
        if (!bytes.isEmpty())
            f.asset(bytes);
        // One stored substrate gives the first tab something to show, whatever becomes of the
        // sheets.
        SubstratWrites::insertSubstrat(Substrat("Akadama", {}));
        f.open();
        QCOMPARE(f.screen->tabs()->currentIndex(), 0);
        QCOMPARE(f.screen->substrats().size(), 1); // the first tab works whatever the sheets
        f.screen->tabs()->setCurrentIndex(1);
        QWidget *tab = f.screen->findChild<QWidget *>("infosSubstratsTab");
        if (!message.isEmpty()) {
            // The message is compared by its beginning, so details may follow it.
            QVERIFY(tab->findChild<QLabel *>("infosSubstratsMessage")->text().startsWith(message));
            return;
        }
        const QList<ExpandableCard *> cards = tab->findChildren<ExpandableCard *>("substratSheet");
        // The bare 3 is not skipped: it makes a third card, whose title is empty.
        QCOMPARE(cards.size(), 3);
        QCOMPARE(cards[0]->property("organic").toBool(), false); // "Organique" is not "organique"
        QCOMPARE(cards[0]->findChild<QLabel *>("kindLabel")->text(), QString("Minéral"));
        QCOMPARE(cards[0]->findChild<QLabel *>("phChip")->text(), QString("pH : variable"));
        QCOMPARE(cards[0]->findChild<QLabel *>("cecChip")->text(), QString("CEC variable"));
        QCOMPARE(cards[1]->findChild<QLabel *>("kindLabel")->text(), QString("Organique"));
        // Cards start closed, and a click on the card itself opens it.
        QVERIFY(!cards[1]->isExpanded());
        QTest::mouseClick(cards[1], Qt::LeftButton);
        QVERIFY(cards[1]->isExpanded());
        QCOMPARE(cards[2]->findChild<QLabel *>("sheetTitle")->text(), QString());
    }
};

} // namespace ormelune

// The class is declared with Q_OBJECT in this source file, so its moc output is included right
// after the generated main().
QTEST_MAIN(ormelune::TestSubstratsScreen)
#include "test_substrats_screen.moc"
