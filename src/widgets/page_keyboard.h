#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>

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
// - Tab and Shift+Tab walk the page in reading order;
// - Return or Enter presses the button holding the keyboard, on the page
//   and in its dialogs; Ctrl+S, Ctrl+F and Ctrl+N use the page's save
//   button, search field and "add" button (ScreenPage::setKeyAction);
// - Escape (when no control of the page uses it), Alt+Left and the mouse's
//   back button leave the page as its arrow does: they ask for it with the
//   page's backRequested signal, the arrow's own way, so a check made before
//   a page is left applies to each of them.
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

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ScreenPage *pageOf(const QWidget *widget) const;
    // Gives the keyboard to `preferred` when it can take it, else where
    // typing belongs on the page shown.
    void focusShownPage(QWidget *preferred);
    // Ctrl+S, Ctrl+F and Ctrl+N on the page: true when the page has the
    // control the key names and it was used.
    static bool useKeyAction(ScreenPage *page, const QKeyEvent *key);

    Navigator *m_navigator;
    QHash<const QObject *, QPointer<QWidget>> m_leftFocus;   // per page of the stack, when covered
    QPointer<QWidget> m_lastFocus;                           // in the page shown
};

} // namespace ormelune
