#include "widgets/page_keyboard.h"

#include "widgets/navigator.h"
#include "widgets/screen_page.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTextEdit>
#include <QTimer>
#include <algorithm>

namespace {

// A control that takes typed text: where the keyboard belongs on arrival.
bool isTextEntry(const QWidget *w)
{
    if (const auto *line = qobject_cast<const QLineEdit *>(w))
        return !line->isReadOnly();
    if (const auto *spin = qobject_cast<const QAbstractSpinBox *>(w))
        return !spin->isReadOnly();
    if (const auto *text = qobject_cast<const QTextEdit *>(w))
        return !text->isReadOnly();
    if (const auto *plain = qobject_cast<const QPlainTextEdit *>(w))
        return !plain->isReadOnly();
    if (const auto *combo = qobject_cast<const QComboBox *>(w))
        return combo->isEditable();
    return false;
}

// A spin box or a combo box: one stop, whatever its inner parts.
bool isCompound(const QWidget *w)
{
    return qobject_cast<const QAbstractSpinBox *>(w) || qobject_cast<const QComboBox *>(w);
}

// A control Tab stops on. A widget handing its focus to another (a labelled
// field to its text) is represented by that one; the inner parts of a
// compound control stop with their owner.
bool isTabStop(const QWidget *w, const QWidget *page)
{
    if (!(w->focusPolicy() & Qt::TabFocus) || !w->isEnabled() || !w->isVisibleTo(page))
        return false;
    if (w->focusProxy() && !isCompound(w))
        return false;
    for (const QWidget *p = w->parentWidget(); p && p != page; p = p->parentWidget())
        if (p->isWindow() || isCompound(p))
            return false;
    return true;
}

// A control that uses Tab itself (a text with tabs, a table walked cell by
// cell) keeps it.
bool takesTab(const QWidget *w)
{
    if (const auto *text = qobject_cast<const QTextEdit *>(w))
        return !text->tabChangesFocus() && !text->isReadOnly();
    if (const auto *plain = qobject_cast<const QPlainTextEdit *>(w))
        return !plain->tabChangesFocus() && !plain->isReadOnly();
    if (const auto *view = qobject_cast<const QAbstractItemView *>(w))
        return view->tabKeyNavigation();
    return false;
}

bool isAltLeft(const QKeyEvent *key)
{
    return key->key() == Qt::Key_Left && (key->modifiers() & ~Qt::KeypadModifier) == Qt::AltModifier;
}

} // namespace

PageKeyboard::PageKeyboard(Navigator *navigator) : QObject(navigator), m_navigator(navigator)
{
    setObjectName(QStringLiteral("pageKeyboard"));
    // Seen before the control under the pointer or with the focus, which
    // may take every button or arrow (a grid, a picture, a slider).
    qApp->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *now) {
        if (now && pageOf(now) == m_navigator->currentPage())
            m_lastFocus = now;
        // A dialog drawn in the window takes the focus away with it when it
        // closes: the page gets it back, so that its keys keep working.
        if (!now && old && old->window() == m_navigator->window())
            QTimer::singleShot(0, this, [this] {
                QWidget *focused = QApplication::focusWidget();
                if ((!focused || !focused->isVisible()) && m_navigator->isVisible()
                    && m_navigator->window()->isActiveWindow())
                    focusShownPage(m_lastFocus);
            });
    });
    connect(navigator, &Navigator::pagePushed, this, [this] { focusShownPage(nullptr); });
    connect(navigator, &Navigator::pagePopped, this, [this] {
        // Forget the pages that are gone.
        for (auto it = m_leftFocus.begin(); it != m_leftFocus.end();) {
            bool inStack = false;
            for (int i = 0; i < m_navigator->count() && !inStack; ++i)
                inStack = m_navigator->widget(i) == it.key();
            it = inStack ? std::next(it) : m_leftFocus.erase(it);
        }
        ScreenPage *shown = m_navigator->currentPage();
        focusShownPage(shown ? m_leftFocus.take(shown).data() : nullptr);
    });
}

QList<QWidget *> PageKeyboard::tabChain(const ScreenPage *page)
{
    struct Stop
    {
        QWidget *widget;
        QRect rect;
    };
    QList<Stop> stops;
    for (QWidget *w = page->nextInFocusChain(); w && w != page; w = w->nextInFocusChain())
        if (page->isAncestorOf(w) && isTabStop(w, page))
            stops.append({w, QRect(w->mapTo(page, QPoint(0, 0)), w->size())});
    // A scrolling area around other stops (a form) is left out: Tab goes to
    // what it holds, and scrolls it into view.
    const QList<Stop> all = stops;
    stops.removeIf([&all](const Stop &stop) {
        return qobject_cast<const QAbstractScrollArea *>(stop.widget)
               && std::any_of(all.cbegin(), all.cend(), [&stop](const Stop &other) {
                      return other.widget != stop.widget && stop.widget->isAncestorOf(other.widget);
                  });
    });
    // Rows first: a control whose middle lies above the top of the row plus
    // the height of its lowest control reads on that row (a tall picture
    // beside a form takes the first field only); inside a row, left to
    // right. The focus chain's order settles what stays equal.
    std::stable_sort(stops.begin(), stops.end(), [](const Stop &a, const Stop &b) { return a.rect.top() < b.rect.top(); });
    QList<QWidget *> out;
    for (qsizetype i = 0; i < stops.size();) {
        const int rowTop = stops[i].rect.top();
        int rowHeight = stops[i].rect.height();
        qsizetype end = i + 1;
        while (end < stops.size() && stops[end].rect.center().y() < rowTop + rowHeight) {
            rowHeight = qMin(rowHeight, stops[end].rect.height());
            ++end;
        }
        std::stable_sort(stops.begin() + i, stops.begin() + end,
                         [](const Stop &a, const Stop &b) { return a.rect.left() < b.rect.left(); });
        for (qsizetype k = i; k < end; ++k)
            out.append(stops[k].widget);
        i = end;
    }
    return out;
}

