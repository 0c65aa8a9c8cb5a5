/*
 * Checks the guard that asks before a form with unsaved edits is left. Form puts a page with
 * several kinds of field above a list page in a Navigator and attaches a LeaveGuard once the
 * fields hold their starting values. Cases change fields, go back by arrow, key, mouse or
 * goBack(), and look at whether a question came, which page is current and what the pop callback
 * received. Some cases queue the answer beforehand, while others show the window and work the real
 * dialog.
 */
#include "widgets/confirm_dialog.h"
#include "widgets/leave_guard.h"
#include "widgets/navigator.h"
#include "widgets/screen_page.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

namespace ormelune {

namespace {

// A small form: a name, notes, a count, a choice, a switch, and a search
// box that is not part of what the form saves.
struct Form
{
    Navigator nav;
    ScreenPage *page = new ScreenPage("Formulaire");
    QLineEdit *name = new QLineEdit("Orme");
    QPlainTextEdit *notes = new QPlainTextEdit("Rempoté");
    QSpinBox *count = new QSpinBox;
    QComboBox *choice = new QComboBox;
    QCheckBox *option = new QCheckBox("Rappel");
    QLineEdit *search = new QLineEdit;
    LeaveGuard *guard = nullptr;
    // Empty until the page is popped, then the changed flag given to the Navigator's callback, so
    // "still open" and "left without changes" can be told apart.
    std::optional<bool> popped;

