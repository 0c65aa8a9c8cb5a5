#include "platform/helper_confinement.h"

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <linux/sockios.h>
#include <sched.h>
#include <sys/ioctl.h>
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

Code noneOfTheValues(std::initializer_list<std::uint32_t> values)
{
    Code test;
    for (const std::uint32_t value : values) {
        test.push_back(jump(BPF_JEQ, value, 0, 1));
        test.push_back(ret(refusal(EPERM)));
    }
    test.push_back(ret(kAllow));
    return test;
}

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

    // Reaching into another process.
    for (const long number : {SYS_ptrace, SYS_process_vm_readv, SYS_process_vm_writev, SYS_process_madvise,
                              SYS_pidfd_open, SYS_pidfd_getfd, SYS_pidfd_send_signal, SYS_kcmp})
        answer(code, number, refusal(EPERM));
    // Signals to itself only, its threads included.
    for (const long number : {SYS_kill, SYS_tkill, SYS_tgkill, SYS_rt_sigqueueinfo, SYS_rt_tgsigqueueinfo})
        byArgument(code, number, 0, onlyIf(self));
    // Its own limits only: another process's file-size or memory limit would
    // break the program's writes.
    byArgument(code, SYS_prlimit64, 0, onlyIfOneOf(0, self));
    // Signals sent by the system on its behalf, to an owner it names.
    byArgument(code, SYS_fcntl, 1, noneOfTheValues({F_SETOWN, F_SETOWN_EX}));
    byArgument(code, SYS_ioctl, 1, noneOfTheValues({TIOCSTI, FIOSETOWN, SIOCSPGRP}));
    byArgument(code, SYS_prctl, 0, noneOfTheValues({PR_SET_PDEATHSIG}));

    // New processes, programs, sessions and groups: threads alone.
    constexpr std::uint32_t kNamespaces =
        CLONE_NEWNS | CLONE_NEWCGROUP | CLONE_NEWUTS | CLONE_NEWIPC | CLONE_NEWUSER | CLONE_NEWPID | CLONE_NEWNET;
    byArgument(
        code, SYS_clone, 0,
        {jump(BPF_JSET, CLONE_THREAD, 0, 2), jump(BPF_JSET, kNamespaces, 1, 0), ret(kAllow), ret(refusal(EPERM))});
    answer(code, SYS_clone3, refusal(ENOSYS));
    for (const long number : {SYS_execve, SYS_execveat, SYS_setsid, SYS_setpgid})
        answer(code, number, refusal(EPERM));
#ifdef SYS_fork
    answer(code, SYS_fork, refusal(EPERM));
    answer(code, SYS_vfork, refusal(EPERM));
#endif

    // Files: read, never written, created, moved or changed.
    constexpr std::uint32_t kWriting = O_WRONLY | O_RDWR | O_CREAT | O_TRUNC | (O_TMPFILE & ~O_DIRECTORY);
    byArgument(code, SYS_openat, 2, noneOfTheBits(kWriting));
    answer(code, SYS_openat2, refusal(ENOSYS));
    for (const long number : {SYS_truncate, SYS_renameat, SYS_renameat2, SYS_unlinkat, SYS_mkdirat, SYS_linkat,
                              SYS_symlinkat, SYS_mknodat, SYS_fchmod, SYS_fchmodat, SYS_fchown, SYS_fchownat})
        answer(code, number, refusal(EPERM));
#ifdef SYS_open
    byArgument(code, SYS_open, 1, noneOfTheBits(kWriting));
    for (const long number : {SYS_creat, SYS_rename, SYS_unlink, SYS_rmdir, SYS_mkdir, SYS_link, SYS_symlink, SYS_mknod,
                              SYS_chmod, SYS_chown, SYS_lchown})
        answer(code, number, refusal(EPERM));
#endif

    // No way out but the channel it was given.
    for (const long number : {SYS_socket, SYS_io_uring_setup, SYS_io_uring_enter, SYS_io_uring_register})
        answer(code, number, refusal(EPERM));

    code.push_back(ret(kAllow));
    return code;
}

} // namespace

namespace HelperConfinement {

bool dieWithParent(pid_t parent)
{
    return ::prctl(PR_SET_PDEATHSIG, SIGKILL) == 0 && ::getppid() == parent;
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
