#pragma once

#include <QFile>
#include <QLatin1Char>
#include <QString>

namespace ormelune {

// The machine's load average over 1, 5 and 15 minutes, written beside a
// figure: a benchmark's ratio means little without it.
inline QString loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    return QString::fromLatin1(f.readAll()).section(QLatin1Char(' '), 0, 2);
}

} // namespace ormelune
