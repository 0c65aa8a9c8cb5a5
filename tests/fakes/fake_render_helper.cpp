// A stand-in for ormelune-render, as a helper taken over by a hostile file
// would behave: it reads the program's requests and answers each with the
// next entry of ORMELUNE_FAKE_ANSWERS ('|' between entries), then falls
// silent. Plain C++, nothing loaded that could open a descriptor of its own.
// Started with --parent, as the program starts its helpers, it ties itself
// to the program and keeps its process group as the real helper does.
//
// An entry is written as it stands, unless it is one of:
//   @<verb> <entry>    answers every request of that verb (open, data,
//                      render, size, sizes) with <entry>, before the
//                      entries in turn
//   !silent            never answers
//   !flood <text>      writes the text, then bytes without end (no newline)
//   !shm <w> <h>       "shm w h n" with a sealed memory file of w × h × 4 bytes
//   !page              a black page of the size the render asks, as a sealed
//                      memory file (shm) or raw pixels
//   !hex <hex>         writes the bytes the hex digits stand for
//   !cue <file> <entry>  waits until the file exists, then answers <entry>
//   !poke <file>       writes a byte to every descriptor from 3 up, puts the
//                      count of those that took it in the file, answers
//                      "ok 1\n100 100\n"
//   !fork <file>       forks a child that sleeps, puts its pid in the file,
//                      answers "ok 1\n100 100\n"
//   !spin <ms> <text>  spends that much processor time, then writes the text
//   !takeover <file> <call>  confines itself as the real helper does, then
//                      tries the call (fakes/hostile_calls.h) and adds "<call>
//                      <errno name, or ok>" to the file; answers
//                      "ok 1\n100 100\n"
//   !reach <file>      without the confinement, and without any privilege,
//                      tries to read the program's memory and take its
//                      descriptors, and adds what each gave to the file;
//                      answers "ok 1\n100 100\n"
// The first entry may also be "!atstart <text>": the text written before
// any request is read, and the helper ends, as the real one does when it
// cannot confine itself.
// With ORMELUNE_FAKE_FDS set, it first lists its descriptors in that file,
// one "<fd> <what it points to>" line each. With ORMELUNE_FAKE_REQUESTS
// set, it adds "<its pid> <request line>" to that file for every request.

#include "fakes/hostile_calls.h"
#include "platform/helper_confinement.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <linux/io_uring.h>
#include <linux/sched.h>
#include <map>
#include <pthread.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace ormelune {

namespace {

int g_requestLog = -1;

void writeAll(const std::string &text)
{
    const char *data = text.data();
    size_t left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(STDOUT_FILENO, data, left);
        if (n <= 0)
            return;
        data += n;
        left -= size_t(n);
    }
}

void putInFile(const char *path, const std::string &text)
{
    if (FILE *f = std::fopen(path, "w")) {
        std::fputs(text.c_str(), f);
        std::fclose(f);
    }
}

void listDescriptors(const char *path)
{
    std::string listing;
    if (DIR *dir = ::opendir("/proc/self/fd")) {
        const int own = ::dirfd(dir);
        while (const dirent *entry = ::readdir(dir)) {
            if (entry->d_name[0] == '.' || std::atoi(entry->d_name) == own)
                continue;
            char target[512] = {};
            const std::string link = std::string("/proc/self/fd/") + entry->d_name;
            const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
            listing +=
                std::string(entry->d_name) + ' ' + (n > 0 ? std::string(target, size_t(n)) : std::string("?")) + '\n';
        }
        ::closedir(dir);
    }
    putInFile(path, listing);
}

// One request: its line, and the bytes that follow a "data" line.
bool readRequest(std::string &line)
{
    line.clear();
    char c;
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, &c, 1);
        if (n <= 0)
            return false;
        if (c == '\n')
            break;
        line += c;
    }
    if (g_requestLog >= 0) {
        const std::string entry = std::to_string(::getpid()) + ' ' + line + '\n';
        (void)!::write(g_requestLog, entry.data(), entry.size());
    }
    if (line.rfind("data ", 0) == 0) {
        long long left = std::atoll(line.c_str() + 5);
        char chunk[65536];
        while (left > 0) {
            const ssize_t n = ::read(STDIN_FILENO, chunk, size_t(left < 65536 ? left : 65536));
            if (n <= 0)
                return false;
            left -= n;
        }
    }
    return true;
}

