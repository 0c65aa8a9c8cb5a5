/*
 * Keeps a stack of pages that shows the last one pushed, and a parallel list of callbacks that
 * push() and pop() grow and shrink together. Opening a page by route asks the shared factory for
 * it, then goes through the same push(). The keyboard's place is noted before a page is covered
 * and given back when it shows again, before the popped page's callback runs.
 */
#include "widgets/navigator.h"

#include "utils/log.h"
#include "widgets/leave_guard.h"
#include "widgets/page_keyboard.h"
#include "widgets/screen_page.h"
#include "widgets/scroll_settle.h"

namespace ormelune {

namespace {

QPointer<Navigator> &appNavigator()
{
    static QPointer<Navigator> navigator;
    return navigator;
}

Navigator::RouteFactory &routeFactory()
{
    static Navigator::RouteFactory factory;
    return factory;
}

} // namespace

Navigator::Navigator(QWidget *parent) : QStackedWidget(parent)
{
    setObjectName(QStringLiteral("navigator"));
    new PageKeyboard(this);
    ScrollSettle::install();
}

Navigator::~Navigator()
{
    // Only the registered navigator clears the pointer, so destroying another one leaves
    // instance() as it was.
    if (appNavigator() == this)
        appNavigator() = nullptr;
}

Navigator *Navigator::instance()
{
    return appNavigator();
}
void Navigator::setInstance(Navigator *navigator)
{
    appNavigator() = navigator;
}

Navigator *Navigator::of(QWidget *widget)
{
    for (QWidget *w = widget; w; w = w->parentWidget())
        if (auto *nav = qobject_cast<Navigator *>(w))
            return nav;
    return instance();
}

void Navigator::setRouteFactory(RouteFactory factory)
{
    routeFactory() = std::move(factory);
}

void Navigator::push(ScreenPage *page, ResultCallback onPop)
{
    Q_ASSERT(page);
    page->setBackVisible(count() > 0);
    // A request from a page that is covered or already popped is ignored, so it cannot close
    // whichever page is shown instead.
    connect(page, &ScreenPage::backRequested, this, [this, page] {
        if (currentWidget() == page)
            LeaveGuard::goBack(this);
    });
    // Must come before setCurrentWidget(): leavePage() notes the focus only while it is still
    // inside the page being covered.
    if (auto *keys = findChild<PageKeyboard *>(QString(), Qt::FindDirectChildrenOnly))
        keys->leavePage(currentPage());
    m_callbacks.append(std::move(onPop));
    addWidget(page);
    setCurrentWidget(page);
    Q_EMIT pagePushed(page);
}

void Navigator::pushAndReload(QWidget *from, ScreenPage *page, std::function<void()> reload, Reload when)
{
    Navigator *nav = of(from);
    if (!nav) {
        delete page;
        return;
    }
    QPointer<QWidget> self(from);
    nav->push(page, [self, reload = std::move(reload), when](bool changed) {
        if (self && (when == Reload::Always || changed))
            reload();
    });
}

ScreenPage *Navigator::pushNamed(const QString &route, const QVariantMap &arguments, ResultCallback onPop)
{
    ScreenPage *page = tryPushNamed(route, arguments, std::move(onPop));
    // The grower sees nothing happen; a developer's build must not let it pass.
    Q_ASSERT_X(page, "Navigator::pushNamed",
               qPrintable(QStringLiteral("la route « %1 » n’a construit aucune page").arg(route)));
    return page;
}

ScreenPage *Navigator::tryPushNamed(const QString &route, const QVariantMap &arguments, ResultCallback onPop)
{
    if (!routeFactory()) {
        LOG_DEV(Warning,
                QStringLiteral(
                    "⚠️ [Navigator] Route « %1 » : aucune fabrique de pages installée, rien n’est ouvert")
                    .arg(route));
        return nullptr;
    }
    ScreenPage *page = routeFactory()(route, arguments);
    if (page)
        push(page, std::move(onPop));
    return page;
}

bool Navigator::pop(bool result)
{
    if (!canPop())
        return false;
    QWidget *top = widget(count() - 1);
    ResultCallback callback = m_callbacks.takeLast();
    removeWidget(top);
    // removeWidget() leaves the page a child of the navigator, so it is hidden by hand; its
    // deletion waits for the event loop because one of its own signals may have led here.
    top->hide();
    top->deleteLater();
    setCurrentIndex(count() - 1);
    if (auto *keys = findChild<PageKeyboard *>(QString(), Qt::FindDirectChildrenOnly))
        keys->returnToPage();
    // Called once the stack and the callback list agree again, so the callback may itself push
    // another page.
    if (callback)
        callback(result);
    Q_EMIT pagePopped(result);
    return true;
}

ScreenPage *Navigator::currentPage() const
{
    return qobject_cast<ScreenPage *>(currentWidget());
}

} // namespace ormelune
