// A stand-in for ormelune-render, as a helper taken over by a hostile file
// would behave: it reads the program's requests and answers each with the
// next entry of ORMELUNE_FAKE_ANSWERS ('|' between entries), then falls
// silent. Plain C++, nothing loaded that could open a descriptor of its own.
//
// An entry is written as it stands, unless it is one of:
//   !silent            never answers
//   !flood <text>      writes the text, then bytes without end (no newline)
//   !shm <w> <h>       "shm w h n" with a sealed memory file of w × h × 4 bytes
//   !poke <file>       writes a byte to every descriptor from 3 up, puts the
//                      count of those that took it in the file, answers
//                      "ok 1\n100 100\n"
//   !fork <file>       forks a child that sleeps, puts its pid in the file,
//                      answers "ok 1\n100 100\n"
//   !spin <ms> <text>  spends that much processor time, then writes the text
// With ORMELUNE_FAKE_FDS set, it first lists its descriptors in that file,
// one "<fd> <what it points to>" line each.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <ctime>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace ormelune {

namespace {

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
            listing += std::string(entry->d_name) + ' ' + (n > 0 ? std::string(target, size_t(n)) : std::string("?")) + '\n';
        }
        ::closedir(dir);
    }
    putInFile(path, listing);
}

// One request: a line, and the bytes that follow a "data" line.
bool readRequest()
{
    std::string line;
    char c;
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, &c, 1);
        if (n <= 0)
            return false;
        if (c == '\n')
            break;
        line += c;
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
}

void answer(const std::string &entry)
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
    } else {
        writeAll(entry);
    }
}

} // namespace

} // namespace ormelune

int main()
{
    using namespace ormelune;
    if (const char *listing = std::getenv("ORMELUNE_FAKE_FDS"))
        listDescriptors(listing);
    std::vector<std::string> entries;
    if (const char *answers = std::getenv("ORMELUNE_FAKE_ANSWERS")) {
        std::string all(answers);
        size_t from = 0;
        for (size_t bar; (bar = all.find('|', from)) != std::string::npos; from = bar + 1)
            entries.push_back(all.substr(from, bar - from));
        entries.push_back(all.substr(from));
    }
    for (const std::string &entry : entries) {
        if (!readRequest())
            return 0;
        answer(entry);
    }
    while (readRequest()) {
    }
    return 0;
}
