#include "widgets/page_keyboard.h"

#include "widgets/button_keys.h"
#include "widgets/control_identity.h"
#include "widgets/navigator.h"
#include "widgets/overlay_dialog.h"
#include "widgets/refresh_key.h"
#include "widgets/screen_page.h"
#include "widgets/tab_chain.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>
#include <algorithm>

namespace ormelune {

namespace {

// A table walked cell by cell keeps Tab. A multi-line field does not: Tab
// and Shift+Tab leave it as they leave a line.
bool takesTab(const QWidget *w)
{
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
        // (Only while something holds the keyboard: the navigator may be
        // going away when nothing does.)
        if (now) {
            ScreenPage *page = m_navigator->currentPage();
            // A control hidden or disabled while it held the keyboard (its
            // list drawn again, its button off during a job) hands it to
            // whatever Qt finds next, often the app bar's arrow: the keyboard
            // goes back to the same control as soon as it is there again.
            const bool vanished = old && page && page->isAncestorOf(old) && (!old->isVisible() || !old->isEnabled());
            // The window given the keyboard back (a file dialog closed) puts
            // it where the window last had it; a control turned off
            // meanwhile (its job running) had handed it to the arrow without
            // a word, since the window was not listening then.
            const bool backOnArrow = !old && page && now->objectName() == QLatin1String("appBarBack")
                && page->isAncestorOf(now) && m_lastFocus != now && !m_lastIdentity.isEmpty();
            if (backOnArrow) {
                QTimer::singleShot(0, this, [this] { regainLostControl(); });
            } else if (vanished) {
                QTimer::singleShot(0, this, [this] { regainLostControl(); });
            } else if (page && pageOf(now) == page && m_awaited.isEmpty()) {
                // (While a control is awaited, the keyboard only stands in
                // elsewhere: that stand-in, drawn anew in its turn, must not
                // take the awaited control's place.)
                noteFocus(now, page);
            }
        }
        // A dialog drawn in the window takes the focus away with it when it
        // closes: the page gets it back, so that its keys keep working.
        if (!now && old && old->window() == m_navigator->window())
            QTimer::singleShot(0, this, [this] {
                QWidget *focused = QApplication::focusWidget();
                if ((!focused || !focused->isVisible()) && m_navigator->isVisible()
                    && m_navigator->window()->isActiveWindow()) {
                    // A dialog still open keeps the keyboard.
                    if (OverlayDialog *dialog = OverlayDialog::topIn(m_navigator->window()))
                        dialog->takeFocus();
                    else
                        focusShownPage(m_lastFocus);
                }
            });
    });
    connect(navigator, &Navigator::pagePushed, this, [this] {
        forgetLostControl();
        focusShownPage(nullptr);
    });
}

QList<QWidget *> PageKeyboard::tabChain(const ScreenPage *page)
{
    return TabChain::controls(page);
}

QWidget *PageKeyboard::initialFocusWidget(const ScreenPage *page)
{
    return TabChain::initialFocus(page, page->body());
}

bool PageKeyboard::goBack(Navigator *navigator)
{
    ScreenPage *page = navigator ? navigator->currentPage() : nullptr;
    if (!page || !navigator->canPop() || !page->isBackVisible())
        return false;
    // A question open above the page answers first: the page under it must
    // not go away while it waits.
    if (QApplication::activeModalWidget() || OverlayDialog::topIn(navigator->window()))
        return false;
    if (InnerBack *inner = InnerBack::of(page); inner && inner->step())
        return true;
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
    if (page && page->isAncestorOf(focused)) {
        const bool noted = focused == m_lastFocus && !m_lastIdentity.isEmpty();
        m_leftFocus.insert(page,
                           {focused, noted ? m_lastIdentity : ControlIdentity::of(focused, page),
                            noted ? m_neighbours : QList<QStringList>()});
    }
}

