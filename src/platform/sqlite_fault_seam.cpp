#include "platform/sqlite_fault_seam.h"

#include "platform/sqlite_database.h"

#include <QMutex>
#include <QMutexLocker>
#include <atomic>

namespace ormelune {

namespace {

struct Fault
{
    int code = 0;
    int remaining = 0;
    QString prefix;
    int passing = 0;
};

QMutex &faultMutex()
{
    static QMutex m;
    return m;
}

Fault &fault()
{
    static Fault f;
    return f;
}

std::atomic_bool g_openReadOnly{false};
std::atomic_bool g_watched{false};

QMutex &watchMutex()
{
    static QMutex m;
    return m;
}

std::function<void(const QString &)> &watch()
{
    static std::function<void(const QString &)> w;
    return w;
}
std::atomic_int g_foreignWaitMs{SqliteDatabase::kForeignWaitMs};

} // namespace

namespace SqliteSeams {

int takeFault(const QString &sql)
{
    QMutexLocker lock(&faultMutex());
    Fault &f = fault();
    if (f.remaining <= 0)
        return 0;
    const QString text = sql.trimmed();
    // A rollback must always get through, or the transaction would stay open.
    if (text.startsWith(QLatin1String("ROLLBACK"), Qt::CaseInsensitive))
        return 0;
    if (!f.prefix.isEmpty() && !text.startsWith(f.prefix, Qt::CaseInsensitive))
        return 0;
    if (f.passing > 0) {
        --f.passing;
        return 0;
    }
    --f.remaining;
    return f.code;
}

void noteStatement(const QString &sql)
{
    // Unwatched, a statement costs one load here.
    if (!g_watched.load(std::memory_order_relaxed))
        return;
    QMutexLocker lock(&watchMutex());
    if (watch())
        watch()(sql);
}

bool opensReadOnly()
{
    return g_openReadOnly;
}

int foreignWaitMs()
{
    return g_foreignWaitMs;
}

} // namespace SqliteSeams

void watchStatementsForTesting(std::function<void(const QString &sql)> watchFn)
{
    QMutexLocker lock(&watchMutex());
    g_watched = bool(watchFn);
    watch() = std::move(watchFn);
}

void SqliteDatabase::injectFaultForTesting(int extendedCode, int count, const QString &sqlPrefix)
{
    injectFaultAfterForTesting(0, extendedCode, count, sqlPrefix);
}

void injectFaultAfterForTesting(int passing, int extendedCode, int count, const QString &sqlPrefix)
{
    QMutexLocker lock(&faultMutex());
    fault() = Fault{extendedCode, count, sqlPrefix, passing};
}

void SqliteDatabase::openReadOnlyForTesting(bool readOnly)
{
    g_openReadOnly = readOnly;
}

void SqliteDatabase::clearFaultsForTesting()
{
    QMutexLocker lock(&faultMutex());
    fault() = Fault{};
    g_openReadOnly = false;
}

void SqliteDatabase::setForeignWaitForTesting(int milliseconds)
{
    g_foreignWaitMs = milliseconds < 0 ? kForeignWaitMs : milliseconds;
}

} // namespace ormelune
