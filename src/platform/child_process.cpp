#include "platform/child_process.h"

#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <deque>
#include <fcntl.h>
#include <future>
#include <memory>
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace ormelune {

namespace {

// A thread that lives as long as the program and runs the jobs given to it
// one after the other.
class KeptThread
{
public:
    KeptThread()
    {
        std::thread([this] {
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
        }).detach();
    }
    void post(std::function<void()> job)
    {
        {
            std::lock_guard guard(m_lock);
            m_jobs.push_back(std::move(job));
        }
        m_wake.notify_one();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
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

} // namespace

namespace ChildProcess {

pid_t start(const QByteArray &program, const QList<QByteArray> &args, const Streams &streams, Group group)
{
    // Shared with the job, which may still be leaving set_value() when the
    // caller, woken, returns.
    auto done = std::make_shared<std::promise<std::pair<pid_t, int>>>();
    std::future<std::pair<pid_t, int>> result = done->get_future();
    starter().post([done, program, args, streams, group] {
        pid_t pid = -1;
        const int rc = spawnNow(program, args, streams, group, &pid);
        done->set_value({rc == 0 ? pid : -1, rc});
    });
    // The descriptors in `streams` stay open: the caller waits here.
    const auto [pid, rc] = result.get();
    if (pid < 0)
        errno = rc;
    return pid;
}

pid_t startDetached(const QByteArray &program, const QList<QByteArray> &args)
{
    const pid_t pid = start(program, args, {}, Group::OwnSession);
    if (pid > 0) {
        // A thread of its own: it may wait as long as the child runs (an
        // opener that stays until the application it started is closed).
        std::thread([pid] {
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    }
    return pid;
}

void reapInBackground(pid_t pid, std::function<void()> reaped)
{
    if (pid <= 0)
        return;
    reaper().post([pid, reaped = std::move(reaped)] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        if (reaped)
            reaped();
    });
}

} // namespace ChildProcess

} // namespace ormelune