void PageKeyboard::returnToPage()
{
    forgetLostControl();
    // Forget the pages that are gone.
    for (auto it = m_leftFocus.begin(); it != m_leftFocus.end();) {
        bool inStack = false;
        for (int i = 0; i < m_navigator->count() && !inStack; ++i)
            inStack = m_navigator->widget(i) == it.key();
        it = inStack ? std::next(it) : m_leftFocus.erase(it);
    }
    ScreenPage *shown = m_navigator->currentPage();
    if (!shown) {
        focusShownPage(nullptr);
        return;
    }
    // What the page's control was comes back with it: a page that drew
    // itself anew meanwhile gives the keyboard to the same control made
    // anew, or to its neighbour when it is gone.
    const LeftFocus left = m_leftFocus.take(shown);
    m_lastFocus = left.control;
    m_lastIdentity = left.identity;
    m_neighbours = left.neighbours;
    focusShownPage(left.control.data());
}

void PageKeyboard::forgetLostControl()
{
    m_lastIdentity.clear();
    m_awaited.clear();
    m_neighbours.clear();
    m_awaitedNeighbours.clear();
}

void PageKeyboard::noteFocus(QWidget *control, const ScreenPage *page)
{
    m_lastFocus = control;
    m_lastIdentity = ControlIdentity::of(control, page);
    m_neighbours.clear();
    const QList<QWidget *> chain = TabChain::controls(page);
    qsizetype at = chain.indexOf(control);
    for (qsizetype i = 0; i < chain.size() && at < 0; ++i)
        if (chain[i]->isAncestorOf(control))
            at = i;
    if (at < 0)
        return;
    // A few on each side, the following ones first: an action may take away
    // the whole row around the control. Never the arrow: a Space there would
    // leave the page.
    constexpr qsizetype kReach = 8;
    const auto usable = [](const QWidget *w) { return w->objectName() != QLatin1String("appBarBack"); };
    for (qsizetype i = at + 1; i < chain.size() && i <= at + kReach; ++i)
        if (usable(chain[i]))
            m_neighbours.append(ControlIdentity::of(chain[i], page));
    for (qsizetype i = at - 1; i >= 0 && i >= at - kReach; --i)
        if (usable(chain[i]))
            m_neighbours.append(ControlIdentity::of(chain[i], page));
}

void PageKeyboard::takeAwaited()
{
    m_takeQueued = false;
    ScreenPage *page = m_navigator->currentPage();
    if (!page || OverlayDialog::topIn(m_navigator->window()) || (m_awaited.isEmpty() && m_awaitedNeighbours.isEmpty()))
        return;
    QWidget *target = ControlIdentity::find(page, m_awaited);
    for (qsizetype i = 0; !target && i < m_awaitedNeighbours.size(); ++i)
        target = ControlIdentity::find(page, m_awaitedNeighbours[i]);
    if (!target)
        return;
    m_awaited.clear();
    m_awaitedNeighbours.clear();
    target->setFocus(Qt::OtherFocusReason);
}

void PageKeyboard::regainLostControl()
{
    ScreenPage *page = m_navigator->currentPage();
    if (!page || m_lastIdentity.isEmpty() || OverlayDialog::topIn(m_navigator->window()))
        return;
    if (QWidget *again = ControlIdentity::find(page, m_lastIdentity)) {
        m_awaited.clear();
        m_awaitedNeighbours.clear();
        again->setFocus(Qt::OtherFocusReason);
        return;
    }
    // Taken away by the action (a row deleted, the page drawn anew without
    // it), rather than only turned off for a moment: the keyboard goes on
    // to its neighbour in reading order.
    // A nearer one still to come (the page is still reading) takes it over
    // once shown, until the grower presses a key.
    const bool offForAMoment = m_lastFocus && m_lastFocus->isVisible() && !m_lastFocus->isEnabled();
    if (!offForAMoment)
        for (qsizetype i = 0; i < m_neighbours.size(); ++i)
            if (QWidget *next = ControlIdentity::find(page, m_neighbours[i])) {
                m_awaited = m_lastIdentity;
                m_awaitedNeighbours = m_neighbours.mid(0, i);
                next->setFocus(Qt::OtherFocusReason);
                return;
            }
    // Not there yet (the page is still reading): awaited until shown, and
    // meanwhile never on the arrow, where a Space would leave the page.
    m_awaited = m_lastIdentity;
    m_awaitedNeighbours = offForAMoment ? QList<QStringList>() : m_neighbours;
    QWidget *focused = QApplication::focusWidget();
    if (!focused || focused == page || !page->body()->isAncestorOf(focused))
        if (QWidget *target = initialFocusWidget(page))
            target->setFocus(Qt::OtherFocusReason);
}

