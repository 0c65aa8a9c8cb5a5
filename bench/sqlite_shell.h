#pragma once

#include <QProcess>
#include <QRegularExpression>
#include <QString>

namespace ormelune {

// Total "Run Time: real" of the statements of `sql` in one session of the
// sqlite3 shell on `dbPath`, in milliseconds; -1 when the shell is missing
// or timed nothing.
inline double shellMs(const QString &dbPath, const QString &sql)
{
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {dbPath});
    if (!p.waitForStarted())
        return -1;
    p.write((QStringLiteral(".output /dev/null\n.timer on\n") + sql).toUtf8());
    p.closeWriteChannel();
    p.waitForFinished(-1);
    const QString out = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
    static const QRegularExpression re(QStringLiteral("Run Time: real ([0-9.]+)"));
    double total = 0;
    bool any = false;
    for (auto it = re.globalMatch(out); it.hasNext();) {
        total += it.next().captured(1).toDouble() * 1000;
        any = true;
    }
    return any ? total : -1;
}

} // namespace ormelune
