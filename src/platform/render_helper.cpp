/*
 * Drives a child process that reads PDFs, over a socket pair carrying text lines, raw bytes and
 * memory-file descriptors. An open starts a helper and sends it the document; size and render
 * requests then pass through readyForRequest(), which may reopen that document in a new helper.
 * Each public request holds m_lock and sets the deadline and cancel check that send() and
 * waitReadable() consult. Answers are checked before use, and one that does not fit ends the
 * helper through refuse(). kill() takes no lock, so another thread can stop a request under way.
 */
#include "platform/render_helper.h"

#include "platform/child_process.h"
#include "platform/plain_png.h"
#include "platform/render_helper_protocol.h"
#include "utils/log.h"
#include "utils/seam.h"

#include <QCoreApplication>
#include <QFile>
#include <cerrno>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace ormelune {

namespace {

// How often a wait looks at the caller's cancel check.
constexpr int kPollSliceMs = 20;
// Memory files passed by the helper and not yet taken: one per answer is
// all it has reason to send.
constexpr int kMaxQueuedFiles = 4;

ORMELUNE_SEAM(ExecutableOverride, QString);

std::atomic<int> g_started{0};
// Falls when a helper is reaped, not when it is killed, so it can lag a little behind kill().
std::atomic<int> g_running{0};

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
        // A line such as "VmHWM:   12345 kB" gives 12345.
        const qint64 kb = line.mid(6).trimmed().split(' ').first().toLongLong();
        if (kb > peakKb.load())
            peakKb.store(kb);
    }
}

// Processor time the process has used so far, in seconds; 0 when unknown.
double cpuSecondsUsed(int pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    // The fields after the command's name, which may hold spaces: state is
    // the first of them, user and system time the 12th and 13th.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    const long ticks = sysconf(_SC_CLK_TCK);
    // The 0 returned here makes worn() treat the helper as unused.
    if (fields.size() < 13 || ticks <= 0)
        return 0;
    // For example 250 user and 50 system ticks at 100 ticks a second make 3 seconds.
    return double(fields.at(11).toLongLong() + fields.at(12).toLongLong()) / double(ticks);
}

// The words of an answer's line after its verb, as whole numbers: exactly
// `count` of them, nothing else.
std::optional<QList<qint64>> wholeNumbers(const QList<QByteArray> &words, int count)
{
    // "ok 12" is two words for a count of 1. A doubled space makes an empty word and is refused
    // too.
    if (words.size() != count + 1)
        return std::nullopt;
    QList<qint64> numbers;
    for (int i = 1; i <= count; ++i) {
        bool ok = false;
        numbers.append(words.at(i).toLongLong(&ok));
        if (!ok)
            return std::nullopt;
    }
    return numbers;
}

// A page size as the helper writes it: "0 0" for an unusable page (an empty
// size), else two finite numbers no smaller and no larger than any sheet.
std::optional<QSizeF> pageSizeFrom(const QByteArray &line)
{
    const QList<QByteArray> words = line.split(' ');
    if (words.size() != 2)
        return std::nullopt;
    if (words.at(0) == "0" && words.at(1) == "0")
        return QSizeF();
    bool okW = false, okH = false;
    const double w = words.at(0).toDouble(&okW);
    const double h = words.at(1).toDouble(&okH);
    auto usable = [](double side) {
        return std::isfinite(side) && side >= RenderHelperProtocol::kMinPagePoints
            && side <= RenderHelperProtocol::kMaxPagePoints;
    };
    if (!okW || !okH || !usable(w) || !usable(h))
        return std::nullopt;
    return QSizeF(w, h);
}

// Only the codes that name a reason count. None after "err", or an unknown number, makes
// readOpened() treat the answer as malformed.
bool isRefusal(qint64 code)
{
    switch (PdfOpenError(code)) {
    case PdfOpenError::NotFound:
    case PdfOpenError::NotPdf:
    case PdfOpenError::Damaged:
    case PdfOpenError::Encrypted: return true;
    case PdfOpenError::None: return false;
    }
    return false;
}

