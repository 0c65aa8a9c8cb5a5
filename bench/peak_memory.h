#pragma once

#include <QFile>

namespace ormelune {

// A line of the process's status ("VmHWM:", "VmRSS:") in KiB, or -1 where
// the kernel does not say.
inline qint64 statusKb(const QByteArray &field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().split(' ').first().toLongLong();
    return -1;
}

// The process's peak resident memory (VmHWM) in KiB.
inline qint64 peakRssKb()
{
    return statusKb("VmHWM:");
}

// The process's resident memory now (VmRSS) in KiB.
inline qint64 rssKb()
{
    return statusKb("VmRSS:");
}

} // namespace ormelune
