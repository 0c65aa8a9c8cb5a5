/*
 * Hands a worker's progress to the interface thread through a single waiting slot guarded by a
 * mutex. A new value overwrites the slot and asks for a delivery only when none is pending; the
 * delivery empties the slot, or puts itself off when the last one was too recent. Queued calls
 * hold the channel by shared pointer, so it outlives the work.
 */
#include "widgets/screen_job.h"

#include "platform/clock.h"

#include <QMutexLocker>

namespace ormelune {
namespace ScreenJob {

void ProgressChannel::setRange(const std::shared_ptr<ProgressChannel> &channel, int minimum, int maximum)
{
    std::optional<Value> before;
    {
        QMutexLocker lock(&channel->m_mutex);
        // Taken out here so that a value told under the old range is shown before the new one. The
        // delivery already asked for may then find the slot empty.
        before = std::exchange(channel->m_waiting, std::nullopt);
    }
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [channel, before, minimum, maximum] {
            if (!channel->m_alive)
                return;
            if (before)
                channel->tellValue(*before);
            for (const auto &[context, told] : channel->m_listeners->range)
                if (context)
                    told(minimum, maximum);
        },
        Qt::QueuedConnection);
}

void ProgressChannel::setValue(const std::shared_ptr<ProgressChannel> &channel, int value, const QString &text)
{
    {
        QMutexLocker lock(&channel->m_mutex);
        channel->m_waiting = Value{value, text};
        // One delivery at a time: it takes whatever is latest when it runs.
        if (std::exchange(channel->m_deliveryAsked, true))
            return;
    }
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [channel] { deliver(channel, false); }, Qt::QueuedConnection);
}

void ProgressChannel::flush(const std::shared_ptr<ProgressChannel> &channel)
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [channel] { deliver(channel, true); }, Qt::QueuedConnection);
}

void ProgressChannel::deliver(const std::shared_ptr<ProgressChannel> &channel, bool final)
{
    Value value;
    {
        QMutexLocker lock(&channel->m_mutex);
        if (!channel->m_waiting) {
            channel->m_deliveryAsked = false;
            return;
        }
        const qint64 now = Clock::nowMs();
        // A clock set back counts as time enough.
        const qint64 since = channel->m_lastToldMs ? now - *channel->m_lastToldMs : kIntervalMs;
        // Last told at 1000 and now 1015 gives since = 15 and a timer of 25 ms. m_deliveryAsked
        // stays true meanwhile, so newer values only replace the waiting one.
        if (!final && since >= 0 && since < kIntervalMs) {
            lock.unlock();
            QTimer::singleShot(int(kIntervalMs - since), QCoreApplication::instance(),
                               [channel] { deliver(channel, false); });
            return;
        }
        value = *std::exchange(channel->m_waiting, std::nullopt);
        channel->m_lastToldMs = now;
        channel->m_deliveryAsked = false;
    }
    // Told after the lock is released, so that a slow listener does not hold up the worker's next
    // setValue.
    if (channel->m_alive)
        channel->tellValue(value);
}

void ProgressChannel::tellValue(const Value &value) const
{
    for (const auto &[context, told] : m_listeners->progress)
        if (context)
            told(value.value, value.text);
}

} // namespace ScreenJob
} // namespace ormelune
