#pragma once

#include <QPointer>
#include <QStackedWidget>
#include <QVariantMap>
#include <functional>

namespace ormelune {

class ScreenPage;

// The page stack of the main window. A page is pushed over the current one
// and popped with a result (`true` = something changed: the page that
// pushed it reloads). Named routes are built by the one factory the shell
// registers for the whole program, so a screen opens a page of another
// family by its name (see routes.h) without knowing its class.
class Navigator : public QStackedWidget
{
    Q_OBJECT

public:
    using ResultCallback = std::function<void(bool changed)>;
    using RouteFactory = std::function<ScreenPage *(const QString &route, const QVariantMap &arguments)>;

    explicit Navigator(QWidget *parent = nullptr);
    ~Navigator() override;

    // The application's navigator, for code without a widget at hand; null
    // before the shell exists and after it is gone.
    static Navigator *instance();
    static void setInstance(Navigator *navigator);
    // The navigator showing `widget`, else instance().
    static Navigator *of(QWidget *widget);

    // The pages of the named routes, for every navigator of the program.
    static void setRouteFactory(RouteFactory factory);

    // Shows `page` above the current page (takes ownership). `onPop` runs
    // with the page's result once it is popped.
    void push(ScreenPage *page, ResultCallback onPop = {});
    // Pushes `page` over the page that shows `from` and, once it is popped,
    // calls `reload` if `from` is still there: after every visit (Always),
    // or only when the page reports a change (WhenChanged). Without a
    // navigator the page is dropped.
    enum class Reload
    {
        Always,
        WhenChanged
    };
    static void pushAndReload(QWidget *from, ScreenPage *page, std::function<void()> reload,
                              Reload when = Reload::WhenChanged);
    // Builds the page of a named route and pushes it. A route that builds
    // nothing (an unknown name, an argument missing or of another type) is a
    // fault of the calling code: the route factory logs why, nothing is
    // pushed, null is returned, and a debug build stops right there.
    ScreenPage *pushNamed(const QString &route, const QVariantMap &arguments = {}, ResultCallback onPop = {});
    // The same for a caller that may meet a route building nothing and deals
    // with it itself: logged too, but never stopped, so the result must be
    // looked at.
    [[nodiscard]] ScreenPage *tryPushNamed(const QString &route, const QVariantMap &arguments = {},
                                           ResultCallback onPop = {});
    // Removes the top page (never the first one) and hands `result` to the
    // callback given at its push. Returns false when there was nothing to pop.
    bool pop(bool result = false);

    bool canPop() const { return count() > 1; }
    ScreenPage *currentPage() const;

Q_SIGNALS:
    void pagePushed(ScreenPage *page);
    void pagePopped(bool result);

private:
    QList<ResultCallback> m_callbacks; // one per page, same order as the stack
};

} // namespace ormelune
