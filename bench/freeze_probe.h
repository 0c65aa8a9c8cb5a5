#pragma once

#include "load_average.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QList>
#include <QStringList>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <string>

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

// Turns the event loop until `done` holds (at most 60 s).
inline bool settle(const std::function<bool()> &done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

// The longest gaps of named steps over several runs, each with the load
// average of its moment, printed by step with their median against the
// reference of a freeze a grower feels.
class FreezeSteps
{
public:
    // A run that did not end counts as 60 s.
    void note(const char *step, const FreezeProbe &probe)
    {
        m_gaps[step].append(probe.timedOut() ? 60000 : probe.longestMs());
        m_loads[step].append(loadAverage().section(QLatin1Char(' '), 0, 0));
    }

    // The steps' names take `width` columns.
    void print(int runs, qint64 goalMs, int width) const
    {
        std::printf("%d runs, longest interval without the event loop turning (goal %lld ms):\n", runs,
                    (long long)goalMs);
        for (const auto &[step, list] : m_gaps) {
            QList<qint64> sorted = list;
            std::sort(sorted.begin(), sorted.end());
            std::printf("  %-*s runs:", width, step.c_str());
            for (const qint64 gap : list)
                std::printf(" %lld", (long long)gap);
            const qint64 median = sorted.at(sorted.size() / 2);
            std::printf(" ms, median %lld ms, load", (long long)median);
            for (const QString &load : m_loads.at(step))
                std::printf(" %s", qPrintable(load));
            std::printf("%s\n", median > goalMs ? "   ** over 100 ms **" : "");
        }
    }

private:
    std::map<std::string, QList<qint64>> m_gaps;
    std::map<std::string, QStringList> m_loads;
};

} // namespace ormelune