void sendSealed(int w, int h)
{
    const size_t bytes = size_t(w) * size_t(h) * 4;
    const int fd = ::memfd_create("fake-page", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0 || ::ftruncate(fd, off_t(bytes)) != 0
        || ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0)
        return;
    const std::string line = "shm " + std::to_string(w) + ' ' + std::to_string(h) + ' ' + std::to_string(bytes) + '\n';
    iovec part{const_cast<char *>(line.data()), line.size()};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr *header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(header), &fd, sizeof(int));
    ::sendmsg(STDOUT_FILENO, &message, MSG_NOSIGNAL);
    ::close(fd);
}

std::string outcome(long result)
{
    if (result >= 0)
        return "ok";
    const char *name = ::strerrorname_np(errno);
    return name ? name : std::to_string(errno);
}

void addToFile(int fd, const std::string &line)
{
    (void)!::write(fd, line.data(), line.size());
}

// Without any privilege, as a helper run by the grower would be.
void dropPrivileges()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    ::syscall(SYS_capset, &header, data);
}

// Reaching into the program as a process of the same user may, unless the
// program keeps itself closed.
void reach(int report)
{
    dropPrivileges();
    const pid_t parent = ::getppid();
    const std::string mem = "/proc/" + std::to_string(parent) + "/mem";
    addToFile(report, "memory file " + outcome(::open(mem.c_str(), O_RDONLY | O_CLOEXEC)) + '\n');
    // The test's parent says where a byte of its own is.
    const char *at = std::getenv("ORMELUNE_FAKE_PEEK");
    char byte = 0;
    iovec local{&byte, 1};
    iovec remote{reinterpret_cast<void *>(std::strtoull(at ? at : "0", nullptr, 16)), 1};
    addToFile(report, "memory read " + outcome(::process_vm_readv(parent, &local, 1, &remote, 1, 0)) + '\n');
    const long pidfd = ::syscall(SYS_pidfd_open, parent, 0);
    addToFile(report, "descriptor taken " + outcome(::syscall(SYS_pidfd_getfd, pidfd, 0, 0)) + '\n');
}

void answer(const std::string &entry, const std::string &request);

void answerRender(const std::string &request)
{
    int page = 0, w = 0, h = 0;
    char mode[16] = {};
    if (std::sscanf(request.c_str(), "render %d %d %d %15s", &page, &w, &h, mode) != 4)
        return writeAll("fail\n");
    if (std::string(mode) == "shm")
        return sendSealed(w, h);
    const std::string pixels(size_t(w) * size_t(h) * 4, '\0');
    writeAll("img " + std::to_string(w) + ' ' + std::to_string(h) + ' ' + std::to_string(pixels.size()) + '\n');
    writeAll(pixels);
}

