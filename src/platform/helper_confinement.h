#pragma once

#include <sys/types.h>

namespace ormelune {

// What the page-drawing helper does to itself before it reads a byte of a
// PDF, so that a file that takes poppler over finds nothing to reach: not
// the program (its memory, its descriptors, its signals), not the grower's
// files, not a process of its own that would outlive the program. Plain
// system calls only: the stand-in helper of the tests links it too, and
// confines itself in the very same way.
//
// Each step answers false when the system refuses it; the helper then draws
// nothing.
namespace HelperConfinement {

// Killed when `parent` ends, even killed outright; false when `parent` is
// already gone (nobody would kill us, nor ask anything).
bool dieWithParent(pid_t parent);

// Sets `resource` (RLIMIT_…) to `wanted`, soft and hard. A hard limit already
// lower than that is kept as it is: only a privileged process could raise
// it, and a lower one confines the helper all the better.
bool limitTo(int resource, unsigned long long wanted);

// Makes the helper the leader of a process group of its own and starts the
// group's keeper: a small process that waits for the helper to end, however
// it ends, and then kills the whole group, whatever the helper forked.
bool startGroupKeeper();

// From now on, for this process and every thread it starts, the system
// refuses (EPERM) what only a helper taken over would do: tracing or
// reading another process (ptrace, process_vm_*, pidfd_*), signalling any
// process but itself, starting a process (fork, vfork, clone without
// CLONE_THREAD), running a program, leaving its session or group, dropping
// its parent-death signal, opening a file for writing or creating one,
// renaming, deleting, linking or changing a file, opening a socket (the
// desktop's services would run a program for it), io_uring (whose requests
// no filter sees) and typing into a terminal. clone3 and openat2, whose
// flags a filter cannot read, answer ENOSYS, so that the C library falls
// back on clone and openat; so do system calls newer than the filter, as
// on an older kernel. A system call of another architecture, x32 included,
// kills the process: nothing honest makes one. Its own limits (prlimit on
// any other process is refused), its own signals and its own threads are
// left to it, and so is reading.
bool installSystemCallFilter();

} // namespace HelperConfinement

} // namespace ormelune
