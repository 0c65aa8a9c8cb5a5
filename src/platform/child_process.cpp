#include "platform/child_process.h"

#include "utils/log.h"
#include "utils/seam.h"

#include <QtGlobal>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <deque>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <new>
#include <spawn.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace ormelune {

namespace {

ORMELUNE_SEAM(RefuseThreads, bool);

// Starts `body` on a thread of its own, detached. False when the system
// cannot start one (no memory or no thread left under the process's
// limits): the caller says so and goes on, nothing ends.
bool startThread(std::function<void()> body)
{
    try {
        if (RefuseThreads::valueOr(false))
            throw std::system_error(EAGAIN, std::generic_category(), "thread refused for the test");
        std::thread(std::move(body)).detach();
        return true;
    } catch (const std::system_error &error) {
        LOG_DEV(Critical,
                QStringLiteral("❌ Fil d’exécution non démarré (mémoire ou fils épuisés) : %1")
                    .arg(QString::fromLocal8Bit(error.what())));
        return false;
    } catch (const std::bad_alloc &) {
        LOG_DEV(Critical, QStringLiteral("❌ Fil d’exécution non démarré : mémoire insuffisante"));
        return false;
    }
}

// A thread that lives as long as the program and runs the jobs given to it
// one after the other. It is started with its first job; when it cannot be,
// the jobs wait and the next post tries again.
class KeptThread
{
public:
    // Starts the thread if it does not run yet; false when it cannot.
    bool running()
    {
        std::lock_guard guard(m_lock);
        return startedLocked();
    }
    // False when the thread could not be started: the job waits for a later
    // post that can start it.
    bool post(std::function<void()> job)
    {
        bool started = false;
        {
            std::lock_guard guard(m_lock);
            m_jobs.push_back(std::move(job));
            started = startedLocked();
        }
        m_wake.notify_one();
        return started;
    }

private:
    bool startedLocked()
    {
        if (!m_started)
            m_started = startThread([this] { serve(); });
        return m_started;
    }
    [[noreturn]] void serve()
    {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock guard(m_lock);
                m_wake.wait(guard, [this] { return !m_jobs.empty(); });
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
            }
            job();
        }
    }

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    bool m_started = false;
};

// Both live as long as the program: a detached thread may still run while
// static objects are destroyed at exit.
KeptThread &starter()
{
    static KeptThread *const thread = new KeptThread;
    return *thread;
}

// Separate from the starter: the kernel may take a moment to take back a
// killed helper's gigabytes, and no start waits for that.
KeptThread &reaper()
{
    static KeptThread *const thread = new KeptThread;
    return *thread;
}

