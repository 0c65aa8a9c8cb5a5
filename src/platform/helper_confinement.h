#pragma once

#include <functional>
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

// Makes the helper the first process the kernel ends when the machine runs
// out of memory, before the program or anything of the grower's. False when
// the system would not have it.
bool offerToTheMemoryKiller();

// The one memory file the helper passes its drawings through, made before
// the system-call filter (which then refuses another): `capacity` bytes,
// sealed so that nothing, the helper itself included, can ever grow or
// shrink it. Writing past its end, extending it or allocating beyond it is
// refused by the kernel; the memory it can take is bounded by `capacity`.
// -1 when the system has no such files.
int boundedMemoryFile(unsigned long long capacity);

// From now on, for this process and every thread it runs, the system lets
// through only the calls that opening, measuring and drawing a PDF need,
// and refuses (EPERM) every other: reading files (opened read-only),
// memory, the threads it already runs (no new one: a filter cannot count
// them, so clone is refused whatever its flags), its own signals and
// limits, writing on the descriptors it holds, and nothing of another
// process, the file system's contents or the machine. Among what that
// leaves out: making another memory file, tracing or reading another
// process, signalling it, renicing it or changing its scheduling or its
// I/O priority, starting a process, a thread or a program, leaving its
// session or group,
// dropping its parent-death signal, writing, creating, renaming, deleting,
// linking or changing a file (dates and extended attributes included),
// locks and leases, sockets of any kind (socket, socketpair, bind,
// connect), message queues, namespaces, io_uring, and every ioctl (the
// terminal's first). clone3 and openat2, whose flags a filter cannot read,
// answer ENOSYS, so that the C library falls back on clone and openat; so
// do system calls newer than the filter, as on an older kernel. A system
// call of another architecture, x32 included, kills the process: nothing
// honest makes one.
bool installSystemCallFilter();

// What the helper may see of the file system once its document is open.
enum class FileView
{
    Restricted,  // only the folders given to prepareFileView, read-only
    Unsupported, // the kernel cannot restrict it (no Landlock): the system-call filter alone holds
};

// Readies the restriction to `readableFolders` (read-only, with everything
// beneath them; a folder that does not exist is left out), before the
// system-call filter is in place. False when the kernel offers no Landlock.
bool prepareFileView(const char *const *readableFolders, int count);

// From now on the helper opens nothing outside those folders, and can no
// longer reach another process through /proc or by tracing: what it has
// open stays open. Once only, after installSystemCallFilter; Unsupported
// when prepareFileView failed. The restriction is the calling thread's
// own: `otherThreads` has each thread the helper runs besides it call
// restrictThisThread, and answers whether all of them did; the view is
// Restricted only then.
FileView restrictFileView(const std::function<bool()> &otherThreads);
// For `otherThreads`, on each thread, while restrictFileView runs.
bool restrictThisThread();

} // namespace HelperConfinement

} // namespace ormelune