QWidget *PageKeyboard::initialFocusWidget(const ScreenPage *page)
{
    const QList<QWidget *> chain = tabChain(page);
    for (QWidget *w : chain)
        if (w->property("initialFocus").toBool() && page->body()->isAncestorOf(w))
            return w;
    QWidget *firstControl = nullptr;
    for (QWidget *w : chain) {
        if (!page->body()->isAncestorOf(w))
            continue;
        if (isTextEntry(w))
            return w;
        if (!firstControl)
            firstControl = w;
    }
    return firstControl;
}

bool PageKeyboard::goBack(Navigator *navigator)
{
    ScreenPage *page = navigator ? navigator->currentPage() : nullptr;
    if (!page || !navigator->canPop() || !page->isBackVisible())
        return false;
    // A question open above the page answers first: the page under it must
    // not go away while it waits.
    if (QApplication::activeModalWidget())
        return false;
    Q_EMIT page->backRequested();
    return true;
}

ScreenPage *PageKeyboard::pageOf(const QWidget *widget) const
{
    for (const QWidget *w = widget; w; w = w->parentWidget())
        if (w->parentWidget() == m_navigator)
            return qobject_cast<ScreenPage *>(const_cast<QWidget *>(w));
    return nullptr;
}

void PageKeyboard::leavePage(const ScreenPage *page)
{
    QWidget *focused = QApplication::focusWidget();
    if (page && page->isAncestorOf(focused))
        m_leftFocus.insert(page, focused);
}

void PageKeyboard::focusShownPage(QWidget *preferred)
{
    ScreenPage *page = m_navigator->currentPage();
    if (!page)
        return;
    if (preferred && page->isAncestorOf(preferred) && preferred->isVisibleTo(page) && preferred->isEnabled()) {
        preferred->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (QWidget *target = initialFocusWidget(page)) {
        target->setFocus(Qt::OtherFocusReason);
        return;
    }
    // No control: the page takes the keys itself (Escape, Enter…).
    if (page->focusPolicy() == Qt::NoFocus)
        page->setFocusPolicy(Qt::ClickFocus);
    page->setFocus(Qt::OtherFocusReason);
}

bool PageKeyboard::walkTab(QWidget *from, bool forward)
{
    ScreenPage *page = m_navigator->currentPage();
    const QList<QWidget *> chain = tabChain(page);
    if (chain.isEmpty())
        return false;
    // The stop itself, else the compound control it is a part of.
    qsizetype at = chain.indexOf(from);
    for (qsizetype i = 0; i < chain.size() && at < 0; ++i)
        if (chain[i]->isAncestorOf(from))
            at = i;
    qsizetype target = forward ? 0 : chain.size() - 1;
    if (at >= 0)
        target = (at + (forward ? 1 : chain.size() - 1)) % chain.size();
    QWidget *next = chain[target];
    next->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    for (QWidget *w = next->parentWidget(); w && w != page; w = w->parentWidget())
        if (auto *area = qobject_cast<QScrollArea *>(w))
            area->ensureWidgetVisible(next);
    return true;
}

bool PageKeyboard::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease
        && type != QEvent::MouseButtonDblClick)
        return false;
    if (!watched->isWidgetType())
        return false;
    auto *widget = static_cast<QWidget *>(watched);
    ScreenPage *page = m_navigator->currentPage();
    // Only on the page shown: a dialog above it answers for itself.
    if (!page || (page != widget && !page->isAncestorOf(widget)))
        return false;

    if (type != QEvent::KeyPress) {
        if (static_cast<QMouseEvent *>(event)->button() != Qt::BackButton)
            return false;
        if (type == QEvent::MouseButtonRelease)
            goBack(m_navigator);
        return true;
    }

    auto *key = static_cast<QKeyEvent *>(event);
    if (isAltLeft(key)) {
        goBack(m_navigator);
        return true;
    }
    // Escape reaches the page only when no control of it used it (a field
    // closing its suggestions keeps it).
    if (widget == page && key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
        if (!goBack(m_navigator))
            return false;
        return true;
    }
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    const bool tab = key->key() == Qt::Key_Tab && mods == Qt::NoModifier;
    const bool backtab = key->key() == Qt::Key_Backtab || (key->key() == Qt::Key_Tab && mods == Qt::ShiftModifier);
    if ((tab || backtab) && widget == QApplication::focusWidget() && !takesTab(widget))
        return walkTab(widget, tab);
    return false;
}
