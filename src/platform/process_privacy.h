#pragma once

namespace ormelune {

// Keeps the program's memory and descriptors to itself. Any process of the
// grower's could otherwise attach to it, read or write its memory
// (/proc/<pid>/mem, process_vm_*) or take its descriptors (pidfd_getfd):
// the database, the collection's lock, the channel that quits it. A page
// helper taken over by the file it reads is such a process.
namespace ProcessPrivacy {

// Once, at start, before anything is opened: the program becomes
// non-dumpable (no core file either), which only a privileged process can
// get past. False when the system refuses it.
bool apply();

} // namespace ProcessPrivacy

} // namespace ormelune
