/*
 * Drives the pot picker dialog with key and mouse events and checks which pots it lists, when it
 * lets the user confirm and what it answers. Tests build a Harness, which opens the dialog over a
 * shown window and keeps the result passed to the callback. Actions then go through the search
 * field, the rows or the buttons, and QTRY_VERIFY lets the event loop run until the answer
 * arrives. Buttons and labels are found by object name, so renaming one in the dialog breaks these
 * tests.
 */
#include "widgets/pot_picker_dialog.h"
#include "widgets/search_bar_field.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace ormelune {

namespace {

// The four optional texts share one type, so swapping two of them still compiles. Their order here
// (form, colour, size, material) differs from the initializer below, which puts size before colour
// because designated initializers must follow the declaration order of the members.
Pot pot(const QString &uuid, const QString &nom, std::optional<QString> forme = {}, std::optional<QString> couleur = {},
        std::optional<QString> taille = {}, std::optional<QString> materiau = {})
{
    return Pot(nom, {.uuid = uuid, .forme = forme, .taille = taille, .couleur = couleur, .materiau = materiau});
}

// The callback given to the dialog captures this Harness by address, so an instance must stay
// where it was built for as long as the dialog can answer.
struct Harness
{
    QWidget window;
    PotPickerDialog *dialog = nullptr;
    // Empty until the callback runs, which tells a dialog still open apart from one that answered
    // without a pot.
    std::optional<PotPickerResult> answer;

