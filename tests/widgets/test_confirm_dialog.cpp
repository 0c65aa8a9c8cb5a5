/*
 * Asks questions over a small window, answers them with real clicks and keys, and checks what the
 * callback hears: one answer, or nothing when the page that asked is gone. Asking returns before
 * the answer exists, so the tests gather answers in local variables and let the event loop run
 * until the question has left the screen. The dialogs are found by object name among the window's
 * children. Answers can also be queued ahead, a state that outlives a test and is therefore
 * emptied before each one.
 */
#include "support/screenshots.h"
#include "support/test_env.h"
#include "widgets/app_theme.h"
#include "widgets/close_question_guard.h"
#include "widgets/confirm_dialog.h"
#include "widgets/navigator.h"
#include "widgets/overlay_dialog.h"
#include "widgets/screen_page.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QtTest>

namespace ormelune {

namespace {

// The question shown over `window`, if any.
OverlayDialog *shownQuestion(const QWidget *window)
{
    // Visibility decides, not existence: a dialog already answered may still be a child of the
    // window until it is deleted.
    for (auto *dialog : window->findChildren<OverlayDialog *>(QStringLiteral("confirmDialog")))
        if (dialog->isVisible())
            return dialog;
    return nullptr;
}

// Counts instead of stopping at the first, so that two stacked questions cannot pass for one.
int shownQuestions(const QWidget *window)
{
    int shown = 0;
    for (auto *dialog : window->findChildren<OverlayDialog *>(QStringLiteral("confirmDialog")))
        shown += dialog->isVisible() ? 1 : 0;
    return shown;
}

// Shared by the tests. questionOverThePage() copies it and changes the tone alone, so the button
// texts are the same in its rows.
const ConfirmDialog::Question kDeletePot{"Supprimer ce pot ?", "Le pot « Rond » sera supprimé.", "Supprimer", "Annuler",
                                         ConfirmDialog::Tone::Destructive};

// A window with one page, shown.
struct Window
{
    Navigator nav;
    ScreenPage *page = new ScreenPage("Pots");

    explicit Window(int width = 900)
    {
        // The page is in place before the window shows, so there is a current page to ask from as
        // soon as the window is exposed.
        nav.push(page);
        nav.resize(width, 700);
        nav.show();
    }
};

} // namespace

// Each test declares its TestEnv before its window, so the window is destroyed first, while the
// environment still stands.
class TestConfirmDialog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { AppTheme::apply(*qApp); }
    // Qt Test calls this before every test and every data row. An answer left queued would be
    // taken by the next question, which would then open no dialog.
    void init() { ConfirmDialog::clearQueuedAnswers(); }

    // The question stands in the dialog's body over the dimmed page, never
    // only in a window title; the "yes" button has the colour of what it
    // does, and only a deliberate click on it says yes. Asking returns at
    // once: the answer comes later, once.
    void questionOverThePage_data()
    {
        QTest::addColumn<int>("tone");
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("answer"); // yes, no, enter, escape, outside
        QTest::addColumn<bool>("expected");
        // The destructive tone goes through all five ways to answer, and just the click on yes
        // gives true. The two other tones need one row each, to check the role of their button.
        const int destructive = int(ConfirmDialog::Tone::Destructive);
        QTest::newRow("destructive, yes clicked") << destructive << "destructive"
                                                  << "yes" << true;
        QTest::newRow("destructive, Enter keeps") << destructive << "destructive"
                                                  << "enter" << false;
        QTest::newRow("destructive, Escape") << destructive << "destructive"
                                             << "escape" << false;
        QTest::newRow("destructive, no clicked") << destructive << "destructive"
                                                 << "no" << false;
        QTest::newRow("destructive, click beside") << destructive << "destructive"
                                                   << "outside" << false;
        QTest::newRow("caution, yes clicked") << int(ConfirmDialog::Tone::Caution) << "caution"
                                              << "yes" << true;
        QTest::newRow("confirm, yes clicked") << int(ConfirmDialog::Tone::Confirm) << "confirm"
                                              << "yes" << true;
    }

