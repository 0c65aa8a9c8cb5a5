#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <functional>

class QAbstractScrollArea;

namespace ormelune {

// The pull that refreshes a list, for a mouse wheel: turned upward by three
// notches while the list is at its top, it runs `refresh`. A pull is one
// gesture: turns a second apart do not add up, and any other turn starts
// the count again.
//
// Usage: WheelPullRefresh::install(m_scroll, [this] { loadAll(); });
class WheelPullRefresh : public QObject
{
    Q_OBJECT

public:
    // Watches the area's viewport, which owns the watcher.
    static void install(QAbstractScrollArea *scroll, std::function<void()> refresh);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    WheelPullRefresh(QAbstractScrollArea *scroll, std::function<void()> refresh);

    static constexpr int kPullDelta = 360; // three notches of a wheel

    QAbstractScrollArea *m_scroll;
    std::function<void()> m_refresh;
    int m_pull = 0;            // wheel turned upward while at the top
    QElapsedTimer m_pullTimer; // since the pull began
};

} // namespace ormelune
