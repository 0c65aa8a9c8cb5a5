#pragma once

#include <QString>

namespace ormelune {

// Test seam: as SqliteDatabase::injectFaultForTesting, but the first
// `passing` statements that match `sqlPrefix` run before the next `count`
// fail: a write that fails halfway through. Cleared with the other seams.
void injectFaultAfterForTesting(int passing, int extendedCode, int count, const QString &sqlPrefix);

// What the connections ask of the seams.
namespace SqliteSeams {

// The code the statement `sql` is to fail with before reaching SQLite, or 0.
int takeFault(const QString &sql);
// Whether connections are to open read-only (openReadOnlyForTesting).
bool opensReadOnly();
// How long a statement waits for another thread's transaction, in
// milliseconds (setForeignWaitForTesting).
int foreignWaitMs();

} // namespace SqliteSeams

} // namespace ormelune
