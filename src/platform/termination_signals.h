#pragma once

// SIGTERM (a session that ends, a service manager) and SIGINT (Ctrl+C in a
// terminal) end the program through its event loop, as closing the window
// does, rather than killing it mid-write: the database is closed properly.
namespace TerminationSignals {

// Once the QCoreApplication exists.
void quitApplicationOnSignal();

} // namespace TerminationSignals
