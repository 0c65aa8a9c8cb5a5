// ormelune-render: draws PDF pages for the program in a process of its own,
// so that a hostile or enormous file (a decompression bomb, a page that
// takes minutes) costs at most this process's memory cap and is ended by a
// kill, never by freezing or starving the program. It speaks the protocol of
// platform/render_helper_protocol.h on its standard input and output.

#include "platform/helper_confinement.h"
#include "platform/pdf_page_renderer.h"
#include "platform/plain_png.h"
#include "platform/render_helper_protocol.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QList>
#include <QSemaphore>
#include <QString>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fontconfig/fontconfig.h>
#include <memory>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#ifdef ORMELUNE_HOSTILE_CALLS
#include "fakes/hostile_calls.h"
#endif

namespace ormelune {

namespace {

bool writeAll(const char *data, qsizetype size)
{
    while (size > 0) {
        const ssize_t n = ::write(STDOUT_FILENO, data, size_t(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= n;
    }
    return true;
}

bool writeAll(const QByteArray &bytes)
{
    return writeAll(bytes.constData(), bytes.size());
}

// The one memory file every drawing goes through, made before the filter;
// -1 where the system has none.
int g_pageFile = -1;
qsizetype g_pageFileCapacity = 0;

// The pixels at the start of the page file: the program reads them from
// there, where several megabytes through the socket would take it dozens of
// wake-ups. False when there is no such file or the page does not fit it;
// the caller then sends the bytes.
bool pixelsInPageFile(const QImage &image)
{
    qsizetype left = image.sizeInBytes();
    if (g_pageFile < 0 || left > g_pageFileCapacity || ::lseek(g_pageFile, 0, SEEK_SET) != 0)
        return false;
    // Written rather than copied into a mapping: one call fills the file,
    // where a mapping would take a fault per page.
    const char *data = reinterpret_cast<const char *>(image.constBits());
    while (left > 0) {
        const ssize_t n = ::write(g_pageFile, data, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        left -= n;
    }
    return true;
}

// The answer's line with the memory file passed along with it.
bool writeWithFile(const QByteArray &line, int fd)
{
    iovec part{const_cast<char *>(line.constData()), size_t(line.size())};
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
    ssize_t n;
    do
        n = ::sendmsg(STDOUT_FILENO, &message, MSG_NOSIGNAL);
    while (n < 0 && errno == EINTR);
    if (n <= 0)
        return false;
    // The file went with the first byte; the rest of the line is plain.
    return writeAll(line.constData() + n, line.size() - n);
}

class Input
{
public:
    // One line without its end; false at the end of the input.
    bool line(QByteArray &out)
    {
        out.clear();
        for (;;) {
            const qsizetype end = m_buffer.indexOf('\n');
            if (end >= 0) {
                out = m_buffer.left(end);
                m_buffer.remove(0, end + 1);
                return true;
            }
            if (m_buffer.size() > RenderHelperProtocol::kMaxLine || !fill())
                return false;
        }
    }
    bool exactly(qsizetype size, QByteArray &out)
    {
        while (m_buffer.size() < size)
            if (!fill())
                return false;
        out = m_buffer.left(size);
        m_buffer.remove(0, size);
        return true;
    }

private:
    bool fill()
    {
        char chunk[65536];
        for (;;) {
            const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            m_buffer.append(chunk, n);
            return true;
        }
    }
    QByteArray m_buffer;
};

// "<w> <h>\n"; "0 0" for an unusable page.
QByteArray sizeLine(const QSizeF &size)
{
    if (size.isEmpty())
        return "0 0\n";
    return QByteArray::number(size.width(), 'g', 17) + ' ' + QByteArray::number(size.height(), 'g', 17) + '\n';
}

bool answerOpen(PdfPageRenderer &renderer, bool opened)
{
    // A page tree longer than any book is a damaged file, not a reason to
    // lay out millions of sheets.
    if (opened && renderer.pageCount() > RenderHelperProtocol::kMaxPages) {
        renderer.close();
        return writeAll(QByteArray("err ") + QByteArray::number(int(PdfOpenError::Damaged)) + '\n');
    }
    if (!opened)
        return writeAll(QByteArray("err ") + QByteArray::number(int(renderer.error())) + '\n');
    const int pages = renderer.pageCount();
    QByteArray answer = "ok " + QByteArray::number(pages) + '\n';
    // The first page only: a long document's other pages are not looked at
    // until they are drawn or their sizes asked.
    if (pages > 0)
        answer += sizeLine(renderer.pageSizePoints(0));
    return writeAll(answer);
}

bool answerSizes(PdfPageRenderer &renderer)
{
    QByteArray lines;
    const int pages = renderer.pageCount();
    for (int i = 0; i < pages; ++i)
        lines += sizeLine(renderer.pageSizePoints(i));
    return writeAll("sizes " + QByteArray::number(pages) + ' ' + QByteArray::number(lines.size()) + '\n')
        && writeAll(lines);
}

bool answerRender(PdfPageRenderer &renderer, const QList<QByteArray> &words)
{
    bool ok1 = false, ok2 = false, ok3 = false;
    const int page = words.value(1).toInt(&ok1);
    const QSize pixels(words.value(2).toInt(&ok2), words.value(3).toInt(&ok3));
    const QByteArray &mode = words.value(4);
    const bool png = mode == "png";
    QImage image;
    if (ok1 && ok2 && ok3 && renderer.isOpen())
        image = renderer.renderPage(page, pixels);
    if (image.isNull())
        return writeAll("fail\n");
    if (mode == "shm") {
        image = image.convertToFormat(QImage::Format_RGB32);
        if (pixelsInPageFile(image)) {
            const QByteArray line = "shm " + QByteArray::number(image.width()) + ' '
                + QByteArray::number(image.height()) + ' ' + QByteArray::number(image.sizeInBytes()) + '\n';
            return writeWithFile(line, g_pageFile);
        }
    }
    QByteArray payload;
    if (png) {
        QBuffer buffer(&payload);
        if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
            return writeAll("fail\n");
        // The program takes the chunks a picture needs and nothing else:
        // the encoder's own (the resolution) are left out.
        payload = PlainPng::stripped(payload);
    } else {
        image = image.convertToFormat(QImage::Format_RGB32);
        payload = QByteArray(reinterpret_cast<const char *>(image.constBits()), image.sizeInBytes());
    }
    const QByteArray head = "img " + QByteArray::number(image.width()) + ' ' + QByteArray::number(image.height()) + ' '
        + QByteArray::number(payload.size()) + '\n';
    return writeAll(head) && writeAll(payload);
}

// The folders drawing reads once the document is open: the fonts and
// fontconfig's caches as fontconfig itself lists them (read now, before
// anything is restricted), and poppler's data for the scripts it maps.
std::vector<std::string> drawingFolders()
{
    std::vector<std::string> folders{"/usr/share/poppler", "/usr/local/share/poppler"};
    if (!FcInit())
        return folders;
    for (FcStrList *list : {FcConfigGetFontDirs(nullptr), FcConfigGetCacheDirs(nullptr)}) {
        if (!list)
            continue;
        while (const FcChar8 *folder = FcStrListNext(list))
            folders.emplace_back(reinterpret_cast<const char *>(folder));
        FcStrListDone(list);
    }
    return folders;
}

bool prepareFileView()
{
#ifdef ORMELUNE_HOSTILE_CALLS
    // The tests' way to stand for a kernel without Landlock.
    if (qEnvironmentVariableIsSet("ORMELUNE_RENDER_WITHOUT_LANDLOCK"))
        return false;
#endif
    const std::vector<std::string> folders = drawingFolders();
    std::vector<const char *> names;
    for (const std::string &folder : folders)
        names.push_back(folder.c_str());
    return HelperConfinement::prepareFileView(names.data(), int(names.size()));
}

// The drawing threads, started before the document, see no more of the
// files than the helper: each takes one of as many tasks, held until every
// thread has one, and restricts itself. They are all idle then: nothing
// has been drawn yet.
bool restrictDrawingThreads()
{
    QThreadPool *pool = QThreadPool::globalInstance();
    const int count = pool->maxThreadCount();
    // Outlive the call: a task may still be leaving them when it returns.
    static QSemaphore started, released, done;
    static std::atomic_int restricted{0};
    for (int i = 0; i < count; ++i)
        pool->start([] {
            started.release();
            released.acquire();
            if (HelperConfinement::restrictThisThread())
                ++restricted;
            done.release();
        });
    started.acquire(count);
    released.release(count);
    done.acquire(count);
    return restricted == count;
}

// Once its document is open, and before poppler reads a byte of it, the
// helper sees nothing of the files but what drawing reads. A kernel that
// cannot hide them is told to the program, which logs it, once, before the
// answer: the system-call filter alone then holds.
bool hideTheFiles()
{
    static bool done = false;
    if (std::exchange(done, true))
        return true;
    if (HelperConfinement::restrictFileView(restrictDrawingThreads) == HelperConfinement::FileView::Restricted)
        return true;
    return writeAll(QByteArray(RenderHelperProtocol::kFilesVisible) + '\n');
}

// Told to the program, so that it tells the grower why nothing is drawn
// rather than blaming the file; then the helper ends.
int unconfined()
{
    writeAll(QByteArray(RenderHelperProtocol::kUnconfined) + '\n');
    return 3;
}

// The memory the helper may take in all, split between its address space
// and its page file: both bounded by the kernel, their sum never more than
// the helper was given (a stricter limit already in place kept). The file
// holds the largest drawing when a quarter of the whole allows it: drawing
// a page takes a few times its pixels in the address space.
struct MemoryShares
{
    unsigned long long addressSpace = 0;
    unsigned long long pageFile = 0;
};

MemoryShares sharesOf(unsigned long long given)
{
    rlimit now{};
    if (::getrlimit(RLIMIT_AS, &now) == 0 && now.rlim_max != RLIM_INFINITY)
        given = std::min<unsigned long long>(given, now.rlim_max);
    constexpr unsigned long long kLargestDrawing =
        4ULL * RenderHelperProtocol::kMaxSide * RenderHelperProtocol::kMaxSide;
    const unsigned long long pageFile = std::min(kLargestDrawing, given / 4);
    return {given - pageFile, pageFile};
}

// Qt spreads the conversion and scaling of a large drawing over its global
// pool. Its threads are all started here, before the system-call filter,
// which then refuses any other, and kept for the helper's whole life: the
// pool never needs another, and a file that takes the helper over finds no
// way to start one. False when they could not all start.
bool startDrawingThreads()
{
    QThreadPool *pool = QThreadPool::globalInstance();
    const int count = std::clamp(QThread::idealThreadCount(), 1, RenderHelperProtocol::kMostDrawingThreads);
    pool->setExpiryTimeout(-1);
    pool->setMaxThreadCount(count);
    // Each task holds its thread until every task has one: the pool then
    // runs them on as many threads.
    // Outlive the call: a task may still be leaving them when it returns.
    static QSemaphore started, released;
    for (int i = 0; i < count; ++i)
        pool->start([] {
            started.release();
            released.acquire();
        });
    // A thread the system refused never runs its task: it is not waited for
    // longer than the program waits for an answer. The tasks end, their
    // threads stay, waiting for work.
    const bool all = started.tryAcquire(count, int(RenderHelperProtocol::kPageTimeLimit.count()));
    released.release(count);
    return all;
}

struct Options
{
    bool serve = false;
    qint64 memoryMb = 0;
    qint64 cpuSeconds = 0;
    qint64 parent = 0;
};

// Every option the program gives, each value a whole number above 0 (and
// below what would overflow); nothing when one is missing or wrong.
std::optional<Options> readOptions(int argc, char **argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == RenderHelperProtocol::kServeOption) {
            options.serve = true;
            continue;
        }
        qint64 *target = arg == RenderHelperProtocol::kMemoryOption ? &options.memoryMb
            : arg == RenderHelperProtocol::kCpuOption               ? &options.cpuSeconds
            : arg == RenderHelperProtocol::kParentOption            ? &options.parent
                                                                    : nullptr;
        if (!target || i + 1 >= argc)
            return std::nullopt;
        bool ok = false;
        *target = QByteArray(argv[++i]).toLongLong(&ok);
        if (!ok || *target <= 0 || *target > (qint64(1) << 30))
            return std::nullopt;
    }
    if (!options.serve || options.memoryMb <= 0 || options.cpuSeconds <= 0 || options.parent <= 0)
        return std::nullopt;
    return options;
}

} // namespace

} // namespace ormelune

int main(int argc, char **argv)
{
    using namespace ormelune;
    const std::optional<Options> options = readOptions(argc, argv);
    if (!options) {
        std::fprintf(stderr,
                     "ormelune-render dessine des pages PDF pour Ormelune ; il n’est pas fait pour être lancé seul.\n");
        return 2;
    }
    // Killed with the program, even when the program is killed outright. A
    // program already gone by now has left us to another parent: nobody is
    // there to ask anything, or to kill us.
    if (!HelperConfinement::dieWithParent(pid_t(options->parent)))
        return 3;
    // Without its limits, its group's keeper and its system-call filter, a
    // hostile file could have the machine or reach into the program: no
    // confinement, no drawing. A crash leaves no core file behind.
    using HelperConfinement::limitTo;
    // What it will see of the files is settled while it can still look.
    prepareFileView();
    // Short of memory, the machine ends a helper before anything else.
    HelperConfinement::offerToTheMemoryKiller();
    const MemoryShares memory = sharesOf((unsigned long long)(options->memoryMb) * 1024 * 1024);
    if (!limitTo(RLIMIT_AS, memory.addressSpace) || !limitTo(RLIMIT_CPU, (unsigned long long)(options->cpuSeconds))
        || !limitTo(RLIMIT_CORE, 0) || !HelperConfinement::startGroupKeeper() || !startDrawingThreads())
        return unconfined();
    // Made after the keeper started, which holds nothing of the helper's.
    g_pageFile = HelperConfinement::boundedMemoryFile(memory.pageFile);
    g_pageFileCapacity = g_pageFile >= 0 ? qsizetype(memory.pageFile) : 0;
    if (!HelperConfinement::installSystemCallFilter())
        return unconfined();

    PdfPageRenderer renderer;
    // The program keeps the time; a page is drawn to its end here.
    renderer.setTimeLimit(std::chrono::hours(24));
    Input input;
    QByteArray line;
    while (input.line(line)) {
        const QList<QByteArray> words = line.split(' ');
        const QByteArray &verb = words.first();
        bool answered = false;
        if (verb == "open") {
            // Opened before the files are hidden, read by poppler after.
            const QString path = QString::fromUtf8(QByteArray::fromHex(words.value(1)));
            auto file = std::make_unique<QFile>(path);
            const bool found = QFileInfo(path).isFile() && file->open(QIODevice::ReadOnly);
            answered = hideTheFiles()
                && answerOpen(renderer, found ? renderer.openDevice(std::move(file)) : renderer.openDevice(nullptr));
        } else if (verb == "data") {
            QByteArray bytes;
            bool ok = false;
            const qsizetype size = words.value(1).toLongLong(&ok);
            if (!ok || size < 0 || !input.exactly(size, bytes))
                return 1;
            answered = hideTheFiles() && answerOpen(renderer, renderer.openData(bytes));
        } else if (verb == "render") {
            answered = answerRender(renderer, words);
        } else if (verb == "size") {
            answered = writeAll(sizeLine(renderer.pageSizePoints(words.value(1).toInt())));
        } else if (verb == "sizes") {
            answered = answerSizes(renderer);
        }
#ifdef ORMELUNE_HOSTILE_CALLS
        // What a document that took poppler over could try, in the jail as
        // it then is: "hostile <call as hex> <folder as hex>" → "said <what
        // happened>".
        else if (verb == "hostile" && hideTheFiles()) {
            const std::string call = QByteArray::fromHex(words.value(1)).toStdString();
            const std::string folder = QByteArray::fromHex(words.value(2)).toStdString();
            // "on a drawing thread: <call>" is tried on one of the threads
            // the helper draws with.
            const std::string onDrawingThread = "on a drawing thread: ";
            std::string said;
            if (call.rfind(onDrawingThread, 0) == 0) {
                QSemaphore tried;
                QThreadPool::globalInstance()->start([&] {
                    said = HostileCalls::attempt(call.substr(onDrawingThread.size()), folder);
                    tried.release();
                });
                tried.acquire();
            } else {
                said = HostileCalls::attempt(call, folder);
            }
            answered = writeAll(QByteArray("said ") + said.c_str() + '\n');
        }
#endif
        if (!answered)
            return 1;
    }
    return 0;
}
