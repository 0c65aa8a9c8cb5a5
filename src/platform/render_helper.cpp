#include "platform/render_helper.h"

#include "platform/render_helper_protocol.h"

#include <QCoreApplication>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

// How often a wait looks at the caller's cancel check.
constexpr int kPollSliceMs = 20;

QString &executableOverride()
{
    static QString path;
    return path;
}

std::atomic<int> g_started{0};
std::atomic<int> g_running{0};

// A killed helper is reaped on a thread of its own: the kernel may take a
// moment to take back gigabytes, and nobody waits for that.
void reapInBackground(pid_t pid)
{
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        --g_running;
    }).detach();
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

bool RenderHelper::readExactly(qsizetype size, QByteArray &out)
{
    while (m_buffer.size() < size) {
        if (!waitReadable())
            return false;
        const qsizetype want = qMax<qsizetype>(65536, qMin<qsizetype>(size - m_buffer.size(), 8 << 20));
        const qsizetype old = m_buffer.size();
        m_buffer.resize(old + want);
        const ssize_t n = ::recv(m_socket, m_buffer.data() + old, size_t(want), 0);
        m_buffer.resize(old + qMax<ssize_t>(0, n));
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0) {   // the helper ended: its cap, a crash, or a kill
            fail(m_pid.load() > 0 ? Failure::Crashed : Failure::Cancelled);
            return false;
        }
    }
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
        QByteArray more;
        if (!readExactly(m_buffer.size() + 1, more))
            return false;
        m_buffer.prepend(more);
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

QByteArray RenderHelper::renderBytes(int index, const QSize &pixels, bool png, QSize *size)
{
    if (m_socket < 0 || m_pid.load() <= 0) {
        m_failure = Failure::NotStarted;   // nothing open: killed since, or never opened
        return {};
    }
    const QByteArray request = "render " + QByteArray::number(index) + ' ' + QByteArray::number(pixels.width()) + ' '
                               + QByteArray::number(pixels.height()) + (png ? " png\n" : " raw\n");
    QByteArray line;
    if (!send(request, {}) || !readLine(line))
        return {};
    const QList<QByteArray> words = line.split(' ');
    if (words.value(0) != "img") {
        m_failure = Failure::Refused;
        return {};
    }
    const QSize got(words.value(1).toInt(), words.value(2).toInt());
    const qsizetype length = words.value(3).toLongLong();
    const bool plausible = got.width() > 0 && got.height() > 0 && length >= 0
                           && (png || length == qint64(got.width()) * got.height() * 4);
    if (!plausible) {
        fail(Failure::Crashed);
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

QImage RenderHelper::render(int index, const QSize &pixels, std::chrono::milliseconds timeLimit,
                            const CancelCheck &cancelled)
{
    std::lock_guard guard(m_lock);
    m_deadline = std::chrono::steady_clock::now() + timeLimit;
    m_cancelled = &cancelled;
    QSize size;
    const QByteArray bytes = renderBytes(index, pixels, false, &size);
    m_cancelled = nullptr;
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
    const QByteArray bytes = renderBytes(index, pixels, true, nullptr);
    m_cancelled = nullptr;
    return bytes;
}
