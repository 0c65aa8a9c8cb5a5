#include "platform/helper_confinement.h"

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/landlock.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace ormelune {

namespace {

#if defined(__x86_64__)
constexpr std::uint32_t kArchitecture = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr std::uint32_t kArchitecture = AUDIT_ARCH_AARCH64;
#endif

using Code = std::vector<sock_filter>;

// The newest system call this filter knows of (set_mempolicy_home_node,
// Linux 6.1): a newer one answers as an older kernel would, ENOSYS, and
// the C library falls back on the calls filtered here.
constexpr std::uint32_t kNewestKnown = 450;

constexpr std::uint32_t kAllow = SECCOMP_RET_ALLOW;
constexpr std::uint32_t kKill = SECCOMP_RET_KILL_PROCESS;

constexpr std::uint32_t refusal(int error)
{
    return SECCOMP_RET_ERRNO | (std::uint32_t(error) & SECCOMP_RET_DATA);
}

constexpr sock_filter statement(std::uint16_t code, std::uint32_t k)
{
    return sock_filter{code, 0, 0, k};
}

constexpr sock_filter jump(std::uint16_t test, std::uint32_t k, std::uint8_t whenTrue, std::uint8_t whenFalse)
{
    return sock_filter{std::uint16_t(BPF_JMP | test | BPF_K), whenTrue, whenFalse, k};
}

constexpr sock_filter ret(std::uint32_t action)
{
    return statement(BPF_RET | BPF_K, action);
}

// The low 32 bits of an argument: all the kernel reads of a pid, an int
// command or a flags word.
constexpr std::uint32_t argumentOffset(int index)
{
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    return std::uint32_t(offsetof(seccomp_data, args) + sizeof(std::uint64_t) * size_t(index));
#else
    return std::uint32_t(offsetof(seccomp_data, args) + sizeof(std::uint64_t) * size_t(index) + 4);
#endif
}

// System call `number` answered `action`, whatever its arguments.
void answer(Code &code, long number, std::uint32_t action)
{
    code.push_back(jump(BPF_JEQ, std::uint32_t(number), 0, 1));
    code.push_back(ret(action));
}

// System call `number` decided by `test`, entered with its argument
// `index` loaded and ending in a return of its own.
void byArgument(Code &code, long number, int index, const Code &test)
{
    code.push_back(jump(BPF_JEQ, std::uint32_t(number), 0, std::uint8_t(test.size() + 1)));
    code.push_back(statement(BPF_LD | BPF_W | BPF_ABS, argumentOffset(index)));
    code.insert(code.end(), test.begin(), test.end());
}

Code onlyIfOneOf(std::uint32_t first, std::uint32_t second)
{
    return {jump(BPF_JEQ, first, 1, 0), jump(BPF_JEQ, second, 0, 1), ret(kAllow), ret(refusal(EPERM))};
}

Code onlyIf(std::uint32_t value)
{
    return onlyIfOneOf(value, value);
}

Code noneOfTheBits(std::uint32_t bits)
{
    return {jump(BPF_JSET, bits, 0, 1), ret(refusal(EPERM)), ret(kAllow)};
}

Code oneOfTheValues(std::initializer_list<std::uint32_t> values)
{
    Code test;
    for (const std::uint32_t value : values) {
        test.push_back(jump(BPF_JEQ, value, 0, 1));
        test.push_back(ret(kAllow));
    }
    test.push_back(ret(refusal(EPERM)));
    return test;
}

// A pointer argument that must be null: both of its halves read.
void onlyWithNull(Code &code, long number, int index)
{
    constexpr std::uint32_t kOtherHalf = 4;
    const std::uint32_t low = argumentOffset(index);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    const std::uint32_t high = low + kOtherHalf;
#else
    const std::uint32_t high = low - kOtherHalf;
#endif
    code.push_back(jump(BPF_JEQ, std::uint32_t(number), 0, 6));
    code.push_back(statement(BPF_LD | BPF_W | BPF_ABS, low));
    code.push_back(jump(BPF_JEQ, 0, 0, 3));
    code.push_back(statement(BPF_LD | BPF_W | BPF_ABS, high));
    code.push_back(jump(BPF_JEQ, 0, 0, 1));
    code.push_back(ret(kAllow));
    code.push_back(ret(refusal(EPERM)));
}

// The calls that opening, measuring and drawing a document make, found by
// tracing the helper over a few hundred real files, and what the C
// library, Qt and fontconfig make around them. Reading metadata and
// contents, memory, time, its own threads and signals, writing on what it
// holds: nothing here names another process, creates anything on disk or
// opens a way out. Nor starts a thread: the helper's are all running by
// the time the filter is in place, and a filter cannot count them, so a
// clone of any kind is refused, and the threads a helper runs are those
// it had before.
constexpr long kAlwaysAllowed[] = {
    SYS_pread64,
    SYS_read,
    SYS_readv,
    SYS_preadv,
    SYS_lseek,
    SYS_close,
    SYS_fstat,
    SYS_newfstatat,
    SYS_statx,
    SYS_faccessat,
    SYS_faccessat2,
    SYS_readlinkat,
    SYS_getdents64,
    SYS_getcwd,
    SYS_fstatfs,
    SYS_statfs,
    SYS_fadvise64,
    SYS_write,
    SYS_writev,
    SYS_sendmsg,
    SYS_mmap,
    SYS_munmap,
    SYS_mprotect,
    SYS_mremap,
    SYS_madvise,
    SYS_brk,
    SYS_futex,
    SYS_set_robust_list,
    SYS_rseq,
    SYS_set_tid_address,
    SYS_sched_yield,
    SYS_getcpu,
    SYS_gettid,
    SYS_getpid,
    SYS_getppid,
    SYS_getuid,
    SYS_geteuid,
    SYS_getgid,
    SYS_getegid,
    SYS_nanosleep,
    SYS_clock_nanosleep,
    SYS_clock_gettime,
    SYS_clock_getres,
    SYS_gettimeofday,
    SYS_getrandom,
    SYS_uname,
    SYS_sysinfo,
    SYS_rt_sigaction,
    SYS_rt_sigprocmask,
    SYS_rt_sigreturn,
    SYS_sigaltstack,
    SYS_restart_syscall,
    SYS_exit,
    SYS_exit_group,
    // Narrows what the helper sees of the files: it can only lose by it.
    SYS_landlock_restrict_self,
#ifdef SYS_open
    SYS_stat,
    SYS_lstat,
    SYS_access,
    SYS_readlink,
    SYS_getrlimit,
    SYS_time,
#endif
};

Code filter()
{
    const auto self = std::uint32_t(::getpid());
    Code code{
        statement(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        jump(BPF_JEQ, kArchitecture, 1, 0),
        ret(kKill),
        statement(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
    };
#if defined(__x86_64__)
    code.push_back(jump(BPF_JGE, __X32_SYSCALL_BIT, 0, 1));
    code.push_back(ret(kKill));
#endif
    code.push_back(jump(BPF_JGT, kNewestKnown, 0, 1));
    code.push_back(ret(refusal(ENOSYS)));

    for (const long number : kAlwaysAllowed)
        answer(code, number, kAllow);

    // Files are opened for reading only.
    constexpr std::uint32_t kWriting = O_WRONLY | O_RDWR | O_CREAT | O_TRUNC | (O_TMPFILE & ~O_DIRECTORY);
    byArgument(code, SYS_openat, 2, noneOfTheBits(kWriting));
#ifdef SYS_open
    byArgument(code, SYS_open, 1, noneOfTheBits(kWriting));
#endif
    // The flags of the descriptors it holds and the seals of its memory
    // file, read only; no lock, lease, owner or signal set through a
    // descriptor.
    byArgument(code, SYS_fcntl, 1, oneOfTheValues({F_GETFD, F_SETFD, F_GETFL, F_DUPFD_CLOEXEC, F_GET_SEALS}));
    // Signals, limits and processors of its own only (0 names itself where
    // a pid is asked).
    for (const long number : {SYS_kill, SYS_tgkill, SYS_rt_sigqueueinfo, SYS_rt_tgsigqueueinfo})
        byArgument(code, number, 0, onlyIf(self));
    byArgument(code, SYS_prlimit64, 0, onlyIfOneOf(0, self));
    byArgument(code, SYS_sched_getaffinity, 0, onlyIfOneOf(0, self));
    // Its threads' names.
    byArgument(code, SYS_prctl, 0, oneOfTheValues({PR_SET_NAME, PR_GET_NAME}));
    // Sent on the stream it was given, never to an address.
    onlyWithNull(code, SYS_sendto, 4);
    // Its flags out of a filter's sight: the C library falls back on clone
    // and openat.
    answer(code, SYS_clone3, refusal(ENOSYS));
    answer(code, SYS_openat2, refusal(ENOSYS));

    code.push_back(ret(refusal(EPERM)));
    return code;
}

// Landlock, as the kernel knows it: the header of the build machine may
// be older than the kernel that runs the helper.
struct RulesetAttributes
{
    std::uint64_t handledAccessFs;
    std::uint64_t handledAccessNet;
    std::uint64_t scoped;
};

// Every kind of file access the kernel's Landlock version knows of: all
// are refused outside the rules.
std::uint64_t handledAccess(int version)
{
    std::uint64_t access = (1ULL << 13) - 1; // execute … make symlink (version 1)
    if (version >= 2)
        access |= 1ULL << 13; // refer
    if (version >= 3)
        access |= 1ULL << 14; // truncate
    if (version >= 5)
        access |= 1ULL << 15; // ioctl on devices
    return access;
}

constexpr std::uint64_t kReadOnly = (1ULL << 2) | (1ULL << 3); // read file, read folder
// Version 6: no abstract socket of a process outside. Signals are left to
// the system-call filter: scoped here, they would also stop the one the
// system sends the group's keeper when the helper ends.
constexpr std::uint64_t kScopes = 1ULL << 0;

int g_ruleset = -1;

} // namespace

namespace HelperConfinement {

bool prepareFileView(const char *const *readableFolders, int count)
{
#ifdef SYS_landlock_create_ruleset
    const long version = ::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
    if (version < 1)
        return false;
    RulesetAttributes attributes{handledAccess(int(version)), 0, version >= 6 ? kScopes : 0};
    // The size tells the kernel which fields this version reads.
    const size_t size = version >= 6 ? sizeof attributes
        : version >= 4               ? offsetof(RulesetAttributes, scoped)
                                     : offsetof(RulesetAttributes, handledAccessNet);
    const int ruleset = int(::syscall(SYS_landlock_create_ruleset, &attributes, size, 0u));
    if (ruleset < 0)
        return false;
    ::fcntl(ruleset, F_SETFD, FD_CLOEXEC);
    for (int i = 0; i < count; ++i) {
        const int folder = ::open(readableFolders[i], O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (folder < 0)
            continue;
        landlock_path_beneath_attr rule{kReadOnly, folder};
        ::syscall(SYS_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &rule, 0u);
        ::close(folder);
    }
    g_ruleset = ruleset;
    return true;
#else
    return false;
#endif
}

bool restrictThisThread()
{
#ifdef SYS_landlock_restrict_self
    // Needs no privilege: new ones can no longer be gained since the
    // system-call filter.
    return g_ruleset >= 0 && ::syscall(SYS_landlock_restrict_self, g_ruleset, 0u) == 0;
#else
    return false;
#endif
}

FileView restrictFileView(const std::function<bool()> &otherThreads)
{
    if (g_ruleset < 0)
        return FileView::Unsupported;
    bool restricted = restrictThisThread();
    // A thread left out would see every file: all of them, or none counts.
    if (restricted && otherThreads)
        restricted = otherThreads();
    ::close(g_ruleset);
    g_ruleset = -1;
    return restricted ? FileView::Restricted : FileView::Unsupported;
}

bool dieWithParent(pid_t parent)
{
    return ::prctl(PR_SET_PDEATHSIG, SIGKILL) == 0 && ::getppid() == parent;
}

bool offerToTheMemoryKiller()
{
    const int fd = ::open("/proc/self/oom_score_adj", O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // The highest score: raising it needs no privilege.
    constexpr char kFirst[] = "1000";
    const bool written = ::write(fd, kFirst, sizeof kFirst - 1) == ssize_t(sizeof kFirst - 1);
    return ::close(fd) == 0 && written;
}

int boundedMemoryFile(unsigned long long capacity)
{
    const int fd = ::memfd_create("ormelune-page", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0)
        return -1;
    // Its size set once, then sealed against any change of it: the seals
    // hold against whoever holds the file, the seal on seals against
    // their removal. The pages cost memory only once written.
    if (::ftruncate(fd, off_t(capacity)) != 0
        || ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool limitTo(int resource, unsigned long long wanted)
{
    rlimit now{};
    if (::getrlimit(resource, &now) != 0)
        return false;
    rlim_t value = rlim_t(wanted);
    if (now.rlim_max != RLIM_INFINITY && now.rlim_max < value)
        value = now.rlim_max;
    const rlimit bounds{value, value};
    return ::setrlimit(resource, &bounds) == 0;
}

bool startGroupKeeper()
{
    const pid_t helper = ::getpid();
    if (::getpgrp() != helper && ::setpgid(0, 0) != 0)
        return false;
    // Blocked before the fork, so that the keeper cannot miss its signal.
    sigset_t wake, before;
    sigemptyset(&wake);
    sigaddset(&wake, SIGUSR1);
    if (::sigprocmask(SIG_BLOCK, &wake, &before) != 0)
        return false;
    const pid_t keeper = ::fork();
    if (keeper != 0) {
        ::sigprocmask(SIG_SETMASK, &before, nullptr);
        return keeper > 0;
    }
    // The keeper holds nothing of the helper's: the program must see the
    // channel close as soon as the helper ends.
    sigset_t all;
    sigfillset(&all);
    ::sigprocmask(SIG_BLOCK, &all, nullptr);
    if (::syscall(SYS_close_range, 0u, ~0u, 0u) != 0)
        for (int fd = 0; fd < 1024; ++fd)
            ::close(fd);
    ::prctl(PR_SET_PDEATHSIG, SIGUSR1);
    // Woken when the helper ends; a stray signal from elsewhere changes
    // nothing while it still runs.
    while (::getppid() == helper) {
        siginfo_t info;
        ::sigwaitinfo(&wake, &info);
    }
    ::kill(-helper, SIGKILL);
    ::syscall(SYS_exit_group, 0);
    return false;
}

bool installSystemCallFilter()
{
#if defined(__x86_64__) || defined(__aarch64__)
    Code code = filter();
    const sock_fprog program{static_cast<unsigned short>(code.size()), code.data()};
    // Needed to filter without privileges; nothing is gained by a program
    // this process could run anyway.
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        return false;
    return ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_TSYNC, &program) == 0;
#else
    return false; // no filter written for this architecture: nothing is drawn
#endif
}

} // namespace HelperConfinement

} // namespace ormelune
