/*
 * Drives the keyboard through a shown, active window and checks which control answers. Each test
 * builds its own Shell, a Navigator holding one page, and most then open a WorkDialog with that
 * page as its context, so the Shell has to come first. Keys go mainly to whichever widget holds
 * the focus, and the outcome is read from plain counters raised by the buttons' clicked signals.
 * Dialogs are followed through QPointer, so a test can wait until a closed one has been destroyed
 * and then look at where the focus went.
 */
#include "widgets/navigator.h"
#include "widgets/overlay_dialog.h"
#include "widgets/screen_page.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

namespace ormelune {

namespace {

// A page as the tree page is: a field, an action that acts at once
// ("Dissocier"), an app-bar action and a shortcut of its own.
struct Shell
{
    Navigator nav;
    // Declared before the controls below: members are initialised in declaration order, and their
    // initialisers call page->body().
    ScreenPage *page = new ScreenPage(QStringLiteral("Bonsaï"));
    QLineEdit *note = new QLineEdit(page->body());
    QPushButton *unlink = new QPushButton(QStringLiteral("Dissocier"), page->body());
    QToolButton *barAction = new QToolButton(page);
    QPushButton *addButton = new QPushButton(QStringLiteral("Ajouter"), page->body());
    // Raised by lambdas that capture this, so a Shell must stay where it was built; a copy would
    // leave the counting with the first object.
    int unlinked = 0, barPressed = 0, shortcutUsed = 0, added = 0;

    Shell()
    {
        note->setObjectName(QStringLiteral("note"));
        unlink->setObjectName(QStringLiteral("unlink"));
        barAction->setObjectName(QStringLiteral("barAction"));
        barAction->setText(QStringLiteral("⋮"));
        page->addAppBarAction(barAction);
        auto *layout = new QVBoxLayout(page->body());
        layout->addWidget(note);
        layout->addWidget(unlink);
        layout->addWidget(addButton);
        QObject::connect(unlink, &QPushButton::clicked, unlink, [this] { ++unlinked; });
        QObject::connect(barAction, &QToolButton::clicked, barAction, [this] { ++barPressed; });
        QObject::connect(addButton, &QPushButton::clicked, addButton, [this] { ++added; });
        // Parented to the page with Qt's default window context, so it can fire whichever control
        // of that window has the focus. That makes its counter a measure of whether a dialog holds
        // page shortcuts back.
        auto *shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_D), page);
        QObject::connect(shortcut, &QShortcut::activated, page, [this] { ++shortcutUsed; });
        nav.push(page);
        nav.resize(900, 640);
        nav.show();
        // Focus only settles in an active window, so nothing after this would mean much without
        // it. A QVERIFY here would merely leave the constructor and let the test run on, hence
        // qFatal.
        if (!QTest::qWaitForWindowActive(&nav))
            qFatal("window not active");
    }

    bool onPage(const QWidget *w) const { return w && page->isAncestorOf(w); }
};

// A work dialog: a type chooser that opens a picker over it, a comment, a
// check box, "Annuler" and "Enregistrer"; the fields sit in a scrolling
// column, as in the program's entry dialogs.
struct WorkDialog
{
    // Becomes null when the dialog is destroyed, which is how a test tells a closed dialog that is
    // gone from one merely hidden.
    QPointer<OverlayDialog> dialog;
    QPushButton *chooser = nullptr;
    QLineEdit *comment = nullptr;
    QCheckBox *option = nullptr;
    QPushButton *cancel = nullptr;
    QPushButton *save = nullptr;
    QScrollArea *scroll = nullptr;
    int saved = 0, cancelled = 0, pickerOpened = 0;
    QPointer<OverlayDialog> picker;