// The hard processor limit this program runs under, which its helpers
// inherit and keep; INT_MAX when there is none.
int inheritedCpuSeconds()
{
    rlimit limit{};
    // A failed call counts as no limit, so the helper's own budget then stands alone.
    if (::getrlimit(RLIMIT_CPU, &limit) != 0 || limit.rlim_max == RLIM_INFINITY)
        return INT_MAX;
    return int(qMin<rlim_t>(limit.rlim_max, INT_MAX));
}

// The most bytes a PNG of w × h may honestly take: every pixel stored
// uncompressed with its alpha, a filter byte per row, and the format's and
// the compressor's overhead, generously.
qint64 pngBound(qint64 w, qint64 h)
{
    // For 100 × 100 pixels: 100 × 401 = 40100 bytes, plus 626, plus 65536, so 106262 at most.
    // Callers bound both sides first, which keeps the product small.
    const qint64 raw = h * (1 + 4 * w);
    return raw + raw / 64 + 65536;
}

} // namespace

// The budget is held between 1 second and the inherited hard limit: 60 asked under a limit of 30
// becomes 30, so worn() reckons with the time the helper can really use. The peak starts at -1,
// meaning not read yet.
RenderHelper::RenderHelper(qint64 memoryCapBytes, int cpuSeconds)
    : m_memoryCap(memoryCapBytes),
      m_cpuSeconds(qMax(1, qMin(cpuSeconds, inheritedCpuSeconds()))),
      m_peakKb(std::make_shared<std::atomic<qint64>>(-1))
{
}

// Does not wait for the helper to die: kill() leaves the reaping to the background.
RenderHelper::~RenderHelper()
{
    kill();
    closeChannel();
}

// Received descriptors belong to this object until renderBytes() takes one; those left over must
// be closed here or they leak.
void RenderHelper::dropFiles()
{
    for (const int fd : std::as_const(m_files))
        ::close(fd);
    m_files.clear();
}

// Bytes and files still queued go with the socket, or the next helper's first answer would be read
// from the last one's leftovers. Harmless when already closed.
void RenderHelper::closeChannel()
{
    if (m_socket >= 0) {
        ::close(m_socket);
        m_socket = -1;
    }
    m_buffer.clear();
    dropFiles();
}

