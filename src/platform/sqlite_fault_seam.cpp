/*
 * Answers the questions SqliteDatabase asks of its test seams: its constructor asks whether to
 * open read-only, enterGate asks how long to wait, and run reports each statement and then asks
 * for a fault before preparing it. The setters further down fill the seams those answers come
 * from, so with nothing set the connection behaves as usual.
 */
#include "platform/sqlite_fault_seam.h"

#include "platform/sqlite_database.h"
#include "utils/seam.h"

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

ORMELUNE_SEAM(InjectedFault, Fault);
ORMELUNE_SEAM(OpenReadOnly, bool);
ORMELUNE_SEAM(ForeignWaitMs, int);
ORMELUNE_SEAM(StatementWatch, void(const QString &sql));
// Whether a watch was ever set: unwatched, a statement costs one load.
std::atomic_bool g_everWatched{false};

} // namespace

namespace SqliteSeams {

int takeFault(const QString &sql)
{
    return InjectedFault::update([&sql](std::optional<Fault> &f) {
        if (!f || f->remaining <= 0)
            return 0;
        const QString text = sql.trimmed();
        // A rollback must always get through, or the transaction would stay open.
        if (text.startsWith(QLatin1String("ROLLBACK"), Qt::CaseInsensitive))
            return 0;
        // An empty prefix matches every statement but a rollback.
        if (!f->prefix.isEmpty() && !text.startsWith(f->prefix, Qt::CaseInsensitive))
            return 0;
        // With passing 1 and remaining 2, the first matching statement runs, the next two get the
        // code, and later ones run again because remaining is 0.
        if (f->passing > 0) {
            --f->passing;
            return 0;
        }
        --f->remaining;
        return f->code;
    });
}

void noteStatement(const QString &sql)
{
    if (g_everWatched.load(std::memory_order_relaxed))
        StatementWatch::reached(sql);
}

bool opensReadOnly()
{
    return OpenReadOnly::valueOr(false);
}

int foreignWaitMs()
{
    return ForeignWaitMs::valueOr(SqliteDatabase::kForeignWaitMs);
}

} // namespace SqliteSeams

void watchStatementsForTesting(std::function<void(const QString &sql)> watchFn)
{
    // Setting an empty watch does not lower the flag: statements then still go through
    // StatementWatch.
    if (watchFn)
        g_everWatched = true;
    StatementWatch::set(std::move(watchFn));
}

void SqliteDatabase::injectFaultForTesting(int extendedCode, int count, const QString &sqlPrefix)
{
    injectFaultAfterForTesting(0, extendedCode, count, sqlPrefix);
}

void injectFaultAfterForTesting(int passing, int extendedCode, int count, const QString &sqlPrefix)
{
    InjectedFault::set(Fault{extendedCode, count, sqlPrefix, passing});
}

void SqliteDatabase::openReadOnlyForTesting(bool readOnly)
{
    OpenReadOnly::set(readOnly);
}

void SqliteDatabase::clearFaultsForTesting()
{
    InjectedFault::reset();
    OpenReadOnly::reset();
}

void SqliteDatabase::setForeignWaitForTesting(int milliseconds)
{
    // Zero is a real setting: a blocked statement then gives up at once. A negative value brings
    // back kForeignWaitMs.
    if (milliseconds < 0)
        ForeignWaitMs::reset();
    else
        ForeignWaitMs::set(milliseconds);
}

} // namespace ormelune
