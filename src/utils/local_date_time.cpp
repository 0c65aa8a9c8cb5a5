#include "utils/local_date_time.h"

#include <QList>
#include <algorithm>
#include <optional>

namespace ormelune {

namespace {

constexpr qint64 kHourMs = 3'600'000;

// What the local clock shows at an instant, counted as if it were UTC.
qint64 wallMs(qint64 instant)
{
    return instant + qint64(QDateTime::fromMSecsSinceEpoch(instant, Qt::LocalTime).offsetFromUtc()) * 1000;
}

} // namespace

QDateTime localDateTime(const QDate &day, const QTime &time)
{
    if (!day.isValid() || !time.isValid())
        return {};
    const qint64 wanted = QDateTime(day, time, Qt::UTC).toMSecsSinceEpoch();

    // The offsets in force around the wanted time: a local time lies within
    // 14 hours of UTC, so probing 18 and 36 hours either side finds the
    // offsets before and after any change near it.
    QList<qint64> offsets;
    for (const qint64 probe : {-36, -18, 0, 18, 36}) {
        const qint64 offset = wallMs(wanted + probe * kHourMs) - (wanted + probe * kHourMs);
        if (!offsets.contains(offset))
            offsets.append(offset);
    }

    std::optional<qint64> first;
    for (const qint64 offset : std::as_const(offsets)) {
        const qint64 instant = wanted - offset;
        if (wallMs(instant) == wanted && (!first || instant < *first))
            first = instant;
    }
    if (first)
        return QDateTime::fromMSecsSinceEpoch(*first, Qt::LocalTime);

    // In the gap: the clock jumps over the wanted time somewhere between the
    // instant read with the larger offset (shows earlier) and the one read
    // with the smaller (shows later). The jump is the first instant whose
    // clock is past the wanted time.
    const auto [minOffset, maxOffset] = std::minmax_element(offsets.cbegin(), offsets.cend());
    qint64 low = wanted - *maxOffset;
    qint64 high = wanted - *minOffset;
    if (wallMs(low) >= wanted || wallMs(high) < wanted)
        return QDateTime::fromMSecsSinceEpoch(high, Qt::LocalTime);
    while (high - low > 1) {
        const qint64 mid = low + (high - low) / 2;
        if (wallMs(mid) >= wanted)
            high = mid;
        else
            low = mid;
    }
    return QDateTime::fromMSecsSinceEpoch(high, Qt::LocalTime);
}

qint64 LocalMoments::startOfDay(const QDate &day)
{
    auto it = m_starts.constFind(day);
    if (it == m_starts.constEnd())
        it = m_starts.insert(day, day.startOfDay().toMSecsSinceEpoch());
    return *it;
}

const LocalMoments::Moment &LocalMoments::moment(const QDate &day, const QTime &time)
{
    const QPair<QDate, QTime> key(day, time);
    auto it = m_moments.constFind(key);
    if (it == m_moments.constEnd()) {
        const QDateTime local = localDateTime(day, time);
        it = m_moments.insert(key, {local, local.toMSecsSinceEpoch()});
    }
    return *it;
}

QDateTime LocalMoments::at(const QDate &day, const QTime &time)
{
    return moment(day, time).local;
}

qint64 LocalMoments::msAt(const QDate &day, const QTime &time)
{
    return moment(day, time).ms;
}

QDate LocalMoments::dateOf(qint64 ms)
{
    auto it = m_dates.constFind(ms);
    if (it == m_dates.constEnd())
        it = m_dates.insert(ms, QDateTime::fromMSecsSinceEpoch(ms).date());
    return *it;
}

} // namespace ormelune
