#pragma once

#include <QString>
#include <functional>

namespace ormelune {

// Test seam: as SqliteDatabase::injectFaultForTesting, but the first
// `passing` statements that match `sqlPrefix` run before the next `count`
// fail: a write that fails halfway through. Cleared with the other seams.
void injectFaultAfterForTesting(int passing, int extendedCode, int count, const QString &sqlPrefix);

// Test seam: `watch(sql)` runs on the thread of each statement, on any
// connection, before the statement does, until another watch (or an empty
// one) is set: which thread reads what while a page opens.
void watchStatementsForTesting(std::function<void(const QString &sql)> watch);

// What the connections ask of the seams.
namespace SqliteSeams {

// The code the statement `sql` is to fail with before reaching SQLite, or 0.
int takeFault(const QString &sql);
// Tells the watch of watchStatementsForTesting, when one is set.
void noteStatement(const QString &sql);
// Whether connections are to open read-only (openReadOnlyForTesting).
bool opensReadOnly();
// How long a statement waits for another thread's transaction, in
// milliseconds (setForeignWaitForTesting).
int foreignWaitMs();

} // namespace SqliteSeams

} // namespace ormelune
