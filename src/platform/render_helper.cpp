#include "platform/render_helper.h"

#include "platform/render_helper_protocol.h"

#include <QCoreApplication>
#include <QFile>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

// How often a wait looks at the caller's cancel check.
constexpr int kPollSliceMs = 20;
// Memory files passed by the helper and not yet taken: one per answer is
// all it has reason to send.
constexpr int kMaxQueuedFiles = 4;

struct Mapping
{
    void *address;
    size_t length;
};

void unmap(void *info)
{
    auto *mapping = static_cast<Mapping *>(info);
    ::munmap(mapping->address, mapping->length);
    delete mapping;
}

QString &executableOverride()
{
    static QString path;
    return path;
}

std::atomic<int> g_started{0};
std::atomic<int> g_running{0};

// Killed helpers are reaped by one thread kept for it: the kernel may take a
// moment to take back gigabytes, and nobody waits for that, not even for a
// thread to start (a closing view kills two helpers).
void reapInBackground(pid_t pid)
{
    struct Reaper
    {
        std::mutex lock;
        std::condition_variable wake;
        std::deque<pid_t> pids;
    };
    static Reaper *const reaper = [] {
        auto *r = new Reaper;   // lives as long as the program
        std::thread([r] {
            for (;;) {
                pid_t next;
                {
                    std::unique_lock guard(r->lock);
                    r->wake.wait(guard, [r] { return !r->pids.empty(); });
                    next = r->pids.front();
                    r->pids.pop_front();
                }
                int status = 0;
                while (::waitpid(next, &status, 0) < 0 && errno == EINTR) {
                }
                --g_running;
            }
        }).detach();
        return r;
    }();
    {
        std::lock_guard guard(reaper->lock);
        reaper->pids.push_back(pid);
    }
    reaper->wake.notify_one();
}

// The helper's high-water mark of resident memory, read while it lives (the
// kernel's figure at reaping would count this program too: the helper is
// spawned sharing our memory until it starts its own program).
void notePeak(int pid, std::atomic<qint64> &peakKb)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (pid <= 0 || !status.open(QIODevice::ReadOnly))
        return;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (!line.startsWith("VmHWM:"))
            continue;
        const qint64 kb = line.mid(6).trimmed().split(' ').first().toLongLong();
        if (kb > peakKb.load())
            peakKb.store(kb);
    }
}

} // namespace

RenderHelper::RenderHelper(qint64 memoryCapBytes, int cpuSeconds)
    : m_memoryCap(memoryCapBytes), m_cpuSeconds(cpuSeconds), m_peakKb(std::make_shared<std::atomic<qint64>>(-1))
{
}

RenderHelper::~RenderHelper()
{
    kill();
    if (m_socket >= 0)
        ::close(m_socket);
    dropFiles();
}

void RenderHelper::dropFiles()
{
    for (const int fd : std::as_const(m_files))
        ::close(fd);
    m_files.clear();
}

QImage RenderHelper::imageFromSealedMemory(int fd, const QSize &size)
{
    if (fd < 0 || size.width() <= 0 || size.height() <= 0)
        return {};
    const qint64 bytes = qint64(size.width()) * size.height() * 4;
    if (size.width() > INT_MAX / 4 || bytes > qint64(PdfPageRenderer::kDefaultMaxSide) * PdfPageRenderer::kDefaultMaxSide * 4)
        return {};
    // The helper may have been taken over by the file it draws: only a file
    // that can no longer shrink (a fault on reading a page gone) nor change
    // is mapped.
    const int seals = ::fcntl(fd, F_GET_SEALS);
    constexpr int kNeeded = F_SEAL_SHRINK | F_SEAL_WRITE;
    struct stat info{};
    if (seals < 0 || (seals & kNeeded) != kNeeded || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)
        || info.st_size < bytes)
        return {};
    void *address = ::mmap(nullptr, size_t(bytes), PROT_READ, MAP_SHARED, fd, 0);
    if (address == MAP_FAILED)
        return {};
    auto *mapping = new Mapping{address, size_t(bytes)};
    // Read-only pixels: the image is copied if anyone ever paints on it.
    QImage image(static_cast<const uchar *>(address), size.width(), size.height(), size.width() * 4,
                 QImage::Format_RGB32, unmap, mapping);
    if (image.isNull())
        unmap(mapping);
    return image;
}