void answer(const std::string &entry, const std::string &request)
{
    auto argument = [&](size_t from) { return entry.substr(from); };
    if (entry == "!silent") {
        for (;;)
            ::pause();
    } else if (entry.rfind("!flood ", 0) == 0) {
        writeAll(argument(7));
        const std::string junk(65536, 'x');
        for (;;)
            writeAll(junk);
    } else if (entry.rfind("!shm ", 0) == 0) {
        int w = 0, h = 0;
        std::sscanf(entry.c_str() + 5, "%d %d", &w, &h);
        sendSealed(w, h);
    } else if (entry == "!page") {
        answerRender(request);
    } else if (entry.rfind("!hex ", 0) == 0) {
        std::string bytes;
        for (size_t i = 5; i + 1 < entry.size(); i += 2)
            bytes += char(std::stoi(entry.substr(i, 2), nullptr, 16));
        writeAll(bytes);
    } else if (entry.rfind("!cue ", 0) == 0) {
        const size_t space = entry.find(' ', 5);
        const std::string cue = entry.substr(5, space - 5);
        struct stat info;
        while (::stat(cue.c_str(), &info) != 0) {
            const timespec pause{0, 10 * 1000 * 1000};
            ::nanosleep(&pause, nullptr);
        }
        answer(space == std::string::npos ? std::string() : entry.substr(space + 1), request);
    } else if (entry.rfind("!poke ", 0) == 0) {
        int reached = 0;
        for (int fd = 3; fd < 1024; ++fd)
            reached += ::write(fd, "q", 1) == 1;
        putInFile(argument(6).c_str(), std::to_string(reached));
        writeAll("ok 1\n100 100\n");
    } else if (entry.rfind("!spin ", 0) == 0) {
        const size_t space = entry.find(' ', 6);
        const double seconds = std::atof(entry.c_str() + 6) / 1000.0;
        auto used = [] {
            timespec now{};
            ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
            return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
        };
        const double from = used();
        volatile unsigned long sink = 0;
        while (used() - from < seconds)
            for (int i = 0; i < 100000; ++i)
                sink = sink + unsigned(i);
        writeAll(space == std::string::npos ? std::string() : entry.substr(space + 1));
    } else if (entry.rfind("!fork ", 0) == 0) {
        const pid_t child = ::fork();
        if (child == 0) {
            for (;;)
                ::pause();
        }
        putInFile(argument(6).c_str(), std::to_string(child));
        writeAll("ok 1\n100 100\n");
    } else if (entry.rfind("!takeover ", 0) == 0) {
        const size_t space = entry.find(' ', 10);
        const std::string report = entry.substr(10, space - 10);
        const std::string call = space == std::string::npos ? std::string() : entry.substr(space + 1);
        // Opened before the filter, as the real helper holds its channel.
        const int fd = ::open(report.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (!HelperConfinement::installSystemCallFilter()) {
            addToFile(fd, call + " unfiltered\n");
        } else {
            addToFile(fd, call + ' ' + HostileCalls::attempt(call, report.substr(0, report.rfind('/'))) + '\n');
        }
        writeAll("ok 1\n100 100\n");
    } else if (entry.rfind("!reach ", 0) == 0) {
        const int fd = ::open(argument(7).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        reach(fd);
        writeAll("ok 1\n100 100\n");
    } else {
        writeAll(entry);
    }
}

std::string verbOf(const std::string &request)
{
    return request.substr(0, request.find(' '));
}

} // namespace

} // namespace ormelune

int main(int argc, char **argv)
{
    using namespace ormelune;
    if (const char *listing = std::getenv("ORMELUNE_FAKE_FDS"))
        listDescriptors(listing);
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--parent") == 0
            && (!HelperConfinement::dieWithParent(pid_t(std::atoll(argv[i + 1])))
                || !HelperConfinement::startGroupKeeper()))
            return 3;
    }
    if (const char *log = std::getenv("ORMELUNE_FAKE_REQUESTS"))
        g_requestLog = ::open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    std::vector<std::string> entries;
    std::map<std::string, std::string> standing;
    if (const char *answers = std::getenv("ORMELUNE_FAKE_ANSWERS")) {
        std::string all(answers);
        size_t from = 0;
        auto add = [&](const std::string &entry) {
            if (entry.rfind('@', 0) == 0 && entry.find(' ') != std::string::npos)
                standing[entry.substr(1, entry.find(' ') - 1)] = entry.substr(entry.find(' ') + 1);
            else
                entries.push_back(entry);
        };
        for (size_t bar; (bar = all.find('|', from)) != std::string::npos; from = bar + 1)
            add(all.substr(from, bar - from));
        add(all.substr(from));
    }
    if (!entries.empty() && entries.front().rfind("!atstart ", 0) == 0) {
        writeAll(entries.front().substr(9));
        return 3;
    }
    std::string request;
    size_t next = 0;
    while (readRequest(request)) {
        const auto it = standing.find(verbOf(request));
        if (it != standing.end())
            answer(it->second, request);
        else if (next < entries.size())
            answer(entries[next++], request);
    }
    return 0;
}