    Harness(const QList<Pot> &pots, const std::optional<Pot> &current)
    {
        window.resize(900, 700);
        // A child widget reports isVisible() only when its ancestors are shown too, so the
        // visibility checks in the tests depend on this window being up first.
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        dialog = showPotPickerDialog(&window, pots, current, [this](const PotPickerResult &r) { answer = r; });
    }
    // Gives null when no descendant has both this name and this type; a test can therefore prove
    // that a widget was not created at all, and not merely hidden.
    template <typename T>
    T *child(const char *name) const
    {
        return dialog->findChild<T *>(name);
    }
    void type(const QString &text)
    {
        auto *edit = dialog->searchField()->lineEdit();
        // Selecting everything and pressing Delete makes each call replace the previous search
        // instead of adding to it.
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        for (const QChar c : text) // keyClicks takes Latin-1 only
            QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
    bool confirmEnabled() const { return child<QPushButton>("potPickerConfirm")->isEnabled(); }
};

} // namespace

class TestPotPickerDialog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void searchRule_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("blank") << "   " << QStringList{"a", "b", "c", "d"};
        QTest::newRow("colour, case and spaces") << "  vert " << QStringList{"b"};
        QTest::newRow("form") << "cascade" << QStringList{"a"};
        // Pot d has this word in its size and its material, and no other pot has it in name, form
        // or colour, so an empty list shows that those two fields are not searched.
        QTest::newRow("size or material alone") << "grès" << QStringList{};
        QTest::newRow("accents ignored") << "EMAILLE" << QStringList{"c"};
        QTest::newRow("accented word") << "émaillé" << QStringList{"c"};
        QTest::newRow("name") << "POT" << QStringList{"a", "b", "c", "d"};
    }
    void searchRule()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, shown);
        // Each pot can be reached by a different route: a by its form, b by its colour, c by its
        // accented name. All four names begin with "Pot", so "POT" finds the whole list once case
        // is ignored.
        const QList<Pot> pots{pot("a", "Pot rond", "Cascade"), pot("b", "Pot ovale", {}, "Vert olive"),
                              pot("c", "Pot émaillé"), pot("d", "Pot brut", {}, {}, "Grès 20 cm", "grès")};
        Harness h(pots, std::nullopt);
        h.type(text);
        // The lists are compared in order, so filtering must keep the pots in the order they were
        // given.
        QCOMPARE(h.dialog->shownUuids(), shown);
        QCOMPARE(h.child<QLabel>("potPickerEmpty")->isVisible(), shown.isEmpty());
    }

    void emptyListOffersOnlyTheCurrentPot()
    {
        {
            // The inner scope destroys this window and its harness before the second one opens.
            Harness h({}, std::nullopt);
            QVERIFY(h.child<QLabel>("potPickerEmpty")->isVisible());
            QVERIFY(h.dialog->searchField()->isVisible());
            QVERIFY(h.child<QPushButton>("potPickerNewPot")->isVisible());
            QVERIFY(!h.child<QLabel>("potPickerCurrent"));
            QVERIFY(!h.confirmEnabled());
        }
        // A current pot that is not among the free ones is named, no row is
        // marked, and confirming returns it.
        Harness h({pot("a", "Pot rond")}, pot("z", "Pot actuel du bonsaï"));
        QCOMPARE(h.child<QLabel>("potPickerCurrent")->text(), "Pot actuel : Pot actuel du bonsaï");
        QVERIFY(!h.child<QWidget>("potPickerRowCheck")->isVisible());
        QVERIFY(h.confirmEnabled());
        QTest::mouseClick(h.child<QPushButton>("potPickerConfirm"), Qt::LeftButton);
        QTRY_VERIFY(h.answer.has_value());
        QCOMPARE(h.answer->kind, PotPickerResult::Kind::Pot);
        QCOMPARE(h.answer->pot->uuid(), "z");
    }

    void selectionSurvivesTheSearch()
    {
        Harness h({pot("a", "Pot rond", {}, "Bleu"), pot("b", "Pot ovale", {}, "Vert")}, std::nullopt);
        QVERIFY(!h.confirmEnabled());
        // Choosing a and then searching "vert" leaves only b listed. The confirm button must stay
        // enabled and still return a, the pot chosen, not the one in view.
        QVERIFY(h.dialog->clickRow("a"));
        QVERIFY(h.confirmEnabled());
        h.type("vert");
        QCOMPARE(h.dialog->shownUuids(), QStringList{"b"});
        QVERIFY(h.confirmEnabled());
        QTest::mouseClick(h.child<QPushButton>("potPickerConfirm"), Qt::LeftButton);
        QTRY_VERIFY(h.answer.has_value());
        QCOMPARE(h.answer->pot->uuid(), "a");
    }

    void newPotSkipAndDismiss_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("kind");
        // The action is either the object name of the button to click or one of the two keywords
        // handled apart in the test, "escape" and "outside".
        QTest::newRow("nouveau pot") << "potPickerNewPot" << int(PotPickerResult::Kind::NewPot);
        QTest::newRow("passer") << "potPickerSkip" << int(PotPickerResult::Kind::None);
        QTest::newRow("escape") << "escape" << int(PotPickerResult::Kind::None);
        QTest::newRow("outside") << "outside" << int(PotPickerResult::Kind::None);
    }
    void newPotSkipAndDismiss()
    {
        QFETCH(QString, action);
        QFETCH(int, kind);
        // The current pot is also in the list, so a pot is already chosen when the action runs;
        // the last check proves that it does not leak into an answer other than Pot.
        Harness h({pot("a", "Pot rond")}, pot("a", "Pot rond"));
        if (action == "escape")
            QTest::keyClick(h.dialog->searchField()->lineEdit(), Qt::Key_Escape);
        else if (action == "outside")
            QTest::mouseClick(h.dialog, Qt::LeftButton, {}, QPoint(3, 3));
        else
            QTest::mouseClick(h.child<QPushButton>(action.toLatin1()), Qt::LeftButton);
        QTRY_VERIFY(h.answer.has_value());
        QCOMPARE(int(h.answer->kind), kind);
        QVERIFY(!h.answer->pot);
    }

    void enterConfirmsThePotChosen()
    {
        // Typed in the search, Enter confirms the chosen pot as "Confirmer" does.
        Harness h({pot("a", "Pot rond"), pot("b", "Pot ovale")}, pot("b", "Pot ovale"));
        // Focus arrives through window events, hence the wait; it also checks that the dialog
        // gives the keyboard to the search field by itself.
        QTRY_VERIFY(h.dialog->searchField()->lineEdit()->hasFocus());
        h.type(QStringLiteral("ov"));
        QTest::keyClick(h.dialog->searchField()->lineEdit(), Qt::Key_Return);
        QTRY_VERIFY(h.answer.has_value());
        QCOMPARE(int(h.answer->kind), int(PotPickerResult::Kind::Pot));
        QCOMPARE(h.answer->pot->uuid(), "b");

        // A pot typed but not chosen: Return takes the first one listed.
        Harness typed({pot("a", "Pot rond"), pot("b", "Pot ovale"), pot("c", "Pot ovale émaillé")},
                      pot("a", "Pot rond"));
        // The search lists b and c and hides a, the current pot. Return then takes b, whereas a
        // click on the confirm button in selectionSurvivesTheSearch returns the hidden choice.
        typed.type(QStringLiteral("ovale"));
        QTest::keyClick(typed.dialog->searchField()->lineEdit(), Qt::Key_Return);
        QTRY_VERIFY(typed.answer.has_value());
        QCOMPARE(typed.answer->pot->uuid(), "b");

        // With nothing chosen, Enter leaves the dialog open.
        Harness none({pot("a", "Pot rond")}, std::nullopt);
        // Key_Enter is the keypad key, distinct from the Key_Return used above, so both are
        // exercised.
        QTest::keyClick(none.dialog->searchField()->lineEdit(), Qt::Key_Enter);
        QVERIFY(!none.answer.has_value());
        QVERIFY(none.dialog->isVisible());
    }

    // The arrows choose among the pots listed, from the search field that
    // keeps the keyboard; Return confirms. Tab goes round the dialog.
    void keyboardOnly()
    {
        Harness h({pot("a", "Pot rond"), pot("b", "Pot ovale"), pot("c", "Pot carré")}, std::nullopt);
        QLineEdit *field = h.dialog->searchField()->lineEdit();
        QTRY_COMPARE(QApplication::focusWidget(), field);
        QTest::keyClick(field, Qt::Key_Down);
        QVERIFY(h.confirmEnabled());
        QTest::keyClick(field, Qt::Key_Down);
        QTest::keyClick(field, Qt::Key_Down);
        // The first three presses choose a, b and c. This fourth one must stay on c, so that Up
        // gives b; if the choice wrapped round to a, Up would not end on b.
        QTest::keyClick(field, Qt::Key_Down);
        QTest::keyClick(field, Qt::Key_Up);
        QCOMPARE(h.dialog->selection()->uuid(), "b");

        QStringList walked;
        for (int i = 0; i < 4; ++i) {
            // Each Tab goes to whichever widget has the focus at that moment. Four presses cross
            // the three buttons and come back to the field, so the rows are not Tab stops. Qt
            // skips disabled widgets, so the confirm button is reached only because a pot was
            // chosen beforehand.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            walked << QApplication::focusWidget()->objectName();
        }
        QCOMPARE(walked, QStringList({"potPickerNewPot", "potPickerSkip", "potPickerConfirm", "searchBarEdit"}));
        QCOMPARE(QApplication::focusWidget(), field);
        QTest::keyClick(field, Qt::Key_Return);
        QTRY_VERIFY(h.answer.has_value());
        QCOMPARE(h.answer->pot->uuid(), "b");
    }
};

} // namespace ormelune

// Supplies main() with a QApplication and runs the private slots, each one once per row of its
// _data function where there is one. The .moc include is needed because the Q_OBJECT class is
// defined in a .cpp file.
QTEST_MAIN(ormelune::TestPotPickerDialog)
#include "test_pot_picker_dialog.moc"