QString RenderHelper::executablePath()
{
    if (!executableOverride().isEmpty())
        return executableOverride();
    return QCoreApplication::applicationDirPath() + QStringLiteral("/ormelune-render");
}

void RenderHelper::setExecutablePathForTesting(const QString &path) { executableOverride() = path; }
int RenderHelper::startedCount() { return g_started.load(); }
int RenderHelper::runningCount() { return g_running.load(); }

void RenderHelper::kill()
{
    const int pid = m_pid.exchange(-1);
    if (pid <= 0)
        return;
    notePeak(pid, *m_peakKb);
    ::kill(pid, SIGKILL);
    reapInBackground(pid);
}

void RenderHelper::fail(Failure failure)
{
    m_failure = failure;
    kill();
    if (m_socket >= 0) {
        ::close(m_socket);
        m_socket = -1;
    }
    m_buffer.clear();
    dropFiles();
}

bool RenderHelper::ensureStarted()
{
    if (m_socket >= 0 && m_pid.load() > 0)
        return true;
    if (m_socket >= 0) {   // killed from another thread meanwhile
        ::close(m_socket);
        m_socket = -1;
    }
    m_buffer.clear();
    dropFiles();
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return false;
    const QByteArray program = QFile::encodeName(executablePath());
    const QByteArray memoryMb = QByteArray::number(qMax<qint64>(1, m_memoryCap / (1024 * 1024)));
    const QByteArray cpu = QByteArray::number(m_cpuSeconds);
    QList<QByteArray> args{program, RenderHelperProtocol::kServeOption, RenderHelperProtocol::kMemoryOption, memoryMb};
    if (m_cpuSeconds > 0)
        args << RenderHelperProtocol::kCpuOption << cpu;
    std::vector<char *> argv;
    for (QByteArray &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pair[1], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pair[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, program.constData(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pair[1]);
    if (rc != 0) {
        ::close(pair[0]);
        return false;
    }
    ++g_started;
    ++g_running;
    m_socket = pair[0];
    m_pid.store(pid);
    return true;
}

bool RenderHelper::waitReadable()
{
    for (;;) {
        if (m_cancelled && *m_cancelled && (*m_cancelled)()) {
            fail(Failure::Cancelled);
            return false;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(m_deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            fail(Failure::TimedOut);
            return false;
        }
        notePeak(m_pid.load(), *m_peakKb);
        pollfd fd{m_socket, POLLIN, 0};
        const int n = ::poll(&fd, 1, int(qMin<qint64>(left.count(), kPollSliceMs)));
        if (n < 0 && errno != EINTR) {
            fail(Failure::Crashed);
            return false;
        }
        if (n > 0)
            return true;
    }
}

bool RenderHelper::receive(qsizetype wanted)
{
    if (!waitReadable())
        return false;
    const qsizetype want = qBound(qsizetype(65536), wanted, qsizetype(8) << 20);
    const qsizetype old = m_buffer.size();
    m_buffer.resize(old + want);
    iovec part{m_buffer.data() + old, size_t(want)};
    alignas(cmsghdr) char control[CMSG_SPACE(kMaxQueuedFiles * sizeof(int))];
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const ssize_t n = ::recvmsg(m_socket, &message, MSG_CMSG_CLOEXEC);
    m_buffer.resize(old + qMax<ssize_t>(0, n));
    if (n > 0) {
        for (cmsghdr *c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
            if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS)
                continue;
            const size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
            for (size_t i = 0; i < count; ++i) {
                int fd;
                std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof fd);
                m_files.append(fd);
            }
        }
        if (m_files.size() > kMaxQueuedFiles || (message.msg_flags & MSG_CTRUNC)) {
            fail(Failure::Crashed);
            return false;
        }
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN))
        return true;
    if (n <= 0) {   // the helper ended: its cap, a crash, or a kill
        fail(m_pid.load() > 0 ? Failure::Crashed : Failure::Cancelled);
        return false;
    }
    return true;
}