// Null on any failure. The descriptor stays the caller's to close.
QImage RenderHelper::imageFromMemoryFile(int fd, const QSize &size)
{
    // Both sides are bounded before they are multiplied into a byte count.
    if (fd < 0 || size.width() <= 0 || size.height() <= 0 || size.width() > RenderHelperProtocol::kMaxSide
        || size.height() > RenderHelperProtocol::kMaxSide)
        return {};
    const qint64 bytes = qint64(size.width()) * size.height() * 4;
    // A memory file only (one that can carry seals): reading it never waits
    // on a disk, a pipe or a device, whatever the helper sends.
    struct stat info
    { };
    if (::fcntl(fd, F_GET_SEALS) < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < bytes)
        return {};
    // Copied out at once: the helper draws its next page into the same file.
    QImage image(size, QImage::Format_RGB32);
    // The rows are read as one block, which holds only if the image has no padding between them.
    if (image.isNull() || image.sizeInBytes() != bytes)
        return {};
    auto *to = reinterpret_cast<char *>(image.bits());
    qint64 done = 0;
    while (done < bytes) {
        // Reads at a given offset, since the file position is shared with whoever else holds this
        // open file. Getting nothing before the end means the file shrank after fstat(), and the
        // picture is given up.
        const ssize_t n = ::pread(fd, to + done, size_t(bytes - done), off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return {};
        done += n;
    }
    return image;
}

QString RenderHelper::unconfinedText()
{
    return QStringLiteral("Le programme qui dessine les pages PDF n’a pas pu se protéger sur cet ordinateur "
                          "(limites de mémoire et de temps, filtre des appels système) : par prudence, il ne lit "
                          "aucun document.");
}

// Goes by the errno kept from the failed start. EAGAIN and ENOMEM are what a launch gives when
// processes or memory run out; other codes get the second sentence.
QString RenderHelper::notStartedText() const
{
    if (m_startError == EAGAIN || m_startError == ENOMEM)
        return QStringLiteral("❌ Mémoire insuffisante : le programme qui dessine les pages PDF n’a pas pu démarrer. "
                              "Fermez d’autres fenêtres ou programmes, puis réessayez.");
    return QStringLiteral("Le programme qui dessine les pages PDF est introuvable.");
}

QString RenderHelper::executablePath()
{
    if (const QString path = ExecutableOverride::valueOr({}); !path.isEmpty())
        return path;
    return QCoreApplication::applicationDirPath() + QStringLiteral("/ormelune-render");
}

void RenderHelper::setExecutablePathForTesting(const QString &path)
{
    ExecutableOverride::set(path);
}
int RenderHelper::startedCount()
{
    return g_started.load();
}
int RenderHelper::runningCount()
{
    return g_running.load();
}

// The exchange gives the pid to one caller only, so two threads killing at once cannot signal it
// twice. The socket is left open for the thread that may be waiting on it: that thread reads the
// end of the stream and closes it itself.
void RenderHelper::kill()
{
    const int pid = m_pid.exchange(-1);
    if (pid <= 0)
        return;
    // Read before the signal, because a dead process no longer shows its memory figures.
    notePeak(pid, *m_peakKb);
    // The group is the helper's own (its id is its pid, kept while the
    // helper is not reaped): whatever it forked goes with it.
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
    ChildProcess::reapInBackground(pid, [] { --g_running; });
}

// With m_opened cleared, later requests fail in readyForRequest() until a document is opened
// again.
void RenderHelper::fail(Failure failure)
{
    m_failure = failure;
    m_opened = false;
    kill();
    closeChannel();
}

// For an answer that breaks the protocol: what follows it in the stream could no longer be matched
// to a request, so the helper goes. Returns false so that a caller can return it directly.
bool RenderHelper::refuse()
{
    fail(Failure::Crashed);
    return false;
}

bool RenderHelper::ensureStarted()
{
    // A live helper is kept; openWith() decides beforehand whether it has already served.
    if (m_socket >= 0 && m_pid.load() > 0)
        return true;
    kill(); // killed from another thread meanwhile, or never started
    closeChannel();
    m_opened = false;
    auto notStarted = [this](const char *step) {
        // Taken first, before the logging below can change errno.
        m_startError = errno;
        LOG_DEV(Critical,
                QStringLiteral("❌ Programme de rendu non démarré (%1) : %2")
                    .arg(QLatin1String(step), QString::fromLocal8Bit(std::strerror(m_startError))));
        return false;
    };
    // pair[0] stays here and pair[1] goes to the helper. Our copy of pair[1] is closed after the
    // launch: while it stayed open, the helper's death would not show as the end of the stream.
    // Close-on-exec keeps both ends out of other children.
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return notStarted("canal");
    const QByteArray program = QFile::encodeName(executablePath());
    const QList<QByteArray> args{program,
                                 RenderHelperProtocol::kServeOption,
                                 RenderHelperProtocol::kMemoryOption,
                                 QByteArray::number(qMax<qint64>(1, m_memoryCap / (1024 * 1024))),
                                 RenderHelperProtocol::kCpuOption,
                                 QByteArray::number(m_cpuSeconds),
                                 RenderHelperProtocol::kParentOption,
                                 QByteArray::number(qint64(::getpid()))};
    // The helper gets a process group of its own, which is what lets kill() signal the whole group
    // by its pid.
    const pid_t pid = ChildProcess::start(program, args, {pair[1], pair[1], -1}, ChildProcess::Group::OwnGroup);
    if (pid <= 0) {
        // close() may change errno, and notStarted() reads it for the message and for
        // notStartedText().
        const int error = errno;
        ::close(pair[1]);
        ::close(pair[0]);
        errno = error;
        return notStarted("lancement");
    }
    ::close(pair[1]);
    m_startError = 0;
    ++g_started;
    ++g_running;
    // Both describe this helper alone: it has not said its first line, and no document has been
    // sent to it.
    m_heard = false;
    m_asked = false;
    m_socket = pair[0];
    m_pid.store(pid);
    return true;
}

// Looks without waiting and without consuming anything. Bytes or files left from the last answer
// already count as talking.
RenderHelper::Channel RenderHelper::channelState()
{
    if (!m_buffer.isEmpty() || !m_files.isEmpty())
        return Channel::Talking;
    pollfd fd{m_socket, POLLIN, 0};
    if (::poll(&fd, 1, 0) <= 0)
        return Channel::Quiet;
    char byte;
    // Peeked, so the byte stays in the socket. A result of 0 means the other end is closed.
    const ssize_t n = ::recv(m_socket, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (n > 0)
        return Channel::Talking;
    return n == 0 || (errno != EAGAIN && errno != EINTR) ? Channel::Gone : Channel::Quiet;
}

// For example a 20 s limit needs 21 s: with a budget of 60 s and 40 s used, 61 is too much and the
// helper is replaced. With a budget of 20 s it is not replaced on this ground at all.
bool RenderHelper::worn(std::chrono::milliseconds timeLimit) const
{
    // A request longer than the whole limit would fare no better in a
    // fresh helper.
    const double needed = std::ceil(double(timeLimit.count()) / 1000.0) + 1.0;
    return needed < m_cpuSeconds && cpuSecondsUsed(m_pid.load()) + needed > m_cpuSeconds;
}

// Replays the last successful open in a new helper. It runs on the deadline of the request that
// called it, so the reopening takes from that request's time.
bool RenderHelper::reopen()
{
    const QByteArray command = m_openCommand;
    const QByteArray payload = m_openPayload;
    const int pages = m_pageCount;
    kill();
    closeChannel();
    if (!ensureStarted()) {
        m_failure = Failure::NotStarted;
        return false;
    }
    m_asked = true;
    if (!send(command, payload))
        return false;
    const Opened opened = readOpened();
    // A refusal or another page count would leave the caller's page numbers pointing into a
    // different document.
    if (m_failure == Failure::Refused || (opened.ok && opened.pageCount != pages))
        return refuse(); // the very file it opened before
    if (!opened.ok)
        return false;
    m_openCommand = command;
    m_openPayload = payload;
    return true;
}

bool RenderHelper::readyForRequest(std::chrono::milliseconds timeLimit)
{
    // After kill() the document is not reopened by itself: a cancelled helper stays down until the
    // next open.
    if (m_socket < 0 || m_pid.load() <= 0 || !m_opened) {
        m_failure = Failure::NotStarted; // nothing open: killed since, or never opened
        return false;
    }
    switch (channelState()) {
    case Channel::Talking: return refuse(); // nobody asked it anything
    case Channel::Gone: return reopen();    // ended on its own between two requests
    case Channel::Quiet: break;
    }
    // A fresh helper starts with its whole processor budget, so reopening now avoids being cut off
    // in the middle of the request.
    return !worn(timeLimit) || reopen();
}

// Waits in slices of 20 ms at most, so a cancel or a passed deadline is noticed soon. Cancelling
// is tested first and wins when both hold. On false the helper is already gone and m_failure set.
bool RenderHelper::waitReadable()
{
    for (;;) {
        if (m_cancelled && *m_cancelled && (*m_cancelled)()) {
            fail(Failure::Cancelled);
            return false;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(m_deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            fail(Failure::TimedOut);
            return false;
        }
        // Sampled at every slice, since the figure cannot be read once the helper has ended.
        notePeak(m_pid.load(), *m_peakKb);
        pollfd fd{m_socket, POLLIN, 0};
        const int n = ::poll(&fd, 1, int(qMin<qint64>(left.count(), kPollSliceMs)));
        if (n < 0 && errno != EINTR) {
            fail(Failure::Crashed);
            return false;
        }
        // A closed channel is readable too; receive() then finds the end of the stream.
        if (n > 0)
            return true;
    }
}

// Appends one batch to m_buffer and queues the files that came with it. True does not promise new
// bytes, as an interrupted read also returns it, so callers test the buffer again and loop.
bool RenderHelper::receive(qsizetype wanted)
{
    if (!waitReadable())
        return false;
    // Between 64 KiB and 8 MiB a turn: readLine() asks for 0 and gets the least, a large picture
    // comes in steps. Bytes beyond the answer wait in m_buffer.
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
    // Descriptors arrive close-on-exec, so a child launched at the same moment does not inherit
    // them.
    const ssize_t n = ::recvmsg(m_socket, &message, MSG_CMSG_CLOEXEC);
    // Cut back to what really came, and to the old size on an error.
    m_buffer.resize(old + qMax<ssize_t>(0, n));
    if (n > 0) {
        for (cmsghdr *c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
            if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS)
                continue;
            // The length counts the control header too: with 8 bytes after it, and ints of 4,
            // there are two descriptors.
            const size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
            for (size_t i = 0; i < count; ++i) {
                int fd;
                // Copied bytewise, as the control data need not be aligned for an int.
                std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof fd);
                m_files.append(fd);
            }
        }
        // Tested after the descriptors are queued, so that fail() closes every one received.
        // MSG_CTRUNC means more were sent than the control buffer holds.
        if (m_files.size() > kMaxQueuedFiles || (message.msg_flags & MSG_CTRUNC)) {
            fail(Failure::Crashed);
            return false;
        }
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN))
        return true;
    if (n <= 0) { // the helper ended: its cap, a crash, or a kill
        // A pid already taken means kill() was called from another thread, which is a cancel and
        // not a crash.
        fail(m_pid.load() > 0 ? Failure::Crashed : Failure::Cancelled);
        return false;
    }
    return true;
}

