#pragma once

#include <QByteArray>
#include <QList>
#include <chrono>
#include <functional>
#include <sys/types.h>

namespace ormelune {

// Starting the program's child processes: the page-drawing helpers and the
// desktop's opener of files and addresses. A child gets its three standard
// streams and nothing else of ours: every other descriptor is closed at its
// start, whatever flag it was opened with (a library may forget one), so a
// child taken over by the file it reads cannot reach the program through
// them.
//
// Children are started from one thread kept for that for the life of the
// program: a child that asks to die with its parent is tied by the kernel to
// the thread that started it, and a pool thread that retires after a while
// would take the child with it.
namespace ChildProcess {

// A descriptor to give as the child's stream; -1 gives it /dev/null.
struct Streams
{
    int in = -1;
    int out = -1;
    int err = -1;
};

enum class Group
{
    Ours,       // the program's own process group
    OwnGroup,   // a group of its own, whose id is its pid: killing the
                // group ends whatever it forked as well
    OwnSession, // detached: a session of its own (an application the
                // desktop opens outlives us and ignores our terminal)
};

// How long a start waits for the thread that starts children, which an
// earlier start may hold (a program on a disk that does not answer).
constexpr std::chrono::milliseconds kStartTimeLimit{10000};

// Starts `program` (a path) with `args` (args[0] included) and the
// program's environment. The child's pid, or -1 with errno set: ETIMEDOUT
// when it could not be started within kStartTimeLimit (a child started
// later is killed at once), EAGAIN when the thread that starts children
// could not be started (no memory or no thread left). The descriptors in `streams` stay the caller's.
pid_t start(const QByteArray &program, const QList<QByteArray> &args, const Streams &streams, Group group);

// Starts a child that lives on its own (OwnSession, no stream of ours) and
// is reaped whenever it ends, however long it runs. Its pid, or -1.
pid_t startDetached(const QByteArray &program, const QList<QByteArray> &args);

// Reaps a child just killed on a thread kept for that, then calls `reaped`
// there. Nobody waits, not even for a thread to start.
void reapInBackground(pid_t pid, std::function<void()> reaped = {});

// Test seams: a shorter wait (0: the usual), and a job run on the thread
// that starts children, in turn with the starts (one that holds it).
void setStartTimeLimitForTesting(std::chrono::milliseconds limit);
void runOnStarterForTesting(std::function<void()> job);
// Every thread of ours this file starts fails to start, as it does when the
// system has no memory or thread left.
void refuseThreadStartsForTesting(bool refuse);

} // namespace ChildProcess

} // namespace ormelune
