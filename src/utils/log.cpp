#include "utils/log.h"

#include <QMutex>
#include <QMutexLocker>
#include <cstdio>

namespace ormelune {

Q_LOGGING_CATEGORY(lcOrmelune, "ormelune")

namespace {

QMutex &sinkMutex()
{
    static QMutex m;
    return m;
}

Log::Sink &currentSink()
{
    static Log::Sink sink;
    return sink;
}

void deliver(Log::Channel channel, const QString &line)
{
    Log::Sink sink;
    {
        QMutexLocker lock(&sinkMutex());
        sink = currentSink();
    }
    if (sink)
        sink(channel, line);
}

} // namespace

void Log::dev(const QString &line)
{
    qCInfo(lcOrmelune).noquote() << line;
    deliver(Channel::Developer, line);
}

void Log::console(const QString &line)
{
    const QByteArray utf8 = line.toUtf8();
    std::fwrite(utf8.constData(), 1, size_t(utf8.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    deliver(Channel::Console, line);
}

void Log::setSink(Sink sink)
{
    QMutexLocker lock(&sinkMutex());
    currentSink() = std::move(sink);
}

} // namespace ormelune