void PageKeyboard::focusShownPage(QWidget *preferred)
{
    ScreenPage *page = m_navigator->currentPage();
    if (!page || OverlayDialog::topIn(m_navigator->window()))
        return;
    if (preferred && page->isAncestorOf(preferred) && preferred->isVisibleTo(page) && preferred->isEnabled()) {
        preferred->setFocus(Qt::OtherFocusReason);
        return;
    }
    // The control that had the keyboard was made anew (a dialog's action
    // reloaded the page) or taken away: the new one, else its neighbour,
    // takes it back.
    if ((!preferred || preferred == m_lastFocus) && !m_lastIdentity.isEmpty()) {
        regainLostControl();
        if (page->isAncestorOf(QApplication::focusWidget()))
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

void PageKeyboard::watchShownControls()
{
    // A page that had no control when shown (its content still loading)
    // holds the keyboard itself: once its controls appear, the keyboard goes
    // where typing belongs, so that the first Tab does not start at the
    // app bar's arrow.
    ScreenPage *page = m_navigator->currentPage();
    if (m_focusQueued || !page || QApplication::focusWidget() != page)
        return;
    m_focusQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_focusQueued = false;
        ScreenPage *shown = m_navigator->currentPage();
        if (!shown || QApplication::focusWidget() != shown || OverlayDialog::topIn(m_navigator->window()))
            return;
        if (QWidget *target = initialFocusWidget(shown))
            target->setFocus(Qt::OtherFocusReason);
    });
}

bool PageKeyboard::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::Show || type == QEvent::EnabledChange) {
        watchShownControls();
        if (!m_awaited.isEmpty() && watched->isWidgetType())
            if (ScreenPage *page = m_navigator->currentPage()) {
                auto *shown = static_cast<QWidget *>(watched);
                if (page->isAncestorOf(shown) && shown->isVisible() && shown->isEnabled()
                    && !OverlayDialog::topIn(m_navigator->window())
                    && ControlIdentity::matches(shown, page, m_awaited)) {
                    m_awaited.clear();
                    m_awaitedNeighbours.clear();
                    shown->setFocus(Qt::OtherFocusReason);
                } else if (!m_takeQueued && page->isAncestorOf(shown) && shown->isVisible()
                           && std::any_of(m_awaitedNeighbours.cbegin(), m_awaitedNeighbours.cend(),
                                          [shown, page](const QStringList &identity) {
                                              return ControlIdentity::matches(shown, page, identity);
                                          })) {
                    // A neighbour came first: the control itself may still
                    // follow in the same drawing, so the choice waits for it.
                    m_takeQueued = true;
                    QTimer::singleShot(0, this, [this] { takeAwaited(); });
                }
            }
        return false;
    }
    if (type != QEvent::KeyPress && type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease
        && type != QEvent::MouseButtonDblClick)
        return false;
    if (!watched->isWidgetType())
        return false;
    auto *widget = static_cast<QWidget *>(watched);
    ScreenPage *page = m_navigator->currentPage();
    // Only on the page shown, and only while no dialog is open over it: a
    // dialog answers for itself, and holds the page still meanwhile.
    if (!page || (page != widget && !page->isAncestorOf(widget)) || OverlayDialog::topIn(m_navigator->window()))
        return false;

    if (type != QEvent::KeyPress) {
        m_awaited.clear();
        m_awaitedNeighbours.clear();
        if (static_cast<QMouseEvent *>(event)->button() != Qt::BackButton)
            return false;
        if (type == QEvent::MouseButtonRelease)
            goBack(m_navigator);
        return true;
    }

    auto *key = static_cast<QKeyEvent *>(event);
    // The grower moves on: a control still awaited no longer takes the keyboard.
    m_awaited.clear();
    m_awaitedNeighbours.clear();
    // Return presses the button that holds the keyboard; held down, once.
    if (ButtonKeys::isReturn(key) && widget == QApplication::focusWidget()) {
        if (QAbstractButton *button = ButtonKeys::pressable(widget, false)) {
            if (!key->isAutoRepeat())
                ButtonKeys::press(button);
            return true;
        }
    }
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
    if (useKeyAction(page, key))
        return true;
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    const bool tab = key->key() == Qt::Key_Tab && mods == Qt::NoModifier;
    const bool backtab = key->key() == Qt::Key_Backtab || (key->key() == Qt::Key_Tab && mods == Qt::ShiftModifier);
    if ((tab || backtab) && widget == QApplication::focusWidget() && !takesTab(widget))
        return TabChain::walk(page, widget, tab);
    return false;
}

