/*
 * Answers from the system clock until a fixed instant is stored, then from that instant until it
 * is cleared. Date and date-time are both derived from nowMs, so a frozen instant governs all
 * three, and one mutex guards it.
 */
#include "platform/clock.h"

#include <QMutex>
#include <QMutexLocker>
#include <ctime>
#include <optional>

namespace ormelune {

namespace {

QMutex &clockMutex()
{
    // Built at first use, so a call made during static initialization finds it ready.
    static QMutex m;
    return m;
}

std::optional<qint64> &frozenMs()
{
    static std::optional<qint64> v;
    return v;
}

} // namespace

QDateTime Clock::now()
{
    return QDateTime::fromMSecsSinceEpoch(nowMs());
}

qint64 Clock::nowMs()
{
    QMutexLocker lock(&clockMutex());
    if (frozenMs())
        return *frozenMs();
    return QDateTime::currentMSecsSinceEpoch();
}

QDate Clock::today()
{
    return now().date();
}

void Clock::setNow(const QDateTime &fixed)
{
    QMutexLocker lock(&clockMutex());
    frozenMs() = fixed.toMSecsSinceEpoch();
}

void Clock::advanceMs(qint64 ms)
{
    QMutexLocker lock(&clockMutex());
    // A clock that is not frozen stays on system time.
    if (frozenMs())
        *frozenMs() += ms;
}

void Clock::reset()
{
    QMutexLocker lock(&clockMutex());
    frozenMs().reset();
}

void Clock::pinSystemTimeZone()
{
    if (qEnvironmentVariableIsSet("TZ"))
        return;
    qputenv("TZ", ":/etc/localtime");
    tzset();
}

} // namespace ormelune
