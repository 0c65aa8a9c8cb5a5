namespace ormelune {

#pragma once

// Waits until every task on the program's pools and Qt's global pool is over and what those
// tasks posted back to this thread has been delivered. A check that nothing
// more happened (a late result dropped, a second run not started) then holds
// whatever the speed of the machine.
void waitForBackgroundWork();

} // namespace ormelune