// The caller bounds `size` first; bytes past it stay queued for the next read.
bool RenderHelper::readExactly(qsizetype size, QByteArray &out)
{
    // Grown as the bytes come, up to a length checked beforehand.
    while (m_buffer.size() < size)
        if (!receive(size - m_buffer.size()))
            return false;
    out = m_buffer.left(size);
    m_buffer.remove(0, size);
    return true;
}

bool RenderHelper::saidUnconfined()
{
    // A helper that could not confine itself says so and ends at once,
    // maybe before the request is through: its words are still there.
    char chunk[64];
    ssize_t n;
    // Stops when nothing waits, when the channel is closed or when the buffer holds 64 bytes, so
    // it cannot block.
    while (!m_heard && m_buffer.size() < qsizetype(sizeof chunk)
           && (n = ::recv(m_socket, chunk, sizeof chunk, MSG_DONTWAIT)) > 0)
        m_buffer.append(chunk, n);
    // The newline is part of the match, so a longer line with the same beginning does not count.
    return !m_heard && m_buffer.startsWith(QByteArray(RenderHelperProtocol::kUnconfined) + '\n');
}

// Gives the next line without its newline, after dealing with the notices a helper may send before
// its first answer.
bool RenderHelper::readLine(QByteArray &line)
{
    for (;;) {
        const qsizetype end = m_buffer.indexOf('\n');
        if (end >= 0) {
            line = m_buffer.left(end);
            m_buffer.remove(0, end + 1);
            // Said first or not at all: a helper that answered before has
            // confined itself, and one taken over since is not believed.
            const bool first = !std::exchange(m_heard, true);
            if (first && line == RenderHelperProtocol::kUnconfined) {
                fail(Failure::Unconfined);
                return false;
            }
            if (first && line == RenderHelperProtocol::kFilesVisible) {
                static std::once_flag once;
                std::call_once(once, [] {
                    LOG_DEV(
                        Warning,
                        QStringLiteral("⚠️ [Rendu PDF] Ce noyau ne permet pas de cacher les fichiers au programme "
                                       "de rendu (Landlock absent) : seul son filtre des appels système le "
                                       "retient."));
                });
                // The notice comes before the answer, so the loop goes on to the real one. Sent a
                // second time it is no longer first, and is handed to the caller as an ordinary
                // line.
                continue;
            }
            return true;
        }
        // Reached only when no newline has come yet: it bounds how much an endless line can pile
        // up.
        if (m_buffer.size() > RenderHelperProtocol::kMaxLine) {
            fail(Failure::Crashed);
            return false;
        }
        if (!receive(0))
            return false;
    }
}

