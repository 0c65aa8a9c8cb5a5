#pragma once

#include "platform/pdf_page_renderer.h"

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

// One ormelune-render process, which opens one PDF and draws its pages for
// us (see platform/render_helper_protocol.h). A PDF the grower brought in may
// be hostile: drawn in the helper, it costs at most the helper's memory cap,
// and a page still running at its time limit, or whose caller gave up, ends
// with the helper killed. The caller only ever waits on the socket, with a
// timeout; nothing here blocks past the limits it is given.
//
// The process is started on the first request and again after a kill. Calls
// are made from one thread at a time (each takes the helper's lock); kill()
// may come from any thread, the interface's included, and never waits.
class RenderHelper
{
public:
    enum class Failure {
        None,
        NotStarted,   // the helper could not be started
        Refused,      // the helper answered: the file cannot be opened or the page drawn
        TimedOut,     // killed at its time limit
        Cancelled,    // killed because the caller gave up
        Crashed,      // ended on its own: memory cap reached, or broken by the file
    };

    struct Opened
    {
        bool ok = false;
        PdfPageRenderer::Error error = PdfPageRenderer::Error::None;   // when the helper refused the file
        int pageCount = 0;
        QSizeF firstPageSize;   // points; empty for an unusable first page
    };

    // Address space allowed to one helper: the whole of a large scanned page
    // with poppler's own buffers fits several times over; a decompression
    // bomb does not.
    static constexpr qint64 kDefaultMemoryCapBytes = 1024LL * 1024 * 1024;

    explicit RenderHelper(qint64 memoryCapBytes = kDefaultMemoryCapBytes, int cpuSeconds = 0);
    ~RenderHelper();   // kills the process, without waiting for it
    RenderHelper(const RenderHelper &) = delete;
    RenderHelper &operator=(const RenderHelper &) = delete;

    using CancelCheck = std::function<bool()>;

    // Opens a file (or bytes) in the helper; a document opened before is
    // replaced.
    Opened open(const QString &absPath, std::chrono::milliseconds timeLimit, const CancelCheck &cancelled = {});
    Opened openData(const QByteArray &bytes, std::chrono::milliseconds timeLimit, const CancelCheck &cancelled = {});
    // Page `index` of the open document drawn into `pixels` (capped like
    // PdfPageRenderer::renderPage), on white; null on any failure. The pixels
    // come in a memory file the helper sealed, mapped read-only, not through
    // the socket.
    QImage render(int index, const QSize &pixels, std::chrono::milliseconds timeLimit,
                  const CancelCheck &cancelled = {});
    // The same, encoded as PNG by the helper; empty on any failure.
    QByteArray renderPng(int index, const QSize &pixels, std::chrono::milliseconds timeLimit,
                         const CancelCheck &cancelled = {});

    // Size of page `index` of the open document, in points; empty for an
    // unusable page or on any failure. A far page is found only after the
    // pages before it are read: asked ahead, it spares the first drawing
    // there that wait.
    QSizeF pageSize(int index, std::chrono::milliseconds timeLimit, const CancelCheck &cancelled = {});

    Failure lastFailure() const { return m_failure; }
    // Ends the process now (SIGKILL); it is reaped in the background.
    void kill();
    bool isRunning() const { return m_pid.load() > 0; }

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
    // `size` (Format_RGB32) mapped read-only from a memory file, which stays
    // the caller's to close; null unless the file is sealed against writing
    // and shrinking and holds all the pixels.
    static QImage imageFromSealedMemory(int fd, const QSize &size);

private:
    bool ensureStarted();
    bool send(const QByteArray &bytes, const QByteArray &payload);
    bool receive(qsizetype wanted);
    bool readLine(QByteArray &line);
    bool readExactly(qsizetype size, QByteArray &out);
    bool waitReadable();
    Opened readOpened();
    Opened openWith(const QByteArray &command, const QByteArray &payload, std::chrono::milliseconds timeLimit,
                    const CancelCheck &cancelled);
    // raw and png give the bytes; shm gives `mapped`, or the bytes of a
    // helper without memory files.
    QByteArray renderBytes(int index, const QSize &pixels, const QByteArray &mode, QSize *size, QImage *mapped);
    void fail(Failure failure);
    void dropFiles();

    qint64 m_memoryCap;
    int m_cpuSeconds;
    std::atomic<int> m_pid{-1};
    std::shared_ptr<std::atomic<qint64>> m_peakKb;
    int m_socket = -1;
    QByteArray m_buffer;
    QList<int> m_files;   // received with the helper's answers, not yet taken
    Failure m_failure = Failure::None;
    // Limits of the request in progress.
    std::chrono::steady_clock::time_point m_deadline;
    const CancelCheck *m_cancelled = nullptr;
    std::mutex m_lock;
};