bool RenderHelper::readExactly(qsizetype size, QByteArray &out)
{
    // Grown as the bytes come, never to the length the helper claims.
    while (m_buffer.size() < size)
        if (!receive(size - m_buffer.size()))
            return false;
    out = m_buffer.left(size);
    m_buffer.remove(0, size);
    return true;
}

bool RenderHelper::readLine(QByteArray &line)
{
    for (;;) {
        const qsizetype end = m_buffer.indexOf('\n');
        if (end >= 0) {
            line = m_buffer.left(end);
            m_buffer.remove(0, end + 1);
            return true;
        }
        if (m_buffer.size() > RenderHelperProtocol::kMaxLine) {
            fail(Failure::Crashed);
            return false;
        }
        if (!receive(0))
            return false;
    }
}

bool RenderHelper::send(const QByteArray &head, const QByteArray &payload)
{
    for (const QByteArray *part : {&head, &payload}) {
        const char *data = part->constData();
        qsizetype left = part->size();
        while (left > 0) {
            if (m_cancelled && *m_cancelled && (*m_cancelled)()) {
                fail(Failure::Cancelled);
                return false;
            }
            if (std::chrono::steady_clock::now() >= m_deadline) {
                fail(Failure::TimedOut);
                return false;
            }
            pollfd fd{m_socket, POLLOUT, 0};
            if (::poll(&fd, 1, kPollSliceMs) <= 0)
                continue;
            const ssize_t n = ::send(m_socket, data, size_t(left), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            if (n <= 0) {
                fail(Failure::Crashed);
                return false;
            }
            data += n;
            left -= n;
        }
    }
    return true;
}

RenderHelper::Opened RenderHelper::readOpened()
{
    Opened opened;
    QByteArray line;
    if (!readLine(line))
        return opened;
    const QList<QByteArray> words = line.split(' ');
    if (words.value(0) == "err") {
        m_failure = Failure::Refused;
        opened.error = PdfPageRenderer::Error(words.value(1).toInt());
        return opened;
    }
    bool ok = false;
    const int pages = words.value(1).toInt(&ok);
    if (words.value(0) != "ok" || !ok || pages < 0) {
        fail(Failure::Crashed);
        return opened;
    }
    opened.pageCount = pages;
    if (pages > 0) {
        if (!readLine(line))
            return {};
        const QList<QByteArray> size = line.split(' ');
        opened.firstPageSize = QSizeF(size.value(0).toDouble(), size.value(1).toDouble());
    }
    opened.ok = true;
    m_failure = Failure::None;
    return opened;
}

RenderHelper::Opened RenderHelper::open(const QString &absPath, std::chrono::milliseconds timeLimit,
                                        const CancelCheck &cancelled)
{
    return openWith("open " + absPath.toUtf8().toHex() + '\n', {}, timeLimit, cancelled);
}

RenderHelper::Opened RenderHelper::openData(const QByteArray &bytes, std::chrono::milliseconds timeLimit,
                                            const CancelCheck &cancelled)
{
    return openWith("data " + QByteArray::number(bytes.size()) + '\n', bytes, timeLimit, cancelled);
}

RenderHelper::Opened RenderHelper::openWith(const QByteArray &command, const QByteArray &payload,
                                            std::chrono::milliseconds timeLimit, const CancelCheck &cancelled)
{
    std::lock_guard guard(m_lock);
    m_deadline = std::chrono::steady_clock::now() + timeLimit;
    m_cancelled = &cancelled;
    Opened opened;
    if (!ensureStarted())
        m_failure = Failure::NotStarted;
    else if (send(command, payload))
        opened = readOpened();
    m_cancelled = nullptr;
    return opened;
}

QByteArray RenderHelper::renderBytes(int index, const QSize &pixels, const QByteArray &mode, QSize *size,
                                     QImage *mapped)
{
    if (m_socket < 0 || m_pid.load() <= 0) {
        m_failure = Failure::NotStarted;   // nothing open: killed since, or never opened
        return {};
    }
    const bool png = mode == "png";
    const QByteArray request = "render " + QByteArray::number(index) + ' ' + QByteArray::number(pixels.width()) + ' '
                               + QByteArray::number(pixels.height()) + ' ' + mode + '\n';
    dropFiles();
    QByteArray line;
    if (!send(request, {}) || !readLine(line))
        return {};
    const QList<QByteArray> words = line.split(' ');
    const bool shared = words.value(0) == "shm" && mode == "shm";
    if (words.value(0) != "img" && !shared) {
        m_failure = Failure::Refused;
        return {};
    }
    const QSize got(words.value(1).toInt(), words.value(2).toInt());
    const qsizetype length = words.value(3).toLongLong();
    const bool plausible = got.width() > 0 && got.height() > 0 && length >= 0
                           && (png || length == qint64(got.width()) * got.height() * 4);
    if (!plausible || (shared && m_files.isEmpty())) {
        fail(Failure::Crashed);
        return {};
    }
    if (shared) {
        const int fd = m_files.takeFirst();
        *mapped = imageFromSealedMemory(fd, got);
        ::close(fd);
        dropFiles();
        if (mapped->isNull()) {
            fail(Failure::Crashed);
            return {};
        }
        m_failure = Failure::None;
        return {};
    }
    QByteArray payload;
    if (!readExactly(length, payload))
        return {};
    m_failure = Failure::None;
    if (size)
        *size = got;
    return payload;
}

QSizeF RenderHelper::pageSize(int index, std::chrono::milliseconds timeLimit, const CancelCheck &cancelled)
{
    std::lock_guard guard(m_lock);
    m_deadline = std::chrono::steady_clock::now() + timeLimit;
    m_cancelled = &cancelled;
    QSizeF size;
    QByteArray line;
    if (m_socket < 0 || m_pid.load() <= 0) {
        m_failure = Failure::NotStarted;
    } else if (send("size " + QByteArray::number(index) + '\n', {}) && readLine(line)) {
        const QList<QByteArray> words = line.split(' ');
        size = QSizeF(words.value(0).toDouble(), words.value(1).toDouble());
        m_failure = Failure::None;
    }
    m_cancelled = nullptr;
    return size.isValid() && !size.isEmpty() ? size : QSizeF();
}

QImage RenderHelper::render(int index, const QSize &pixels, std::chrono::milliseconds timeLimit,
                            const CancelCheck &cancelled)
{
    std::lock_guard guard(m_lock);
    m_deadline = std::chrono::steady_clock::now() + timeLimit;
    m_cancelled = &cancelled;
    QSize size;
    QImage mapped;
    const QByteArray bytes = renderBytes(index, pixels, "shm", &size, &mapped);
    m_cancelled = nullptr;
    if (!mapped.isNull())
        return mapped;
    if (bytes.isEmpty())
        return {};
    QImage image(size, QImage::Format_RGB32);
    if (image.isNull() || image.sizeInBytes() != bytes.size())
        return {};
    std::memcpy(image.bits(), bytes.constData(), size_t(bytes.size()));
    return image;
}

QByteArray RenderHelper::renderPng(int index, const QSize &pixels, std::chrono::milliseconds timeLimit,
                                   const CancelCheck &cancelled)
{
    std::lock_guard guard(m_lock);
    m_deadline = std::chrono::steady_clock::now() + timeLimit;
    m_cancelled = &cancelled;
    const QByteArray bytes = renderBytes(index, pixels, "png", nullptr, nullptr);
    m_cancelled = nullptr;
    return bytes;
}