// Sends the line, then the payload, which may be empty. A helper that stops reading cannot hold
// the caller, since the cancel check and the deadline are looked at before each attempt.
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
            // Without MSG_NOSIGNAL, writing to a helper that has ended would raise SIGPIPE and by
            // default end this program. A partial write is normal, and the loop carries on from
            // where it stopped.
            const ssize_t n = ::send(m_socket, data, size_t(left), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            if (n <= 0) {
                // saidUnconfined() runs before fail() empties the buffer it reads.
                fail(saidUnconfined() ? Failure::Unconfined : Failure::Crashed);
                return false;
            }
            data += n;
            left -= n;
        }
    }
    return true;
}

// Expects "ok" with a page count, followed by a line with the first page's size unless the count
// is 0, or "err" with a reason. m_opened becomes true only once all of it has been read and found
// right.
RenderHelper::Opened RenderHelper::readOpened()
{
    m_opened = false;
    Opened opened;
    QByteArray line;
    if (!readLine(line))
        return opened;
    const QList<QByteArray> words = line.split(' ');
    const std::optional<QList<qint64>> numbers = wholeNumbers(words, 1);
    // An open is answered in words alone, so a file that came along is a breach as well.
    if (!m_files.isEmpty() || !numbers) {
        refuse();
        return opened;
    }
    const qint64 value = numbers->first();
    if (words.first() == "err" && isRefusal(value)) {
        // The helper is left running, but nothing is open in it; the next open replaces it because
        // m_asked is set.
        m_failure = Failure::Refused;
        opened.error = PdfOpenError(value);
        return opened;
    }
    if (words.first() != "ok" || value < 0 || value > RenderHelperProtocol::kMaxPages) {
        refuse();
        return opened;
    }
    opened.pageCount = int(value);
    if (opened.pageCount > 0) {
        // Returns a blank result, because `opened` already carries a page count that must not go
        // out with a failure.
        if (!readLine(line))
            return {};
        const std::optional<QSizeF> first = pageSizeFrom(line);
        if (!first) {
            refuse();
            return {};
        }
        opened.firstPageSize = *first;
    }
    opened.ok = true;
    m_opened = true;
    m_pageCount = opened.pageCount;
    m_failure = Failure::None;
    return opened;
}