    void questionOverThePage()
    {
        QFETCH(int, tone);
        QFETCH(QString, role);
        QFETCH(QString, answer);
        QFETCH(bool, expected);
        TestEnv env;
        Window w;
        QVERIFY(QTest::qWaitForWindowExposed(&w.nav));

        // A list and not a single flag, so that a second answer would be seen.
        QList<bool> answers;
        ConfirmDialog::Question question = kDeletePot;
        question.tone = ConfirmDialog::Tone(tone);
        QVERIFY(ConfirmDialog::open(w.page, question, [&answers](bool yes) { answers << yes; }));
        OverlayDialog *dialog = shownQuestion(&w.nav);
        QVERIFY(dialog);
        // Nothing has been heard yet: the callback is not run from inside open().
        QVERIFY(answers.isEmpty());
        QCOMPARE(dialog->findChild<QLabel *>("confirmDialogTitle")->text(), "Supprimer ce pot ?");
        QCOMPARE(dialog->findChild<QLabel *>("confirmDialogText")->text(), "Le pot « Rond » sera supprimé.");
        auto *yes = dialog->findChild<QPushButton *>("confirmDialogYes");
        auto *no = dialog->findChild<QPushButton *>("confirmDialogNo");
        QCOMPARE(yes->text(), "Supprimer");
        QCOMPARE(no->text(), "Annuler");
        QCOMPARE(yes->property("role").toString(), role);
        // With "no" as the default button and holding the focus, Enter answers no.
        QVERIFY(no->isDefault() && !yes->isDefault());
        // The dialog is a child widget laid over the navigator. Its geometry is in its parent's
        // coordinates, so it can be compared with the navigator's own rectangle.
        QVERIFY(!dialog->isWindow());
        QCOMPARE(dialog->geometry(), w.nav.rect());
        QCOMPARE(ConfirmDialog::lastTitle(), "Supprimer ce pot ?");
        // The Enter and Escape rows send their key to the focused widget, so the focus must have
        // reached the "no" button first.
        QTRY_COMPARE(QApplication::focusWidget(), no);

        // In the last case the click lands at 5,5 of the overlay. The overlay covers the whole
        // window, so its corner is the dimmed page beside the question.
        if (answer == "yes")
            QTest::mouseClick(yes, Qt::LeftButton);
        else if (answer == "no")
            QTest::mouseClick(no, Qt::LeftButton);
        else if (answer == "enter")
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        else if (answer == "escape")
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        else
            QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(5, 5));
        QTRY_COMPARE(answers, QList<bool>{expected});
        QTRY_COMPARE(shownQuestions(&w.nav), 0);
        // Lets events still waiting run, so that a late second answer would be counted.
        QCoreApplication::processEvents();
        QCOMPARE(answers.size(), 1);
    }

    // While a question is open, a second request (a second click on the
    // same button, a shortcut) opens nothing more, and the one answer acts
    // once.
    void secondRequestIsNotStacked()
    {
        TestEnv env;
        Window w;
        QVERIFY(QTest::qWaitForWindowExposed(&w.nav));
        int first = 0, second = 0;
        // confirm() takes a callback without an argument, which runs on yes alone; open() passes
        // either answer on.
        QVERIFY(ConfirmDialog::confirm(w.page, kDeletePot, [&first] { ++first; }));
        // The refused request returns false and its callback is dropped: the click on yes below
        // must leave `second` at 0.
        QVERIFY(!ConfirmDialog::confirm(w.page, kDeletePot, [&second] { ++second; }));
        QCOMPARE(shownQuestions(&w.nav), 1);
        QTest::mouseClick(shownQuestion(&w.nav)->findChild<QPushButton *>("confirmDialogYes"), Qt::LeftButton);
        QTRY_COMPARE(first, 1);
        QCOMPARE(second, 0);
        // The first question has to be gone before a new one can open.
        QTRY_COMPARE(shownQuestions(&w.nav), 0);
        // Once answered, the next request asks again.
        QVERIFY(ConfirmDialog::confirm(w.page, kDeletePot, [&second] { ++second; }));
        // This question is left unanswered; as a child of the window it goes with it at the end of
        // the test.
        QCOMPARE(shownQuestions(&w.nav), 1);
    }

    // The page that asked goes while the question is up (popped, or its
    // window closed): the question goes too, and nothing hears an answer.
    void pageGoneMeansNothingRuns_data()
    {
        QTest::addColumn<bool>("wholeWindow");
        QTest::newRow("page popped") << false;
        QTest::newRow("window deleted") << true;
    }
    void pageGoneMeansNothingRuns()
    {
        QFETCH(bool, wholeWindow);
        TestEnv env;
        // On the heap, because one of the rows deletes the window in the middle of the test.
        auto *nav = new Navigator;
        auto *page = new ScreenPage("Pots");
        // A page underneath, so that popping the asking page leaves one to come back to.
        nav->push(new ScreenPage("Accueil"));
        nav->push(page);
        nav->resize(600, 500);
        nav->show();
        QVERIFY(QTest::qWaitForWindowExposed(nav));
        // Becomes null when the window is deleted, so the delete at the end frees the window in
        // the "page popped" row and does nothing in the other.
        const QPointer<Navigator> window(nav);
        int heard = 0;
        QVERIFY(ConfirmDialog::open(page, kDeletePot, [&heard](bool) { ++heard; }));
        QPointer<OverlayDialog> dialog = shownQuestion(nav);
        QVERIFY(dialog);
        if (wholeWindow) {
            delete nav;
        } else {
            nav->pop(false);
            // processEvents() does not carry out deleteLater() requests made at this level, so
            // they are delivered by hand.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            // Either end is accepted: the dialog destroyed, which empties the QPointer, or merely
            // hidden.
            QTRY_VERIFY(!dialog || !dialog->isVisible());
        }
        QCoreApplication::processEvents();
        QCOMPARE(heard, 0);
        delete window.data();
    }

    // A window kept open by work under way: closing it asks first and
    // returns at once; "Attendre" keeps it, "Fermer" closes it, once.
    void closingAWindowAtWorkAsksFirst()
    {
        TestEnv env;
        Window w;
        QVERIFY(QTest::qWaitForWindowExposed(&w.nav));
        // The guard is a child of the window it watches, so it needs no delete; its text becomes
        // the text of the question.
        new CloseQuestionGuard(&w.nav, "Une importation est en cours.");
        // close() returns false when the close event is refused, which is how the window stays
        // while the question waits.
        QVERIFY(!w.nav.close());
        QVERIFY(w.nav.isVisible());
        OverlayDialog *question = shownQuestion(&w.nav);
        QVERIFY(question);
        QCOMPARE(question->findChild<QLabel *>("confirmDialogText")->text(), "Une importation est en cours.");
        QVERIFY(!w.nav.close()); // asked again while the question is up
        QCOMPARE(shownQuestions(&w.nav), 1);
        QTest::mouseClick(question->findChild<QPushButton *>("confirmDialogNo"), Qt::LeftButton);
        QTRY_COMPARE(shownQuestions(&w.nav), 0);
        QVERIFY(w.nav.isVisible());

        // "Attendre" did not use the guard up: the next close asks again, and this time yes closes
        // the window without another click.
        QVERIFY(!w.nav.close());
        QTest::mouseClick(shownQuestion(&w.nav)->findChild<QPushButton *>("confirmDialogYes"), Qt::LeftButton);
        QTRY_VERIFY(!w.nav.isVisible());
    }

    // A queued answer is given at once, without a dialog (the tests' seam).
    void queuedAnswerComesAtOnce()
    {
        TestEnv env;
        Window w;
        QList<bool> answers;
        ConfirmDialog::queueAnswer(true);
        ConfirmDialog::queueAnswer(false);
        ConfirmDialog::open(w.page, kDeletePot, [&answers](bool yes) { answers << yes; });
        ConfirmDialog::open(w.page, kDeletePot, [&answers](bool yes) { answers << yes; });
        // Compared with no event loop run in between, so both answers came inside open(), in the
        // order they were queued.
        QCOMPARE(answers, (QList<bool>{true, false}));
        QCOMPARE(shownQuestions(&w.nav), 0);
    }

    void screenshots()
    {
        if (!screenshotsWanted())
            QSKIP("ORMELUNE_SCREENSHOTS not set");
        TestEnv env;
        // Three pictures for each width: the leave question, then the destructive and the caution
        // tone.
        for (int width : {1280, 600}) {
            Window w(width);
            QVERIFY(QTest::qWaitForWindowExposed(&w.nav));
            ConfirmDialog::open(w.page,
                                {"Abandonner les modifications ?",
                                 "Les modifications de cette page n’ont pas été enregistrées.", "Abandonner",
                                 "Continuer l’édition", ConfirmDialog::Tone::Destructive},
                                {});
            QVERIFY(shownQuestion(&w.nav));
            saveScreenshot(&w.nav, QStringLiteral("confirm_leave_%1").arg(width));
            // Closed before the next question, since a second one does not open over the first.
            shownQuestion(&w.nav)->reject();
            QTRY_COMPARE(shownQuestions(&w.nav), 0);
            for (auto tone : {ConfirmDialog::Tone::Destructive, ConfirmDialog::Tone::Caution}) {
                const QString name = QStringLiteral("confirm_%1_%2")
                                         .arg(tone == ConfirmDialog::Tone::Caution ? "caution" : "destructive")
                                         .arg(width);
                ConfirmDialog::open(
                    w.page,
                    {"Vider le journal ?",
                     "⚠️ À faire seulement après avoir synchronisé tous vos ordinateurs dans les deux sens.",
                     tone == ConfirmDialog::Tone::Caution ? "Vider quand même" : "Supprimer", "Annuler", tone},
                    {});
                QVERIFY(shownQuestion(&w.nav));
                saveScreenshot(&w.nav, name);
                shownQuestion(&w.nav)->reject();
                QTRY_COMPARE(shownQuestions(&w.nav), 0);
            }
        }
    }
};

} // namespace ormelune

// The macro makes a QApplication, which widgets need, and runs the private slots; the .moc include
// below is required because the Q_OBJECT class is declared in a source file.
QTEST_MAIN(ormelune::TestConfirmDialog)
#include "test_confirm_dialog.moc"
