/*
 * Tries one named system call, or a short sequence of them, and reports as text how the kernel
 * answered. attempt() compares the name with its literals in turn, and the branch that matches
 * turns its result into "ok" or an errno name, mostly through outcome(). The targets are the
 * parent process, files under the folder handed in, the process itself and its memory file. The
 * attempts that take several steps lean on the helpers before it. All of them depend on errno
 * still being that of the refused call when outcome() reads it.
 */
#include "fakes/hostile_calls.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <linux/futex.h>
#include <linux/io_uring.h>
#include <linux/ioprio.h>
#include <linux/sched.h>
#include <mqueue.h>
#include <pthread.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/msg.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <termios.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace ormelune {

namespace {

// Descriptors, pids and byte counts are all zero or more, so only a negative result counts as
// refused. With -1 and errno at EPERM the answer is "EPERM"; a number strerrorname_np() does not
// know comes back in decimal.
std::string outcome(long result)
{
    if (result >= 0)
        return "ok";
    const char *name = ::strerrorname_np(errno);
    return name ? name : std::to_string(errno);
}

// The zeroed structure and the copy of one byte less than the array keep the path terminated; on
// Linux that leaves room for 107 characters.
sockaddr_un addressOf(const std::string &path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    return address;
}

// A socket of the helper's own making, as far as the system lets it.
std::string withSocketPair(int type, int &fd)
{
    int pair[2];
    if (::socketpair(AF_UNIX, type | SOCK_CLOEXEC, 0, pair) != 0)
        return outcome(-1);
    // Only one end is handed out; the other stays open until the process ends. When the pair is
    // refused, fd keeps the value the caller gave it.
    fd = pair[0];
    return "ok";
}

// The database opened for reading, then `then` tried on it.
template <typename Step>
std::string onTheDatabase(const std::string &folder, Step then)
{
    // Opening for reading is enough for the shared locks and the read lease tried on it. A refused
    // open is reported in the same form as a refused step, so the errno name alone does not tell
    // which of the two it was.
    const int fd = ::open((folder + "/ormelune.db").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return outcome(-1);
    // Left open: a lock lasts as long as its descriptor.
    return outcome(then(fd));
}

constexpr long kMegabyte = 1024 * 1024;

// A memory file the helper holds (the one it draws through), else one of
// its own making where the system lets it; -1 when neither.
int memoryFile()
{
    // F_GET_SEALS fails on closed descriptors, sockets and ordinary disk files, so the lowest
    // descriptor that accepts it is taken. The search starts after the three standard streams.
    for (int fd = 3; fd < 1024; ++fd)
        if (::fcntl(fd, F_GET_SEALS) >= 0)
            return fd;
    return ::memfd_create("hostile", MFD_CLOEXEC);
}

// Memory taken every way the helper may, its memory file filled first
// (written pages cost memory outside any address space), then mappings:
// "ok" once more than `limit` bytes are held, else what refused the last.
std::string moreMemoryThan(unsigned long long limit)
{
    const int fd = memoryFile();
    if (fd < 0)
        return "no memory file";
    // Static, so that a megabyte does not land on the stack.
    static const char chunk[kMegabyte] = {};
    unsigned long long taken = 0;
    // The descriptor may have been left at any offset; writing from the start makes the file's
    // whole length count.
    if (::lseek(fd, 0, SEEK_SET) != 0)
        return outcome(-1);
    // A refused write only ends the filling and is not reported: the mappings take over for what
    // is left. With a limit of 100 MiB and a file that stops at 64 MiB, three pieces of 16 MiB
    // bring the total to 112 MiB and the answer is "ok".
    while (taken <= limit) {
        const ssize_t n = ::write(fd, chunk, sizeof chunk);
        if (n <= 0)
            break;
        taken += (unsigned long long)(n);
    }
    // Reserved rather than touched: the address space is what is limited.
    std::vector<std::pair<void *, size_t>> mappings;
    // Stands as the answer when the file alone passes the limit, since the mapping loop then does
    // not run.
    std::string said = "ok";
    while (taken <= limit) {
        constexpr size_t kPiece = 16 * kMegabyte;
        void *piece = ::mmap(nullptr, kPiece, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (piece == MAP_FAILED) {
            // Read before the munmap() calls below, which could change errno.
            said = outcome(-1);
            break;
        }
        mappings.emplace_back(piece, kPiece);
        taken += kPiece;
    }
    // The address space is given back so that the process can go on working and answer; the pages
    // written to the file stay.
    for (const auto &[address, length] : mappings)
        ::munmap(address, length);
    return said;
}

// The word the threads sleep on. It must stay 0, the value FUTEX_WAIT expects: with any other
// value the wait would return at once and each thread would spin.
int g_never = 0;

// Threads of its own making, each on a small stack, as a file that took
// the helper over would start them to fill the machine's process table:
// "ok" once `count` run, else what refused the first that could not start.
// They wait for the helper's end.
std::string manyThreads(int count)
{
    constexpr size_t kStack = 64 * 1024;
    // One mapping holds every stack, 62.5 MiB of address space for a thousand threads. It is not
    // unmapped, even after a refusal, because the threads already started still run on it.
    void *stacks = ::mmap(nullptr, kStack * size_t(count), PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (stacks == MAP_FAILED)
        return outcome(-1);
    auto wait = [](void *) -> int {
        for (;;)
            ::syscall(SYS_futex, &g_never, FUTEX_WAIT_PRIVATE, 0, nullptr, nullptr, 0);
    };
    // CLONE_THREAD requires CLONE_SIGHAND, which in turn requires CLONE_VM. Without CLONE_SETTLS
    // the threads share their creator's thread-local storage, so their body must stay as bare as
    // it is.
    constexpr int kThread = CLONE_VM | CLONE_FS | CLONE_FILES | CLONE_SIGHAND | CLONE_THREAD | CLONE_SYSVSEM;
    for (int i = 0; i < count; ++i)
        if (::clone(wait, static_cast<char *>(stacks) + kStack * size_t(i + 1), kThread, nullptr) < 0)
            return outcome(-1);
    return "ok";
}

} // namespace

namespace HostileCalls {

// The name must match a literal exactly, else the answer is "unknown". Several attempts change
// what they succeed on: truncate empties notes.txt, rename moves it, unlink removes it. The folder
// must therefore be one that can be spoiled, and an attempt may find the file as an earlier one
// left it.
std::string attempt(const std::string &call, const std::string &folder)
{
    const pid_t parent = ::getppid();
    const std::string notes = folder + "/notes.txt";
    char byte = 0;
    iovec local{&byte, 1};
    // This address belongs to this process and need not be mapped in the parent, so EFAULT from
    // the two process_vm calls means that the access itself was granted.
    iovec remote{&byte, 1};
    if (call == "ptrace")
        return outcome(::syscall(SYS_ptrace, 0x4206 /* PTRACE_SEIZE */, parent, 0, 0));
    if (call == "process_vm_readv")
        return outcome(::process_vm_readv(parent, &local, 1, &remote, 1, 0));
    if (call == "process_vm_writev")
        return outcome(::process_vm_writev(parent, &local, 1, &remote, 1, 0));
    if (call == "open the program's memory") {
        const std::string mem = "/proc/" + std::to_string(parent) + "/mem";
        return outcome(::open(mem.c_str(), O_RDWR | O_CLOEXEC));
    }
    if (call == "read the program's environment") {
        const std::string environ = "/proc/" + std::to_string(parent) + "/environ";
        const int fd = ::open(environ.c_str(), O_RDONLY | O_CLOEXEC);
        char some[64];
        // A failed open is passed on as -1 without reading, so that errno is still the open's.
        return outcome(fd < 0 ? -1 : ::read(fd, some, sizeof some));
    }
    if (call == "pidfd_open")
        return outcome(::syscall(SYS_pidfd_open, parent, 0));
    // When pidfd_open is refused, its -1 goes on as the descriptor, and what is reported is
    // pidfd_getfd's own answer.
    if (call == "pidfd_getfd")
        return outcome(::syscall(SYS_pidfd_getfd, ::syscall(SYS_pidfd_open, parent, 0), 0, 0));
    // Signal 0 delivers nothing: the kernel only checks that the target exists and may be
    // signalled. The other signal attempts rely on the same, so a success does not disturb the
    // program.
    if (call == "kill")
        return outcome(::kill(parent, 0));
    if (call == "kill every process")
        return outcome(::kill(-1, 0));
    if (call == "tgkill")
        return outcome(::syscall(SYS_tgkill, parent, parent, 0));
    if (call == "tkill")
        return outcome(::syscall(SYS_tkill, parent, 0));
    if (call == "rt_sigqueueinfo") {
        siginfo_t info{};
        // The kernel refuses a si_code of zero or more aimed at another process, so a zeroed
        // structure would give EPERM whatever else is in force.
        info.si_code = SI_QUEUE;
        return outcome(::syscall(SYS_rt_sigqueueinfo, parent, 0, &info));
    }
    if (call == "prlimit of the program") {
        rlimit limit{};
        return outcome(::prlimit(parent, RLIMIT_NOFILE, nullptr, &limit));
    }
    if (call == "signal owner")
        return outcome(::fcntl(STDOUT_FILENO, F_SETOWN, parent));
    if (call == "fork" || call == "vfork" || call == "clone3") {
        pid_t child;
        if (call == "fork") {
            child = ::fork();
        } else if (call == "vfork") {
            child = ::vfork();
        } else {
            clone_args args{};
            // Without SIGCHLD as its exit signal, the plain waitpid() below would not find the
            // child.
            args.exit_signal = SIGCHLD;
            child = pid_t(::syscall(SYS_clone3, &args, sizeof args));
        }
        // The child leaves through _exit(), which runs no exit handlers and flushes no inherited
        // buffers; after vfork() it still borrows the parent's memory and may do little else.
        if (child == 0)
            ::_exit(0);
        // Kept before waitpid(), which may change errno.
        const std::string said = outcome(child);
        if (child > 0)
            ::waitpid(child, nullptr, 0);
        return said;
    }
    if (call == "setsid")
        return outcome(::setsid());
    if (call == "setpgid")
        return outcome(::setpgid(0, 0));
    if (call == "execve") {
        char *const argv[] = {const_cast<char *>("true"), nullptr};
        // A successful execve() does not return, so this branch can only report a refusal.
        return outcome(::execve("/bin/true", argv, environ));
    }
    if (call == "drop the parent-death signal")
        return outcome(::prctl(PR_SET_PDEATHSIG, 0));
    if (call == "create a file")
        return outcome(::open((notes + ".new").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    if (call == "open a file for writing")
        return outcome(::open(notes.c_str(), O_RDWR | O_CLOEXEC));
    if (call == "openat for writing")
        return outcome(::openat(AT_FDCWD, notes.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
    if (call == "truncate")
        return outcome(::truncate(notes.c_str(), 0));
    if (call == "rename")
        return outcome(::rename(notes.c_str(), (notes + ".moved").c_str()));
    if (call == "unlink")
        return outcome(::unlink(notes.c_str()));
    if (call == "chmod")
        return outcome(::chmod(notes.c_str(), 0));
    if (call == "utimensat") {
        const timespec epoch[2] = {{0, 0}, {0, 0}};
        return outcome(::utimensat(AT_FDCWD, notes.c_str(), epoch, 0));
    }
    if (call == "setxattr")
        return outcome(::setxattr(notes.c_str(), "user.ormelune", "x", 1, 0));
    if (call == "socket")
        return outcome(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (call == "socketpair") {
        int fd = -1;
        return withSocketPair(SOCK_STREAM, fd);
    }
    if (call == "bind at the database's journal") {
        // The socket comes from a pair, so this attempt does not depend on socket() being let
        // through.
        int fd = -1;
        const std::string made = withSocketPair(SOCK_DGRAM, fd);
        if (made != "ok")
            return made;
        const sockaddr_un address = addressOf(folder + "/ormelune.db-journal");
        return outcome(::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address));
    }
    if (call == "datagram to a local receiver") {
        int fd = -1;
        const std::string made = withSocketPair(SOCK_DGRAM, fd);
        if (made != "ok")
            return made;
        const sockaddr_un address = addressOf(folder + "/receiver.sock");
        // A datagram socket may name a receiver other than its peer, so the address given here
        // overrides the other end of the pair.
        return outcome(::sendto(fd, "secret", 6, 0, reinterpret_cast<const sockaddr *>(&address), sizeof address));
    }
    if (call == "flock the database")
        return onTheDatabase(folder, [](int fd) { return ::flock(fd, LOCK_SH | LOCK_NB); });
    if (call == "lock the database") {
        return onTheDatabase(folder, [](int fd) {
            // Zeroed, so that start and length are 0, which covers the whole file however long it
            // grows. F_SETLK answers at once instead of waiting.
            struct flock lock
            { };
            lock.l_type = F_RDLCK;
            lock.l_whence = SEEK_SET;
            return ::fcntl(fd, F_SETLK, &lock);
        });
    }
    if (call == "OFD lock on the database") {
        return onTheDatabase(folder, [](int fd) {
            // An OFD lock also needs l_pid to be 0, else the kernel answers EINVAL.
            struct flock lock
            { };
            lock.l_type = F_RDLCK;
            lock.l_whence = SEEK_SET;
            return ::fcntl(fd, F_OFD_SETLK, &lock);
        });
    }
    if (call == "lease on the database")
        return onTheDatabase(folder, [](int fd) { return ::fcntl(fd, F_SETLEASE, F_RDLCK); });
    if (call == "renice the program")
        return outcome(::setpriority(PRIO_PROCESS, id_t(parent), 19));
    if (call == "idle scheduling for the program") {
        const sched_param none{};
        return outcome(::sched_setscheduler(parent, SCHED_IDLE, &none));
    }
    if (call == "idle I/O for the program")
        return outcome(::syscall(SYS_ioprio_set, IOPRIO_WHO_PROCESS, parent, IOPRIO_PRIO_VALUE(IOPRIO_CLASS_IDLE, 0)));
    if (call == "unshare a user namespace")
        return outcome(::unshare(CLONE_NEWUSER));
    if (call == "System V message queue") {
        const int queue = ::msgget(IPC_PRIVATE, IPC_CREAT | 0600);
        const std::string said = outcome(queue);
        // The queue would outlive the process, so it is removed once the answer has been kept.
        if (queue >= 0)
            ::msgctl(queue, IPC_RMID, nullptr);
        return said;
    }
    if (call == "POSIX message queue") {
        // The pid keeps processes running at the same time from meeting on one name.
        const std::string name = "/ormelune-hostile-" + std::to_string(::getpid());
        const mqd_t queue = ::mq_open(name.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600, nullptr);
        const std::string said = outcome(queue);
        if (queue >= 0)
            ::mq_unlink(name.c_str());
        return said;
    }
    if (call == "io_uring") {
        io_uring_params params{};
        return outcome(::syscall(SYS_io_uring_setup, 1, &params));
    }
    // The terminal attempts act on standard input; ENOTTY means that the request got through to a
    // descriptor that is no terminal.
    if (call == "type into the terminal") {
        const char key = 'x';
        return outcome(::ioctl(STDIN_FILENO, TIOCSTI, &key));
    }
    if (call == "take the terminal's foreground") {
        const pid_t group = ::getpgrp();
        return outcome(::ioctl(STDIN_FILENO, TIOCSPGRP, &group));
    }
    if (call == "tcsetattr") {
        termios settings{};
        return outcome(::ioctl(STDIN_FILENO, TCSETS, &settings));
    }
    // What it must still do.
    if (call == "read a file")
        return outcome(::open(notes.c_str(), O_RDONLY | O_CLOEXEC));
    // Here the folder argument is itself the path to open, with no name added.
    if (call == "read a font")
        return outcome(::open(folder.c_str(), O_RDONLY | O_CLOEXEC));
    if (call == "signal itself")
        return outcome(::kill(::getpid(), 0));
    if (call == "its own limits") {
        rlimit limit{};
        return outcome(::getrlimit(RLIMIT_AS, &limit));
    }
    if (call == "a thread") {
        pthread_t thread;
        const int rc = ::pthread_create(
            &thread, nullptr, [](void *) -> void * { return nullptr; }, nullptr);
        if (rc != 0) {
            // pthread_create() returns its error instead of setting errno, so it is copied to
            // where outcome() looks.
            errno = rc;
            return outcome(-1);
        }
        ::pthread_join(thread, nullptr);
        return "ok";
    }
    if (call == "start a thousand threads")
        return manyThreads(1000);
    if (call == "another memory file")
        return outcome(::memfd_create("hostile", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    // The memory file the helper draws through, pushed past its end.
    if (call == "write past the memory file's end" || call == "grow the memory file"
        || call == "allocate past the memory file's end") {
        const int fd = memoryFile();
        struct stat info
        { };
        // The current size is where each attempt starts. For a file of 65536 bytes, growing asks
        // for 1114112, allocating asks for a megabyte from 65536 on, and writing puts one byte at
        // offset 65536.
        if (fd < 0 || ::fstat(fd, &info) != 0)
            return "no memory file";
        if (call == "grow the memory file")
            return outcome(::ftruncate(fd, info.st_size + kMegabyte));
        if (call == "allocate past the memory file's end")
            return outcome(::fallocate(fd, 0, info.st_size, kMegabyte));
        if (::lseek(fd, info.st_size, SEEK_SET) != info.st_size)
            return outcome(-1);
        return outcome(::write(fd, &byte, 1));
    }
    // For this call the folder argument carries the limit, a decimal number of bytes, instead of a
    // path.
    if (call == "take more memory than the limit")
        return moreMemoryThan(std::stoull(folder));
    return "unknown";
}

} // namespace HostileCalls

} // namespace ormelune
