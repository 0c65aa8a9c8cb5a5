#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <functional>

namespace ormelune {

// The longest time the interface thread's event loop went without turning
// while some work ran: what a grower feels as a frozen window. A timer that
// fires every few milliseconds notes the gap since its last turn; a gap far
// beyond its period is time the loop spent inside one handler.
//
//   FreezeProbe probe;
//   const qint64 ms = probe.run([&] { start(); }, [&] { return done(); });
class FreezeProbe
{
public:
    // Starts `start` from inside the running event loop (as a click would),
    // then turns the loop until `finished` holds, at most `timeoutMs`.
    // Returns the longest gap in milliseconds; the time until `finished` is
    // in elapsedMs().
    qint64 run(const std::function<void()> &start, const std::function<bool()> &finished, int timeoutMs = 120000)
    {
        QEventLoop loop;
        QElapsedTimer clock;
        qint64 last = 0;
        m_longest = 0;
        QTimer tick;
        tick.setInterval(2);
        QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
            const qint64 now = clock.elapsed();
            m_longest = std::max(m_longest, now - last);
            last = now;
            if (finished())
                loop.quit();
            else if (now > timeoutMs)
                loop.exit(1);
        });
        QTimer::singleShot(0, &loop, [&] {
            clock.start();
            last = 0;
            tick.start();
            start();
        });
        const int rc = loop.exec();
        m_elapsed = clock.elapsed();
        // The paint that follows the last change belongs to the same work.
        QCoreApplication::processEvents();
        m_longest = std::max(m_longest, clock.elapsed() - last);
        m_timedOut = rc != 0;
        return m_longest;
    }

    qint64 longestMs() const { return m_longest; }
    qint64 elapsedMs() const { return m_elapsed; }
    bool timedOut() const { return m_timedOut; }

private:
    qint64 m_longest = 0;
    qint64 m_elapsed = 0;
    bool m_timedOut = false;
};

} // namespace ormelune