int spawnNow(const QByteArray &program, const QList<QByteArray> &args, const ChildProcess::Streams &streams,
             ChildProcess::Group group, pid_t *pid)
{
    std::vector<QByteArray> copies(args.cbegin(), args.cend());
    std::vector<char *> argv;
    for (QByteArray &a : copies)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const int given[3] = {streams.in, streams.out, streams.err};
    for (int target = 0; target < 3; ++target) {
        if (given[target] >= 0)
            posix_spawn_file_actions_adddup2(&actions, given[target], target);
        else
            posix_spawn_file_actions_addopen(&actions, target, "/dev/null", target == 0 ? O_RDONLY : O_WRONLY, 0);
    }
    // Whatever else is open here, close-on-exec or not, stays here.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (const int signal : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD, SIGXCPU})
        sigaddset(&defaults, signal);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    if (group == ChildProcess::Group::OwnGroup) {
        flags |= POSIX_SPAWN_SETPGROUP;
        posix_spawnattr_setpgroup(&attributes, 0);
    } else if (group == ChildProcess::Group::OwnSession) {
        flags |= POSIX_SPAWN_SETSID;
    }
    posix_spawnattr_setflags(&attributes, flags);

    const int rc = ::posix_spawn(pid, program.constData(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return rc;
}

ORMELUNE_SEAM(StartTimeLimit, std::chrono::milliseconds);

void closeStreams(const ChildProcess::Streams &streams)
{
    for (const int fd : {streams.in, streams.out, streams.err})
        if (fd >= 0)
            ::close(fd);
}

// One start, between its caller and the starter thread.
struct Start
{
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
    bool abandoned = false; // the caller stopped waiting
    pid_t pid = -1;
    int error = 0;
};

} // namespace

namespace ChildProcess {

pid_t start(const QByteArray &program, const QList<QByteArray> &args, const Streams &streams, Group group)
{
    // The starter's own copies of the streams: a caller that stops waiting
    // closes its own, and their numbers may be taken again meanwhile by
    // anything of ours, which a late child must not get.
    Streams own;
    int *const copies[3] = {&own.in, &own.out, &own.err};
    const int given[3] = {streams.in, streams.out, streams.err};
    for (int i = 0; i < 3; ++i) {
        if (given[i] >= 0 && (*copies[i] = ::fcntl(given[i], F_DUPFD_CLOEXEC, 0)) < 0) {
            const int error = errno;
            closeStreams(own);
            errno = error;
            return -1;
        }
    }
    if (!starter().running()) {
        closeStreams(own);
        errno = EAGAIN;
        return -1;
    }
    auto state = std::make_shared<Start>();
    starter().post([state, program, args, own, group] {
        pid_t pid = -1;
        const int rc = spawnNow(program, args, own, group, &pid);
        closeStreams(own);
        std::lock_guard guard(state->lock);
        if (state->abandoned) {
            // Nobody knows of this child: it goes at once, with whatever it
            // had time to start.
            if (rc == 0) {
                if (group == Group::OwnGroup)
                    ::kill(-pid, SIGKILL);
                ::kill(pid, SIGKILL);
                reapInBackground(pid);
            }
            return;
        }
        state->pid = rc == 0 ? pid : -1;
        state->error = rc;
        state->finished = true;
        state->done.notify_all();
    });
    // The starter may be held by an earlier start that hangs: the caller,
    // maybe the window, waits so long and no longer.
    std::unique_lock guard(state->lock);
    if (!state->done.wait_for(guard, StartTimeLimit::valueOr(kStartTimeLimit), [&] { return state->finished; })) {
        state->abandoned = true;
        errno = ETIMEDOUT;
        return -1;
    }
    if (state->pid < 0)
        errno = state->error;
    return state->pid;
}

void setStartTimeLimitForTesting(std::chrono::milliseconds limit)
{
    if (limit.count() > 0)
        StartTimeLimit::set(limit);
    else
        StartTimeLimit::reset();
}

void runOnStarterForTesting(std::function<void()> job)
{
    starter().post(std::move(job));
}

pid_t startDetached(const QByteArray &program, const QList<QByteArray> &args)
{
    const pid_t pid = start(program, args, {}, Group::OwnSession);
    if (pid > 0) {
        // A thread of its own: it may wait as long as the child runs (an
        // opener that stays until the application it started is closed).
        const bool waited = startThread([pid] {
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        });
        // Without a thread it stays unreaped while the program runs; what it
        // was asked to open opens all the same.
        if (!waited)
            LOG_DEV(Warning,
                    QStringLiteral("⚠️ Programme d’ouverture %1 lancé sans fil pour l’attendre").arg(pid));
    }
    return pid;
}

void reapInBackground(pid_t pid, std::function<void()> reaped)
{
    if (pid <= 0)
        return;
    const bool posted = reaper().post([pid, reaped = std::move(reaped)] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        if (reaped)
            reaped();
    });
    if (!posted)
        LOG_DEV(Warning,
                QStringLiteral("⚠️ Processus %1 tué, recueilli dès qu’un fil pourra démarrer").arg(pid));
}

void refuseThreadStartsForTesting(bool refuse)
{
    RefuseThreads::set(refuse);
}

} // namespace ChildProcess

} // namespace ormelune