RenderHelper::Opened RenderHelper::open(const QString &absPath, std::chrono::milliseconds timeLimit,
                                        const CancelCheck &cancelled)
{
    // The path goes in hex, so a space or newline in it cannot break the command line: "/a b"
    // becomes 2f612062.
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
    // Held through the whole exchange, since answers carry no request number and are matched by
    // order alone.
    std::lock_guard guard(m_lock);
    m_deadline = std::chrono::steady_clock::now() + timeLimit;
    // Points at the caller's argument, so it is cleared before returning.
    m_cancelled = &cancelled;
    // A new document is opened in a fresh helper: one that opened a
    // document before sees no other file.
    if (m_socket >= 0 && m_pid.load() > 0 && m_asked) {
        kill();
        closeChannel();
    }
    Opened opened;
    if (!ensureStarted()) {
        m_failure = Failure::NotStarted;
    } else {
        m_asked = true;
        if (send(command, payload))
            opened = readOpened();
    }
    if (opened.ok) {
        // Kept for reopen(), only after a success. The payload shares its bytes with the caller's
        // array rather than copying them, as QByteArray does.
        m_openCommand = command;
        m_openPayload = payload;
    }
    m_cancelled = nullptr;
    return opened;
}

// Expects m_lock held and the deadline set. In "shm" mode the picture comes either through
// `fromFile` or, when the helper answers "img", as raw bytes; in "png" mode as the file's bytes.
// When both are empty, m_failure tells why.
QByteArray RenderHelper::renderBytes(int index, const QSize &pixels, const QByteArray &mode, QSize *size,
                                     QImage *fromFile)
{
    // Refused here, without disturbing the helper or its open document.
    if (pixels.width() < 1 || pixels.height() < 1) {
        m_failure = Failure::Refused;
        return {};
    }
    const std::chrono::milliseconds limit =
        std::chrono::duration_cast<std::chrono::milliseconds>(m_deadline - std::chrono::steady_clock::now());
    if (!readyForRequest(limit))
        return {};
    const bool png = mode == "png";
    const QByteArray request = "render " + QByteArray::number(index) + ' ' + QByteArray::number(pixels.width()) + ' '
        + QByteArray::number(pixels.height()) + ' ' + mode + '\n';
    QByteArray line;
    if (!send(request, {}) || !readLine(line))
        return {};
    const QList<QByteArray> words = line.split(' ');
    // The page could not be drawn, but the helper answered properly, so it stays and other pages
    // can still be asked for.
    if (line == "fail" && m_files.isEmpty()) {
        m_failure = Failure::Refused;
        return {};
    }
    const bool shared = words.first() == "shm" && mode == "shm";
    const std::optional<QList<qint64>> numbers = wholeNumbers(words, 3);
    // Exactly one file with a shared picture and none otherwise: a stray one would be taken for
    // the next page's.
    bool sound = (words.first() == "img" || shared) && numbers && m_files.size() == (shared ? 1 : 0);
    // Within the box asked for, before anything is multiplied or read.
    const qint64 w = sound ? numbers->at(0) : 0, h = sound ? numbers->at(1) : 0, length = sound ? numbers->at(2) : 0;
    // The sides are tested before they are multiplied. Raw pixels must match to the byte: 100 × 50
    // means 20000.
    sound = sound && w >= 1 && h >= 1 && w <= qMin(pixels.width(), RenderHelperProtocol::kMaxSide)
        && h <= qMin(pixels.height(), RenderHelperProtocol::kMaxSide)
        && (png ? length >= 1 && length <= pngBound(w, h) : length == w * h * 4);
    if (!sound) {
        refuse();
        return {};
    }
    const QSize got{int(w), int(h)};
    if (shared) {
        // Taken off the queue, so this code must close it, whether or not the picture could be
        // read.
        const int fd = m_files.takeFirst();
        *fromFile = imageFromMemoryFile(fd, got);
        ::close(fd);
        if (fromFile->isNull()) {
            refuse();
            return {};
        }
        m_failure = Failure::None;
        return {};
    }
    QByteArray payload;
    if (!readExactly(length, payload))
        return {};
    // Nothing but a picture of the size announced, whose pixels inflate to
    // no more than that size takes.
    if (png && PlainPng::sizeOf(payload, got) != got) {
        refuse();
        return {};
    }
    m_failure = Failure::None;
    if (size)
        *size = got;
    return payload;
}

