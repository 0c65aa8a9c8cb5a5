#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>

class QKeyEvent;
class QWidget;

namespace ormelune {

class Navigator;
class ScreenPage;

// The keyboard and mouse ways around the pages of a navigator, made once for
// every page:
// - a page shown gets the keyboard where typing belongs (the control marked
//   with the "initialFocus" property, else its first text field, else its
//   first control; never the app bar's arrow, so that a space typed in a
//   name cannot press it); a page shown again gets it back where it was left;
// - after an action that draws the page again (a dialog's "Enregistrer", a
//   picture added, an import done), the keyboard goes back to the control
//   that started it, made anew, or when the action took that control away
//   (a row deleted), to the one after it in reading order (else the one
//   before it); never to the arrow;
// - Tab and Shift+Tab walk the page in reading order;
// - Return or Enter presses the button holding the keyboard, on the page
//   and in its dialogs; Ctrl+S, Ctrl+F and Ctrl+N use the page's save
//   button, search field and "add" button (ScreenPage::setKeyAction),
//   bringing forward the tab that holds it; F5 and Ctrl+R its "⟳"
//   (RefreshKey);
// - Escape (when no control of the page uses it), Alt+Left and the mouse's
//   back button leave the page as its arrow does: they ask for it with the
//   page's backRequested signal, the arrow's own way, so a check made before
//   a page is left applies to each of them; a page with a step back inside
//   itself (InnerBack) takes that step first.
// The navigator makes one for itself.
class PageKeyboard : public QObject
{
    Q_OBJECT

public:
    explicit PageKeyboard(Navigator *navigator);

    // The page's controls in reading order: rows from top to bottom, each
    // from left to right, the app bar first.
    static QList<QWidget *> tabChain(const ScreenPage *page);
    // Where the keyboard goes when `page` is shown; null when the page has
    // no control.
    static QWidget *initialFocusWidget(const ScreenPage *page);
    // Leaves the navigator's current page as its arrow does; false when
    // there is nowhere to go back (first page, arrow hidden during a job).
    static bool goBack(Navigator *navigator);

    // Called by the navigator just before it shows a page over `page`: the
    // control holding the keyboard then gets it back when `page` returns.
    void leavePage(const ScreenPage *page);
    // Called by the navigator as soon as the page under the one it popped
    // is shown again, before the popped page's caller goes on: a question
    // that caller opens, or a page it shows next, then starts from (and
    // gives back) the control the page had, not from wherever Qt put the
    // keyboard when the top page went away.
    void returnToPage();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ScreenPage *pageOf(const QWidget *widget) const;
    // Gives the keyboard to `preferred` when it can take it, else where
    // typing belongs on the page shown.
    void focusShownPage(QWidget *preferred);
    // Gives the keyboard back to the control last holding it on the page,
    // made anew or shown again; until it is there, keeps it off the arrow.
    void regainLostControl();
    void forgetLostControl();
    // Remembers the control holding the keyboard on the page shown, and its
    // neighbours in reading order.
    void noteFocus(QWidget *control, const ScreenPage *page);
    // The awaited control, else one of its neighbours, once one is shown.
    void takeAwaited();
    // Called as a widget is shown: see the definition.
    void watchShownControls();
    // Ctrl+S, Ctrl+F, Ctrl+N, F5 and Ctrl+R on the page: true when the page has the
    // control the key names and it was used.
    static bool useKeyAction(ScreenPage *page, const QKeyEvent *key);
    // Brings forward the tabs of the page that hide `target` (a search on a
    // tab not shown), so that its key reaches it.
    static void showTabHolding(const ScreenPage *page, QWidget *target);

    Navigator *m_navigator;
    // Per page of the stack, when covered: the control holding the keyboard,
    // what it is and its neighbours, for when the page comes back drawn anew.
    struct LeftFocus
    {
        QPointer<QWidget> control;
        QStringList identity;
        QList<QStringList> neighbours;
    };
    QHash<const QObject *, LeftFocus> m_leftFocus;
    QPointer<QWidget> m_lastFocus; // in the page shown
    bool m_focusQueued = false;
    QStringList m_lastIdentity; // of the control last holding the keyboard on the page shown
    QStringList m_awaited;      // a control to give the keyboard back to once shown
    // The controls after and before the one last holding the keyboard, in
    // reading order: where it goes when that one is gone.
    QList<QStringList> m_neighbours;
    QList<QStringList> m_awaitedNeighbours;
    bool m_takeQueued = false;
};

// A step back inside a page (a month opened from its year), taken by
// Escape, Alt+Left and the mouse's back button before they leave the page.
// `step` returns true when it went back inside, false to leave the page.
//
// Usage: new InnerBack(this, [this] { return m_monthView && showYearAgain(); });
class InnerBack : public QObject
{
    Q_OBJECT

public:
    InnerBack(ScreenPage *page, std::function<bool()> step);
    bool step() const { return m_step && m_step(); }
    static InnerBack *of(const ScreenPage *page);

private:
    std::function<bool()> m_step;
};

} // namespace ormelune
