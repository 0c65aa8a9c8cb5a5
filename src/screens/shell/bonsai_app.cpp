#include "screens/shell/bonsai_app.h"

#include "screens/collection/home_screen.h"
#include "screens/shell/notice_tab_order.h"
#include "screens/shell/screen_routes.h"
#include "screens/shell/startup.h"
#include "services/care/notification_router.h"
#include "storage/settings_service.h"
#include "utils/errors.h"
#include "utils/french_locale.h"
#include "utils/log.h"
#include "widgets/accessible_names.h"
#include "widgets/app_theme.h"
#include "widgets/focus_ring.h"
#include "widgets/navigator.h"
#include "widgets/notice_banner.h"
#include "widgets/routes.h"
#include "widgets/screen_page.h"
#include "widgets/wheel_guard.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace ormelune {

BonsaiApp::BonsaiApp(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("bonsaiApp"));
    setWindowTitle(QStringLiteral("Ormelune"));
    FrenchLocale::makeDefault();
    AppTheme::loadQtTranslations(*qApp);
    AppTheme::apply(*qApp);
    FocusRing::install(*qApp);
    AccessibleNames::install(*qApp);
    WheelGuard::install(*qApp);
    setMinimumSize(360, 480);
    // The window comes back where the grower left it (restoreGeometry moves
    // it onto a screen that still exists).
    const QByteArray geometry = SettingsService::windowGeometry();
    if (geometry.isEmpty() || !restoreGeometry(geometry)) {
        // A first start opens at a comfortable size, never larger than the
        // screen's free area (a small laptop or a tablet in portrait).
        QSize size(1180, 760);
        if (const QScreen *screen = QGuiApplication::primaryScreen())
            size = size.boundedTo(screen->availableGeometry().size());
        resize(size.expandedTo(minimumSize()));
    }

    // Notices the grower must act on stand above every page.
    auto *central = new QWidget(this);
    auto *column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_notices = new QVBoxLayout;
    m_notices->setContentsMargins(0, 0, 0, 0);
    m_notices->setSpacing(0);
    column->addLayout(m_notices);
    m_navigator = new Navigator(central);
    ScreenRoutes::install();
    Navigator::setInstance(m_navigator);
    column->addWidget(m_navigator, 1);
    setCentralWidget(central);
    new NoticeTabOrder(this, m_navigator);

    connect(m_navigator, &QStackedWidget::currentChanged, this, &BonsaiApp::updateWindowTitle);
    connect(m_navigator, &Navigator::pagePushed, this, [this](ScreenPage *page) {
        connect(page, &QWidget::windowTitleChanged, this, &BonsaiApp::updateWindowTitle);
    });
    m_home = new HomeScreen;
    m_navigator->push(m_home);
    updateWindowTitle();

    connect(qApp, &QGuiApplication::applicationStateChanged, this, &BonsaiApp::onApplicationStateChanged);

    // Ctrl+Q closes the window as its close button does: a page with
    // changes asks first.
    auto *quit = new QAction(QStringLiteral("Quitter"), this);
    quit->setObjectName(QStringLiteral("quitAction"));
    // Named, not the platform's Quit: some platforms bind none.
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    quit->setShortcutContext(Qt::WindowShortcut);
    connect(quit, &QAction::triggered, this, &QWidget::close);
    addAction(quit);

    NotificationRouter::setNavigatorReadyCheck([] { return Navigator::instance() != nullptr; });
    NotificationRouter::setRouteOpener(&BonsaiApp::openNotificationRoute);
    // Once the first frame is up, a reminder opened at launch gets its page.
    QTimer::singleShot(0, this, [] { NotificationRouter::tryConsumePendingLaunchPayload(); });
}

BonsaiApp::~BonsaiApp() = default;

void BonsaiApp::openNotificationRoute(const NotificationRoute &route)
{
    Navigator *nav = Navigator::instance();
    if (!nav)
        return;
    switch (route.screen) {
    case NotificationRoute::Screen::GroupEntry:
        nav->pushNamed(Routes::groupEntry, {{Routes::argGroupUuid, route.argument}});
        break;
    case NotificationRoute::Screen::TravauxPlanifies: {
        QVariantMap arguments;
        if (!route.argument.isEmpty())
            arguments.insert(Routes::argBonsaiUuid, route.argument);
        nav->pushNamed(Routes::plannedWorks, arguments);
        break;
    }
    case NotificationRoute::Screen::Notifications:
        nav->pushNamed(Routes::reminders, {{Routes::argHighlightId, route.argument}});
        break;
    case NotificationRoute::Screen::None: break;
    }
}

NoticeBanner *BonsaiApp::showNotice(const QString &text)
{
    auto *banner = new NoticeBanner(text, centralWidget());
    m_notices->addWidget(banner);
    // At once, not at the next turn of the event loop as a layout would.
    banner->show();
    return banner;
}

void BonsaiApp::onApplicationStateChanged(Qt::ApplicationState state)
{
    // Going to the background changes nothing visible; only the storage
    // permission is asked again, which the desktop does not need.
    if (state == Qt::ApplicationSuspended)
        Startup::ensureStoragePermission();
}

void BonsaiApp::closeEvent(QCloseEvent *event)
{
    QMainWindow::closeEvent(event);
    if (!event->isAccepted())
        return;
    try {
        SettingsService::setWindowGeometry(saveGeometry());
    } catch (const std::exception &e) {
        LOG_CONSOLE(Warning, QStringLiteral("⚠️ Taille de la fenêtre non enregistrée : ") + errorText(e));
    }
}

void BonsaiApp::updateWindowTitle()
{
    const QString app = QStringLiteral("Ormelune");
    const ScreenPage *page = m_navigator ? m_navigator->currentPage() : nullptr;
    const QString title = page ? page->title().trimmed() : QString();
    setWindowTitle(title.isEmpty() || title == app ? app : title + QStringLiteral(" — ") + app);
}

} // namespace ormelune