// An empty size means either an unusable page or a failed request; m_failure is None only in the
// first case.
QSizeF RenderHelper::pageSize(int index, std::chrono::milliseconds timeLimit, const CancelCheck &cancelled)
{
    std::lock_guard guard(m_lock);
    m_deadline = std::chrono::steady_clock::now() + timeLimit;
    m_cancelled = &cancelled;
    QSizeF size;
    QByteArray line;
    // Each step that fails has already set m_failure, so the chain can simply stop.
    if (readyForRequest(timeLimit) && send("size " + QByteArray::number(index) + '\n', {}) && readLine(line)) {
        const std::optional<QSizeF> answer = pageSizeFrom(line);
        if (answer && m_files.isEmpty()) {
            size = *answer;
            m_failure = Failure::None;
        } else {
            refuse();
        }
    }
    m_cancelled = nullptr;
    return size;
}

// All or nothing: one bad line and no size is returned.
std::optional<QList<QSizeF>> RenderHelper::pageSizes(std::chrono::milliseconds timeLimit, const CancelCheck &cancelled)
{
    std::lock_guard guard(m_lock);
    m_deadline = std::chrono::steady_clock::now() + timeLimit;
    m_cancelled = &cancelled;
    std::optional<QList<QSizeF>> sizes;
    QByteArray line;
    if (readyForRequest(timeLimit) && send("sizes\n", {}) && readLine(line)) {
        const QList<QByteArray> words = line.split(' ');
        const std::optional<QList<qint64>> numbers = wholeNumbers(words, 2);
        QByteArray lines;
        // The count must be that of the open document, and the byte total is bounded by it before
        // readExactly() starts to gather anything.
        if (words.first() != "sizes" || !numbers || !m_files.isEmpty() || numbers->at(0) != m_pageCount
            || numbers->at(1) < 0 || numbers->at(1) > qint64(m_pageCount) * RenderHelperProtocol::kMaxSizeLine) {
            refuse();
        } else if (readExactly(numbers->at(1), lines)) {
            QList<QSizeF> parsed;
            parsed.reserve(m_pageCount);
            const QList<QByteArray> each = lines.split('\n');
            // One line per page, each ended: the last split piece is empty.
            bool sound = each.size() == m_pageCount + 1 && each.last().isEmpty();
            for (int i = 0; sound && i < m_pageCount; ++i) {
                const std::optional<QSizeF> size = pageSizeFrom(each.at(i));
                sound = size.has_value();
                if (sound)
                    parsed.append(*size);
            }
            if (sound) {
                sizes = std::move(parsed);
                m_failure = Failure::None;
            } else {
                refuse();
            }
        }
    }
    m_cancelled = nullptr;
    return sizes;
}