void PageKeyboard::showTabHolding(const ScreenPage *page, QWidget *target)
{
    // Innermost first, so that nested tabs all come to the front.
    for (QWidget *w = target; w && w != page; w = w->parentWidget()) {
        auto *stack = qobject_cast<QStackedWidget *>(w->parentWidget());
        auto *tabs = stack ? qobject_cast<QTabWidget *>(stack->parentWidget()) : nullptr;
        if (!tabs)
            continue;
        const int index = tabs->indexOf(w);
        if (index >= 0 && tabs->isTabEnabled(index))
            tabs->setCurrentIndex(index);
    }
}

bool PageKeyboard::useKeyAction(ScreenPage *page, const QKeyEvent *key)
{
    static const QList<QPair<ScreenPage::KeyAction, QKeySequence::StandardKey>> keys{
        {ScreenPage::KeyAction::Save, QKeySequence::Save},
        {ScreenPage::KeyAction::Find, QKeySequence::Find},
        {ScreenPage::KeyAction::New, QKeySequence::New},
    };
    // F5 and Ctrl+R, whatever the desktop's own bindings say.
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    if ((key->key() == Qt::Key_F5 && mods == Qt::NoModifier)
        || (key->key() == Qt::Key_R && mods == Qt::ControlModifier)) {
        QAbstractButton *refresh = RefreshKey::of(page);
        if (!refresh || !refresh->isVisible() || !refresh->isEnabled())
            return false;
        ButtonKeys::press(refresh);
        return true;
    }
    for (const auto &[action, sequence] : keys) {
        if (!key->matches(sequence))
            continue;
        QWidget *target = page->keyAction(action);
        if (target && !target->isVisible())
            showTabHolding(page, target);
        if (!target || !target->isVisible() || !target->isEnabled())
            return false;
        if (auto *button = qobject_cast<QAbstractButton *>(target)) {
            ButtonKeys::press(button);
        } else {
            target->setFocus(Qt::ShortcutFocusReason);
            if (auto *line = qobject_cast<QLineEdit *>(target))
                line->selectAll();
        }
        return true;
    }
    return false;
}

InnerBack::InnerBack(ScreenPage *page, std::function<bool()> step) : QObject(page), m_step(std::move(step))
{
    setObjectName(QStringLiteral("innerBack"));
}

InnerBack *InnerBack::of(const ScreenPage *page)
{
    return page ? page->findChild<InnerBack *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

} // namespace ormelune