    explicit WorkDialog(QWidget *context)
    {
        dialog = new OverlayDialog(context);
        dialog->setObjectName(QStringLiteral("workDialog"));
        // Made in another order than they read: the buttons first.
        cancel = new QPushButton(QStringLiteral("Annuler"), dialog->panel());
        cancel->setObjectName(QStringLiteral("cancel"));
        save = new QPushButton(QStringLiteral("Enregistrer"), dialog->panel());
        save->setObjectName(QStringLiteral("save"));
        scroll = new QScrollArea(dialog->panel());
        scroll->setObjectName(QStringLiteral("scroll"));
        scroll->setWidgetResizable(true);
        auto *content = new QWidget;
        // Made before the chooser although it is laid out below it. Qt's default tab order follows
        // creation, which here would give cancel, save, comment, chooser, option; the reading
        // order is chooser, comment, option, cancel, save, so the two can be told apart.
        comment = new QLineEdit(content);
        comment->setObjectName(QStringLiteral("comment"));
        chooser = new QPushButton(QStringLiteral("Type"), content);
        chooser->setObjectName(QStringLiteral("chooser"));
        option = new QCheckBox(QStringLiteral("Rappel"), content);
        option->setObjectName(QStringLiteral("option"));
        auto *column = new QVBoxLayout(content);
        column->addWidget(chooser);
        column->addWidget(comment);
        column->addWidget(option);
        // The scroll area takes ownership of content, which had no parent until now. The layout is
        // already set at this point, as QScrollArea requires for the widget to show.
        scroll->setWidget(content);
        auto *buttons = new QHBoxLayout;
        buttons->addWidget(cancel);
        buttons->addWidget(save);
        auto *layout = new QVBoxLayout(dialog->panel());
        layout->addWidget(scroll, 1);
        layout->addLayout(buttons);
        dialog->setSaveAction(save);
        // These slots only count and leave the dialog open, so one test can press several keys in
        // a row and add up the results.
        QObject::connect(save, &QPushButton::clicked, dialog, [this] { ++saved; });
        QObject::connect(cancel, &QPushButton::clicked, dialog, [this] { ++cancelled; });
        QObject::connect(chooser, &QPushButton::clicked, dialog, [this] { openPicker(); });
        dialog->open();
    }

    // Each call builds a new picker over the dialog and points the QPointer at it; any entry
    // closes it through accept().
    void openPicker()
    {
        ++pickerOpened;
        picker = new OverlayDialog(dialog);
        picker->setObjectName(QStringLiteral("picker"));
        auto *layout = new QVBoxLayout(picker->panel());
        for (const char *name : {"Taille", "Rempotage"}) {
            auto *entry = new QPushButton(QString::fromUtf8(name), picker->panel());
            QObject::connect(entry, &QPushButton::clicked, picker, &QDialog::accept);
            layout->addWidget(entry);
        }
        picker->open();
    }

    // False for null and for the dialog itself, since a widget is not its own ancestor: the focus
    // has to be on a control within it. The dialog must still exist.
    bool inside(const QWidget *w) const { return w && dialog->isAncestorOf(w); }
};

QWidget *focused()
{
    return QApplication::focusWidget();
}

} // namespace