QImage RenderHelper::render(int index, const QSize &pixels, std::chrono::milliseconds timeLimit,
                            const CancelCheck &cancelled)
{
    std::lock_guard guard(m_lock);
    m_deadline = std::chrono::steady_clock::now() + timeLimit;
    m_cancelled = &cancelled;
    QSize size;
    QImage fromFile;
    // Asks for the shared-memory way, which spares sending the pixels through the socket; raw
    // bytes remain possible and are handled below.
    const QByteArray bytes = renderBytes(index, pixels, "shm", &size, &fromFile);
    m_cancelled = nullptr;
    if (!fromFile.isNull())
        return fromFile;
    if (bytes.isEmpty())
        return {};
    QImage image(size, QImage::Format_RGB32);
    // The sizes must agree before the copy, or it would run past one of the two buffers.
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
    // The null pointers are fine in this mode: the size is stored only when asked for, and
    // `fromFile` is used only for a "shm" request.
    const QByteArray bytes = renderBytes(index, pixels, "png", nullptr, nullptr);
    m_cancelled = nullptr;
    return bytes;
}

// Uses a helper of its own, which ends with the function. Opening and drawing share one time
// limit, the drawing getting what the opening left.
QImage RenderHelper::drawFirstPage(const QByteArray &pdf, double dpi, std::chrono::milliseconds timeLimit)
{
    const auto deadline = std::chrono::steady_clock::now() + timeLimit;
    RenderHelper helper;
    const Opened opened = helper.openData(pdf, timeLimit);
    const QSizeF points = opened.firstPageSize;
    if (!opened.ok || opened.pageCount < 1 || points.isEmpty() || !std::isfinite(dpi) || dpi <= 0)
        return {};
    // A page of 595 × 842 points at 150 dpi gives 1239.6 × 1754.2, truncated below to 1239 × 1754
    // when no cap applies.
    const double w = points.width() * dpi / 72.0;
    const double h = points.height() * dpi / 72.0;
    if (!std::isfinite(w) || !std::isfinite(h) || w < 1.0 || h < 1.0)
        return {};
    // Capped in real numbers: a giant page never becomes an int overflow.
    const double factor = qMin(1.0, RenderHelperProtocol::kMaxSide / qMax(w, h));
    // Scaling down a very long, thin page could bring its short side under one pixel, hence the
    // floor of 1.
    const QSize pixels(qMax(1, int(w * factor)), qMax(1, int(h * factor)));
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // Time already used up is passed on as 1 ms, so render() never gets a zero or negative limit.
    return helper.render(0, pixels, qMax(left, std::chrono::milliseconds(1)));
}

} // namespace ormelune
