#pragma once

#include <QMainWindow>
#include <QVariantMap>

class QVBoxLayout;

namespace ormelune {

class HomeScreen;
class Navigator;
class NoticeBanner;
class ScreenPage;
struct NotificationRoute;

// The main window: title, theme, French locale, the navigator with the home
// page at its root and the named routes. Built once, at the end of start-up.
class BonsaiApp : public QMainWindow
{
    Q_OBJECT

public:
    explicit BonsaiApp(QWidget *parent = nullptr);
    ~BonsaiApp() override;

    Navigator *navigator() const { return m_navigator; }
    HomeScreen *homeScreen() const { return m_home; }

    // Pushes the page an opened reminder leads to.
    static void openNotificationRoute(const NotificationRoute &route);

    // Shows `text` whole above every page until the grower closes it (a
    // NoticeBanner): what they must act on, such as files a start could not
    // tidy.
    NoticeBanner *showNotice(const QString &text);

protected:
    // Keeps the window's size and place for the next start.
    void closeEvent(QCloseEvent *event) override;

private:
    void onApplicationStateChanged(Qt::ApplicationState state);
    // "<title of the page shown> — Ormelune".
    void updateWindowTitle();

    Navigator *m_navigator = nullptr;
    HomeScreen *m_home = nullptr;
    QVBoxLayout *m_notices = nullptr;
};

} // namespace ormelune