class TestDialogKeyboard : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A picker opened from a dialog gives the keyboard back to the dialog,
    // never to the page behind it, whose actions stay still meanwhile.
    void nothingBehindADialogActs()
    {
        Shell s;
        // Records where the page's focus starts; the end of the test expects it back on this same
        // field.
        QTRY_COMPARE(focused(), s.note);
        WorkDialog w(s.page);
        QVERIFY(w.inside(focused()));

        // Closes the picker once by dismissing it and once with Return from inside it; both ways
        // must hand the focus back to the chooser.
        for (const int close : {Qt::Key_Escape, Qt::Key_Return}) {
            w.chooser->setFocus(Qt::TabFocusReason);
            QTest::keyClick(focused(), Qt::Key_Space);
            QTRY_VERIFY(w.picker && w.picker->isVisible());
            QVERIFY(w.picker->isAncestorOf(focused()));
            QTest::keyClick(focused(), Qt::Key(close));
            // Waits for the picker to be destroyed, not just hidden, so the next round cannot
            // mistake the old one for a new one.
            QTRY_VERIFY(!w.picker);
            // Back where it was in the dialog, the dialog still open.
            QCOMPARE(focused(), w.chooser);
            QVERIFY(w.dialog->isVisible());
        }

        // Tab and Shift+Tab go round the dialog; keys pressed on each
        // control never reach the page.
        for (const int key : {Qt::Key_Tab, Qt::Key_Backtab}) {
            // Eight steps are more than the five controls, so both directions wrap. From the
            // chooser, Tab passes save and comes round to end on cancel, and Shift+Tab then wraps
            // back to the chooser.
            for (int i = 0; i < 8; ++i) {
                QTest::keyClick(focused(), Qt::Key(key));
                QVERIFY2(w.inside(focused()), qPrintable(focused() ? focused()->objectName() : QString("-")));
            }
        }
        QTest::keyClick(w.dialog, Qt::Key_D, Qt::ControlModifier);
        // Whatever hands the page the keyboard meanwhile, the dialog keeps it.
        s.unlink->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(w.inside(focused()));
        // QTest delivers these keys straight to the page's buttons, whatever holds the focus, so
        // the zero counts below cover more than focus being kept away.
        QTest::keyClick(s.unlink, Qt::Key_Space);
        QTest::keyClick(s.barAction, Qt::Key_Return);
        QCOMPARE(s.unlinked, 0);
        QCOMPARE(s.barPressed, 0);
        QCOMPARE(s.shortcutUsed, 0);

        // Once the dialog is gone the page answers again, from where it was.
        w.dialog->reject();
        QTRY_VERIFY(!w.dialog);
        // The note had the focus when the dialog opened; the setFocus on unlink made in between
        // must not replace it.
        QTRY_COMPARE(focused(), s.note);
        // Shows that the shortcut does work, so the zero above came from the dialog and not from a
        // dead shortcut.
        QTest::keyClick(s.page, Qt::Key_D, Qt::ControlModifier);
        QCOMPARE(s.shortcutUsed, 1);
    }

    void tabReadsTheDialogInOrder()
    {
        Shell s;
        WorkDialog w(s.page);
        // The first control as it reads, not the scrolling column around it.
        QTRY_COMPARE(focused(), w.comment);
        // Starts from the chooser, the top of the column, because the dialog opens with the focus
        // on the comment field. Five Tabs then visit the other four controls and return here; the
        // scroll area must not appear among the names.
        w.chooser->setFocus(Qt::TabFocusReason);
        QStringList walked;
        for (int i = 0; i < 5; ++i) {
            QTest::keyClick(focused(), Qt::Key_Tab);
            walked << focused()->objectName();
        }
        QCOMPARE(walked, QStringList({"comment", "option", "cancel", "save", "chooser"}));
        // One step back from the first control wraps to the last one.
        QTest::keyClick(focused(), Qt::Key_Backtab);
        QCOMPARE(focused(), w.save);
    }

    void returnPressesTheFocusedButtonOrTheMainAction_data()
    {
        // Names the control by its object name; the two counts are those expected after the first
        // Return alone.
        QTest::addColumn<QString>("on");
        QTest::addColumn<int>("saved");
        QTest::addColumn<int>("cancelled");
        QTest::newRow("a field: the main action") << "comment" << 1 << 0;
        QTest::newRow("a check box: the main action") << "option" << 1 << 0;
        QTest::newRow("Annuler: Annuler") << "cancel" << 0 << 1;
        QTest::newRow("Enregistrer") << "save" << 1 << 0;
    }
    void returnPressesTheFocusedButtonOrTheMainAction()
    {
        QFETCH(QString, on);
        QFETCH(int, saved);
        QFETCH(int, cancelled);
        Shell s;
        WorkDialog w(s.page);
        auto *target = w.dialog->findChild<QWidget *>(on);
        target->setFocus(Qt::TabFocusReason);
        QTest::keyClick(target, Qt::Key_Return);
        QCOMPARE(w.saved, saved);
        QCOMPARE(w.cancelled, cancelled);
        // The keypad's Enter goes to whatever has the focus now and must press exactly one button
        // again. On the cancel row, for instance, the counts go from 0 and 1 to a total of 2.
        QTest::keyClick(focused(), Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(w.saved + w.cancelled, 2);
    }

    void ctrlSSaves()
    {
        Shell s;
        WorkDialog w(s.page);
        // Handing the button to setSaveAction is enough for its tooltip to show the shortcut, in
        // the platform's own notation.
        QVERIFY(w.save->toolTip().contains(QKeySequence(QKeySequence::Save).toString(QKeySequence::NativeText)));
        QTRY_COMPARE(focused(), w.comment);
        QTest::keyClick(focused(), Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(w.saved, 1);
        // Also from a drop-down list, which would take the key as a letter to search.
        auto *repeat = new QComboBox(w.comment->parentWidget());
        repeat->addItems({QStringLiteral("Aucune"), QStringLiteral("Chaque semaine")});
        w.comment->parentWidget()->layout()->addWidget(repeat);
        // Shown at once, as a widget that is not yet visible would not receive the focus from the
        // next line right away.
        repeat->show();
        repeat->setFocus(Qt::TabFocusReason);
        QTest::keyClick(focused(), Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(w.saved, 2);
        // The list keeps its first entry, so the key saved without also changing the selection.
        QCOMPARE(repeat->currentIndex(), 0);
        // A disabled save button must not be pressed through its shortcut: the count stays at 2.
        w.save->setEnabled(false);
        QTest::keyClick(focused(), Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(w.saved, 2);
    }

    // On a page too, Return presses the button that holds the keyboard.
    void returnPressesPageButtons()
    {
        Shell s;
        // The casts give both buttons one common pointer type, without which the braced list could
        // not be deduced.
        for (QAbstractButton *button :
             {static_cast<QAbstractButton *>(s.unlink), static_cast<QAbstractButton *>(s.barAction)}) {
            button->setFocus(Qt::TabFocusReason);
            QTest::keyClick(button, Qt::Key_Return);
        }
        QCOMPARE(s.unlinked, 1);
        QCOMPARE(s.barPressed, 1);
    }

    void pageKeysUseThePageControls()
    {
        Shell s;
        auto *search = new QLineEdit(s.page->body());
        s.page->body()->layout()->addWidget(search);
        auto *save = new QToolButton(s.page);
        save->setToolTip(QStringLiteral("Enregistrer"));
        int savedCount = 0;
        QObject::connect(save, &QToolButton::clicked, save, [&savedCount] { ++savedCount; });
        s.page->addAppBarAction(save);
        // Save and New click the button they are given, while Find moves the focus to its field.
        s.page->setKeyAction(ScreenPage::KeyAction::Save, save);
        s.page->setKeyAction(ScreenPage::KeyAction::Find, search);
        s.page->setKeyAction(ScreenPage::KeyAction::New, s.addButton);
        // The shortcut is appended to an existing tooltip; the add button has none, so its text
        // "Ajouter" serves as the base.
        QCOMPARE(save->toolTip(), QStringLiteral("Enregistrer (Ctrl+S)"));
        QCOMPARE(s.addButton->toolTip(), QStringLiteral("Ajouter (Ctrl+N)"));
        // The field and the button were added to a page already on screen, so they may become
        // visible only once events have run.
        QTRY_VERIFY(search->isVisible() && save->isVisible());
        QTRY_COMPARE(focused(), s.note);

        QTest::keyClick(focused(), Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(focused(), search);
        QTest::keyClick(focused(), Qt::Key_S, Qt::ControlModifier);
        QTest::keyClick(focused(), Qt::Key_N, Qt::ControlModifier);
        QCOMPARE(savedCount, 1);
        QCOMPARE(s.added, 1);

        // Not from under a dialog.
        WorkDialog w(s.page);
        QTRY_VERIFY(w.inside(focused()));
        // Sent from inside the dialog: the page's add count must stay at 1 and its search field
        // must not take the focus.
        QTest::keyClick(focused(), Qt::Key_N, Qt::ControlModifier);
        QTest::keyClick(focused(), Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(s.added, 1);
        QVERIFY(w.inside(focused()));
    }
};

} // namespace ormelune

// Supplies main() with a QApplication, which widgets need. The .moc include after it carries the
// meta-object code for a Q_OBJECT class declared in a source file.
QTEST_MAIN(ormelune::TestDialogKeyboard)
#include "test_dialog_keyboard.moc"
