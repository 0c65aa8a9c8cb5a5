/*
 * Joins the notices' close buttons to the current page's Tab order. An application-wide event
 * filter looks at each key press, and when Tab or Shift+Tab would run off an end of the page's
 * chain, or is pressed on a close button, it picks the next control and moves the focus itself. In
 * other cases it returns false and the key goes its usual way. The buttons and the chain are
 * looked up again for each such key, so notices may come and go freely.
 */
#include "screens/shell/notice_tab_order.h"

#include "widgets/navigator.h"
#include "widgets/notice_banner.h"
#include "widgets/overlay_dialog.h"
#include "widgets/page_keyboard.h"
#include "widgets/screen_page.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>

namespace ormelune {

namespace {

// A control that uses Tab itself keeps it.
bool takesTab(const QWidget *w)
{
    // Tab types a character in an editable text unless tabChangesFocus is set; a read-only text
    // has no use for it and lets it go.
    if (const auto *text = qobject_cast<const QTextEdit *>(w))
        return !text->tabChangesFocus() && !text->isReadOnly();
    if (const auto *plain = qobject_cast<const QPlainTextEdit *>(w))
        return !plain->tabChangesFocus() && !plain->isReadOnly();
    if (const auto *view = qobject_cast<const QAbstractItemView *>(w))
        return view->tabKeyNavigation();
    return false;
}

// Where `from` stands in `chain`: itself, else the control it is part of.
qsizetype placeIn(const QList<QWidget *> &chain, const QWidget *from)
{
    // The cast only suits the list's element type; the widget is not changed.
    const qsizetype at = chain.indexOf(const_cast<QWidget *>(from));
    if (at >= 0)
        return at;
    // The focus may sit on an inner child of a listed control. If several listed widgets contain
    // it, the first in the chain counts.
    for (qsizetype i = 0; i < chain.size(); ++i)
        if (chain[i]->isAncestorOf(from))
            return i;
    return -1;
}

} // namespace

NoticeTabOrder::NoticeTabOrder(QWidget *window, Navigator *navigator)
    : QObject(window), m_window(window), m_navigator(navigator)
{
    // Installed after the pages' own keyboard filter, so asked before it.
    qApp->installEventFilter(this);
}

// The buttons come in the order findChildren gives, not sorted by position. Hidden or disabled
// ones are left out, since they could not take the focus.
QList<QWidget *> NoticeTabOrder::closeButtons() const
{
    QList<QWidget *> buttons;
    if (!m_window)
        return buttons;
    for (NoticeBanner *banner : m_window->findChildren<NoticeBanner *>())
        if (banner->isVisible())
            if (auto *close = banner->findChild<QPushButton *>(QStringLiteral("noticeBannerClose")))
                if (close->isVisible() && close->isEnabled())
                    buttons.append(close);
    return buttons;
}

bool NoticeTabOrder::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType() || !m_window || !m_navigator)
        return false;
    auto *widget = static_cast<QWidget *>(watched);
    // A key press that a widget ignores is sent on to its parents and passes here again each time;
    // only the focus widget's own press counts, or one Tab could be handled twice. An open overlay
    // keeps its own Tab order.
    if (widget != QApplication::focusWidget() || widget->window() != m_window || OverlayDialog::topIn(m_window))
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    const bool tab = key->key() == Qt::Key_Tab && mods == Qt::NoModifier;
    // Shift+Tab usually arrives as Key_Backtab, but can also come as Key_Tab with Shift. Ctrl+Tab
    // matches neither test.
    const bool backtab = key->key() == Qt::Key_Backtab || (key->key() == Qt::Key_Tab && mods == Qt::ShiftModifier);
    if (!tab && !backtab)
        return false;
    const QList<QWidget *> closes = closeButtons();
    if (closes.isEmpty())
        return false;
    ScreenPage *page = m_navigator->currentPage();
    const QList<QWidget *> chain = page ? PageKeyboard::tabChain(page) : QList<QWidget *>();

    QWidget *next = nullptr;
    // With notices A, B and page controls p, q: Tab goes from A to B and from B to p, Shift+Tab
    // from B to A and from A to q. With an empty chain the walk turns round among the notices.
    if (const qsizetype at = closes.indexOf(widget); at >= 0) {
        if (tab)
            next = at + 1 < closes.size() ? closes[at + 1] : (chain.isEmpty() ? closes.first() : chain.first());
        else
            next = at > 0 ? closes[at - 1] : (chain.isEmpty() ? closes.last() : chain.last());
    } else if (page && (page == widget || page->isAncestorOf(widget)) && !takesTab(widget)) {
        // Only the two ends are taken over. In a chain of three, Tab at place 2 goes to the first
        // notice and Shift+Tab at place 0 to the last; place 1, or -1 for a widget outside the
        // chain, is left to the usual handling.
        const qsizetype at = placeIn(chain, widget);
        if (tab && at >= 0 && at == chain.size() - 1)
            next = closes.first();
        else if (backtab && at == 0)
            next = closes.last();
    }
    if (!next)
        return false;
    // The reason tells the control that the keyboard brought the focus. Returning true then stops
    // the key, which would otherwise move the focus a second time.
    next->setFocus(tab ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

} // namespace ormelune
