#pragma once

#include "platform/pdf_open_error.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace ormelune {

// One ormelune-render process, which opens one PDF and draws its pages for
// us (see platform/render_helper_protocol.h). A PDF the grower brought in may
// be hostile: drawn in the helper, it costs at most the helper's memory cap,
// and a page still running at its time limit, or whose caller gave up, ends
// with the helper killed. The caller only ever waits on the socket, with a
// timeout; nothing here blocks past the limits it is given.
//
// The helper may be taken over by the file it reads, so nothing it says is
// believed: an answer that is not the one asked for (a picture larger than
// the size asked, a page count or a page size no document has, an unknown
// code, a payload longer than its kind allows, a word out of turn) kills it
// before a byte of its payload is read. It holds no descriptor of ours but
// its channel, dies with the program (even one killed outright), and is
// killed with its whole process group, whatever it forked; its group's
// keeper kills the group when it ends however it ends. Its system-call
// filter (platform/helper_confinement.h) leaves it no way to reach the
// program, which keeps itself closed besides (platform/process_privacy.h).
//
// The process is started on the first request and again after a kill. Calls
// are made from one thread at a time (each takes the helper's lock); kill()
// may come from any thread, the interface's included, and never waits.
class RenderHelper
{
public:
    enum class Failure
    {
        None,
        NotStarted, // the helper could not be started
        Refused,    // the helper answered: the file cannot be opened or the page drawn
        TimedOut,   // killed at its time limit
        Cancelled,  // killed because the caller gave up
        Crashed,    // ended on its own (memory cap reached, broken by the file), or
                    // killed for an answer other than the one asked for
        Unconfined, // the helper could not set its limits or its system-call
                    // filter on this machine: nothing is drawn, and the file
                    // is not to blame
    };

    struct Opened
    {
        bool ok = false;
        PdfOpenError error = PdfOpenError::None; // when the helper refused the file
        int pageCount = 0;
        QSizeF firstPageSize; // points; empty for an unusable first page
    };

    // Address space allowed to one helper: the whole of a large scanned page
    // with poppler's own buffers fits several times over; a decompression
    // bomb does not.
    static constexpr qint64 kDefaultMemoryCapBytes = 1024LL * 1024 * 1024;
    // Processor time one helper may spend in all, past which the system ends
    // it, even with this program gone. A helper too worn to finish the next
    // request within what it has left is replaced by a fresh one first, the
    // document opened again; the limit must exceed any one request's time.
    static constexpr int kDefaultCpuSeconds = 120;

    // A stricter processor limit already set on this program is the
    // helper's too (it inherits it and keeps it): cpuSeconds() says which.
    explicit RenderHelper(qint64 memoryCapBytes = kDefaultMemoryCapBytes, int cpuSeconds = kDefaultCpuSeconds);
    ~RenderHelper(); // kills the process, without waiting for it
    RenderHelper(const RenderHelper &) = delete;
    RenderHelper &operator=(const RenderHelper &) = delete;

    using CancelCheck = std::function<bool()>;

    // Opens a file (or bytes) in the helper; a document opened before is
    // replaced.
    Opened open(const QString &absPath, std::chrono::milliseconds timeLimit, const CancelCheck &cancelled = {});
    Opened openData(const QByteArray &bytes, std::chrono::milliseconds timeLimit, const CancelCheck &cancelled = {});
    // Page `index` of the open document drawn into `pixels` (proportions
    // kept within RenderHelperProtocol::kMaxSide), on white; null on any
    // failure. The pixels come in the helper's memory file, read from there
    // rather than through the socket.
    QImage render(int index, const QSize &pixels, std::chrono::milliseconds timeLimit,
                  const CancelCheck &cancelled = {});
    // The same, encoded as PNG by the helper; empty on any failure, and for
    // anything that is not a plain PNG of the size announced, within
    // `pixels` (platform/plain_png.h: the five chunks a picture needs, its
    // pixels inflating to exactly that size), which the helper is then
    // killed for. Its pixels are inflated to be counted, not decoded.
    QByteArray renderPng(int index, const QSize &pixels, std::chrono::milliseconds timeLimit,
                         const CancelCheck &cancelled = {});

