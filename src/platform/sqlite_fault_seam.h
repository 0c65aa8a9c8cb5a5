#pragma once

#include <QString>

namespace ormelune {

// Test seam: as SqliteDatabase::injectFaultForTesting, but the first
// `passing` statements that match `sqlPrefix` run before the next `count`
// fail: a write that fails halfway through. Cleared with the other seams.
void injectFaultAfterForTesting(int passing, int extendedCode, int count, const QString &sqlPrefix);

} // namespace ormelune
