namespace ormelune {

#pragma once

// SIGTERM (a session that ends, a service manager) and SIGINT (Ctrl+C in a
// terminal) end the program through its event loop, as closing the window
// does, rather than killing it mid-write: the database is closed properly.
namespace TerminationSignals {

// Once the QCoreApplication exists.
void quitApplicationOnSignal();
// True once such a signal came: a start-up question it ended is no answer,
// and the program stops there.
bool requested();

} // namespace TerminationSignals

} // namespace ormelune