    // Size of page `index` of the open document, in points; empty for an
    // unusable page or on any failure. A far page is found only after the
    // pages before it are read: asked ahead, it spares the first drawing
    // there that wait.
    QSizeF pageSize(int index, std::chrono::milliseconds timeLimit, const CancelCheck &cancelled = {});
    // Every page's size, in points, in order (empty for an unusable page);
    // nothing on any failure.
    std::optional<QList<QSizeF>> pageSizes(std::chrono::milliseconds timeLimit, const CancelCheck &cancelled = {});

    Failure lastFailure() const { return m_failure; }
    // The helper's processor time in all, in seconds.
    int cpuSeconds() const { return m_cpuSeconds; }
    // Why nothing is drawn when the helper could not confine itself: a
    // French sentence fit to show the grower.
    static QString unconfinedText();
    // Why nothing is drawn when the helper could not be started
    // (Failure::NotStarted): a French sentence fit to show the grower.
    QString notStartedText() const;
    // The system's error when the helper could not be started: EAGAIN or
    // ENOMEM when memory or threads ran out, ENOENT when it is missing.
    int startError() const { return m_startError; }
    // Ends the process and whatever it forked now (SIGKILL to its group);
    // it is reaped in the background.
    void kill();
    bool isRunning() const { return m_pid.load() > 0; }
    int pid() const { return m_pid.load(); }

    // Page 1 of `pdf` at `dpi` (its size in points × dpi / 72, truncated,
    // proportions kept within kMaxSide), drawn by a helper of its own; null
    // on any failure. Blocks for up to `timeLimit`: call it off the
    // interface thread.
    static QImage drawFirstPage(const QByteArray &pdf, double dpi, std::chrono::milliseconds timeLimit);

    // Where the helper program is: beside this program's executable.
    static QString executablePath();
    static void setExecutablePathForTesting(const QString &path);
    // Peak resident memory (KiB) of this helper's processes, as last seen
    // while one was waited for or killed; -1 before.
    qint64 peakMemoryKb() const { return m_peakKb->load(); }
    // Helper processes started since the program began, and those not yet
    // reaped (tests, benchmarks).
    static int startedCount();
    static int runningCount();
    // `size` (Format_RGB32) copied out of the start of a memory file, which
    // stays the caller's to close; null unless the file is a memory file
    // holding all the pixels.
    static QImage imageFromMemoryFile(int fd, const QSize &size);

private:
    enum class Channel
    {
        Quiet,
        Gone,
        Talking
    };

    bool ensureStarted();
    void closeChannel();
    Channel channelState();
    bool worn(std::chrono::milliseconds timeLimit) const;
    bool readyForRequest(std::chrono::milliseconds timeLimit);
    bool reopen();
    bool send(const QByteArray &bytes, const QByteArray &payload);
    bool receive(qsizetype wanted);
    bool readLine(QByteArray &line);
    bool readExactly(qsizetype size, QByteArray &out);
    bool saidUnconfined();
    bool waitReadable();
    Opened readOpened();
    bool refuse();
    Opened openWith(const QByteArray &command, const QByteArray &payload, std::chrono::milliseconds timeLimit,
                    const CancelCheck &cancelled);
    // raw and png give the bytes; shm gives `fromFile`, or the bytes of a
    // helper without a memory file.
    QByteArray renderBytes(int index, const QSize &pixels, const QByteArray &mode, QSize *size, QImage *fromFile);
    void fail(Failure failure);
    void dropFiles();

    qint64 m_memoryCap;
    int m_cpuSeconds;
    std::atomic<int> m_pid{-1};
    std::shared_ptr<std::atomic<qint64>> m_peakKb;
    int m_socket = -1;
    QByteArray m_buffer;
    bool m_heard = false; // the process running now gave a line already
    bool m_asked = false; // the process running now was sent a document
    QList<int> m_files;   // received with the helper's answers, not yet taken
    Failure m_failure = Failure::None;
    int m_startError = 0;
    // The document open in the helper, asked again of a fresh one.
    bool m_opened = false;
    int m_pageCount = 0;
    QByteArray m_openCommand;
    QByteArray m_openPayload;
    // Limits of the request in progress.
    std::chrono::steady_clock::time_point m_deadline;
    const CancelCheck *m_cancelled = nullptr;
    std::mutex m_lock;
};

} // namespace ormelune