    Form()
    {
        name->setObjectName("name");
        notes->setObjectName("notes");
        count->setObjectName("count");
        choice->setObjectName("choice");
        choice->addItems({"Rond", "Ovale"});
        option->setObjectName("option");
        search->setObjectName("search");
        // This property takes the field out of the comparison; without it, typing a search would
        // count as an edit.
        search->setProperty("leaveGuardIgnored", true);
        auto *layout = new QVBoxLayout(page->body());
        // Adding a field to the layout makes it a child of the page's body, which then owns it.
        for (QWidget *w : std::initializer_list<QWidget *>{name, notes, count, choice, option, search})
            layout->addWidget(w);
        // A page underneath gives the form somewhere to go back to; after leaving, the count drops
        // from 2 to 1.
        nav.push(new ScreenPage("Liste"));
        nav.push(page, [this](bool changed) { popped = changed; });
        // Created after the fields are filled and laid out, so "Orme", "Rempoté" and the first
        // choice count as unedited.
        guard = new LeaveGuard(page);
        // Queued answers are shared by the whole process, so they are cleared here and again in
        // the destructor; one left unused must not answer a question in the next case.
        ConfirmDialog::clearQueuedAnswers();
    }
    ~Form() { ConfirmDialog::clearQueuedAnswers(); }
    void back() { QTest::mouseClick(page->findChild<QToolButton *>("appBarBack"), Qt::LeftButton); }
};

} // namespace

class TestLeaveGuard : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void changedFields_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<bool>("changed");
        QTest::newRow("nothing") << "" << false;
        QTest::newRow("name") << "name" << true;
        // The name goes from "Orme" to "Pin" and back. The result is false because current values
        // are compared with the remembered ones, and it does not matter that the field was
        // touched.
        QTest::newRow("name put back") << "name back" << false;
        QTest::newRow("notes") << "notes" << true;
        QTest::newRow("count") << "count" << true;
        QTest::newRow("choice") << "choice" << true;
        QTest::newRow("switch") << "option" << true;
        QTest::newRow("search box") << "search" << false;
        QTest::newRow("a field added") << "added" << true;
    }

    void changedFields()
    {
        QFETCH(QString, edit);
        QFETCH(bool, changed);
        Form f;
        if (edit == "name") {
            f.name->setText("Pin");
        } else if (edit == "name back") {
            f.name->setText("Pin");
            f.name->setText("Orme");
        } else if (edit == "notes") {
            f.notes->appendPlainText("Taillé");
        } else if (edit == "count") {
            f.count->setValue(3);
        } else if (edit == "choice") {
            f.choice->setCurrentIndex(1);
        } else if (edit == "option") {
            f.option->setChecked(true);
        } else if (edit == "search") {
            f.search->setText("pin");
        } else if (edit == "added") {
            // The guard has no remembered value for a field that joins the form later, so its
            // arrival alone is an edit.
            f.page->body()->layout()->addWidget(new QLineEdit("Ligne ajoutée"));
        }
        QCOMPARE(f.guard->hasUnsavedEdits(), changed);
    }

    // "Continuer l'édition" keeps the page with what was typed; "Abandonner"
    // leaves it; with nothing changed no question comes at all.
    void backAsksBeforeDroppingEdits()
    {
        Form f;
        int left = 0;
        // Counts departures: it stays at 0 when the question is answered no and reaches 1 when the
        // page is really left.
        f.guard->setOnLeave([&left] { ++left; });
        f.name->setText("Pin");
        ConfirmDialog::queueAnswer(false);
        f.back();
        QCOMPARE(ConfirmDialog::lastTitle(), "Abandonner les modifications ?");
        QCOMPARE(f.nav.currentPage(), f.page);
        QCOMPARE(f.name->text(), "Pin");
        QCOMPARE(left, 0);

        ConfirmDialog::queueAnswer(true);
        f.back();
        // Abandoning the edits pops the page with false, so the list below is not told of a change
        // that was dropped.
        QCOMPARE(f.popped, std::optional<bool>(false));
        QCOMPARE(left, 1);
        QCOMPARE(f.nav.count(), 1);

        Form untouched;
        // A page marked as changed, with its fields untouched, has nothing to lose: it leaves
        // without a question and passes true to the callback.
        untouched.page->markChanged();
        // Should a question come after all, this "no" would hold the page back and goBack() would
        // return false.
        ConfirmDialog::queueAnswer(false); // must stay unused
        QVERIFY(LeaveGuard::goBack(&untouched.nav));
        QCOMPARE(untouched.popped, std::optional<bool>(true));
        QVERIFY(ConfirmDialog::lastTitle().isEmpty());
    }

    // Escape, Alt+Left and the mouse's back button ask like the arrow; asked
    // again while the question is open, they neither stack a second
    // question nor take the page away from under it.
    void keyboardAndMouseBackAsk_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Escape") << "escape";
        QTest::newRow("Alt+Left") << "alt-left";
        QTest::newRow("mouse back button") << "mouse";
    }
    void keyboardAndMouseBackAsk()
    {
        QFETCH(QString, how);
        Form f;
        f.nav.resize(600, 500);
        f.nav.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.nav));
        f.name->setFocus();
        f.name->setText("Pin");
        // The events go to the name field and not to the page, since that is where the keyboard
        // and pointer are while someone types.
        const auto press = [&] {
            if (how == "escape")
                QTest::keyClick(f.name, Qt::Key_Escape);
            else if (how == "alt-left")
                QTest::keyClick(f.name, Qt::Key_Left, Qt::AltModifier);
            else
                QTest::mouseClick(f.name, Qt::BackButton);
        };
        // Only visible dialogs count, as a closed one can remain a child of the window until it is
        // deleted.
        const auto dialogs = [&] {
            int shown = 0;
            for (QDialog *d : f.nav.window()->findChildren<QDialog *>())
                shown += d->isVisible() ? 1 : 0;
            return shown;
        };
        const auto button = [&](const char *name) -> QPushButton * {
            for (QDialog *d : f.nav.window()->findChildren<QDialog *>())
                if (d->isVisible())
                    return d->findChild<QPushButton *>(name);
            return nullptr;
        };
        press();
        QCOMPARE(dialogs(), 1);
        // Asked again while the question is open.
        QTest::keyClick(f.page, Qt::Key_Left, Qt::AltModifier);
        QTest::mouseClick(f.page, Qt::BackButton);
        // False means that the page was not left; the open question is neither answered nor
        // doubled by this call.
        QVERIFY(!LeaveGuard::goBack(&f.nav));
        QCOMPARE(dialogs(), 1);
        QCOMPARE(f.nav.currentPage(), f.page);
        QTest::mouseClick(button("confirmDialogNo"), Qt::LeftButton);
        // Closing may take a few turns of the event loop, so the count is retried.
        QTRY_COMPARE(dialogs(), 0);
        QCOMPARE(f.nav.currentPage(), f.page);
        QCOMPARE(f.name->text(), "Pin");

        // Once "Continuer l'édition" was chosen, the next request asks again;
        // "Abandonner" then takes the page away, once.
        press();
        QCOMPARE(dialogs(), 1);
        QTest::mouseClick(button("confirmDialogYes"), Qt::LeftButton);
        QTRY_COMPARE(f.nav.count(), 1);
        QCOMPARE(f.popped, std::optional<bool>(false));
    }

    // Alt+Left pressed again on the question itself goes back as Escape
    // does: the question closes as "no", the keyboard never lands on
    // "Abandonner" and the form stays as typed.
    void secondAltLeftClosesTheQuestion()
    {
        Form f;
        f.nav.resize(600, 500);
        f.nav.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.nav));
        f.name->setFocus();
        f.name->setText("Pin");
        QTest::keyClick(f.name, Qt::Key_Left, Qt::AltModifier);
        QDialog *question = nullptr;
        for (QDialog *d : f.nav.window()->findChildren<QDialog *>())
            if (d->isVisible())
                question = d;
        QVERIFY(question);
        // The focus moves into the dialog some time after it is shown; the next key must go to the
        // question and not to the form.
        QTRY_VERIFY(question->isAncestorOf(QApplication::focusWidget()));
        // The keyboard starts on the harmless choice, so a hasty Return would keep the edits.
        QCOMPARE(QApplication::focusWidget()->objectName(), QString("confirmDialogNo"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left, Qt::AltModifier);
        // No focus at all is accepted, because the dialog may already be closing at this moment.
        QVERIFY(QApplication::focusWidget() == nullptr
                || QApplication::focusWidget()->objectName() != QString("confirmDialogYes"));
        QTRY_VERIFY(!question || !question->isVisible());
        QCOMPARE(f.nav.currentPage(), f.page);
        QCOMPARE(f.name->text(), QString("Pin"));
        // The focus returns to the field being typed in, so editing goes on without a click.
        QTRY_COMPARE(QApplication::focusWidget(), f.name);
    }

    // Extra edits the fields do not show count; a replacement rule decides alone.
    void extraAndReplacedRules()
    {
        Form f;
        bool picture = false;
        // The rule is asked again on every check, so flipping picture is enough to change the
        // answer while all the fields stay the same.
        f.guard->setExtraEdits([&picture] { return picture; });
        QVERIFY(!f.guard->hasUnsavedEdits());
        picture = true;
        QVERIFY(f.guard->hasUnsavedEdits());
        // With a replacement in force, neither the new name nor picture, still true, makes the
        // form count as edited.
        f.guard->setEdits([] { return false; });
        f.name->setText("Pin");
        QVERIFY(!f.guard->hasUnsavedEdits());
        // Empty functions take both rules away and the fields decide again. The name now reads
        // "Pin", so rememberFields() must accept it as the new starting value; compared with
        // "Orme" it would count as an edit.
        f.guard->setEdits({});
        f.guard->setExtraEdits({});
        f.guard->rememberFields();
        QVERIFY(!f.guard->hasUnsavedEdits());
    }
};

} // namespace ormelune

QTEST_MAIN(ormelune::TestLeaveGuard)
#include "test_leave_guard.moc"
