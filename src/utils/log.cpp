/*
 * Sends each log line two ways: to stdout or Qt's logging when its category is enabled, and to a
 * sink if one is set. The category comes from the folder of the source file that logs. The sink is
 * shared by all threads under a mutex, with an atomic flag beside it so that wanted() can answer
 * without locking.
 */
#include "utils/log.h"

#include <QMutex>
#include <QMutexLocker>
#include <array>
#include <atomic>
#include <cstdio>
#include <memory>

namespace ormelune {

Q_LOGGING_CATEGORY(lcOrmelune, "ormelune")

namespace {

QMutex &sinkMutex()
{
    static QMutex m;
    return m;
}

Log::Sink &currentSink()
{
    static Log::Sink sink;
    return sink;
}

// One category per folder of the source tree; a deeper folder stands before
// its parent so that the first prefix that matches is the closest one.
struct Area
{
    std::string_view folder;
    const char *category;
};

// "services/audit/x.cpp" also begins with "services/", so a parent placed first would take its
// subfolders' lines.
constexpr std::array kAreas{
    Area{"storage/", "ormelune.storage"},
    Area{"repositories/", "ormelune.repositories"},
    Area{"services/audit/", "ormelune.services.audit"},
    Area{"services/care/", "ormelune.services.care"},
    Area{"services/catalogue/", "ormelune.services.catalogue"},
    Area{"services/library/", "ormelune.services.library"},
    Area{"services/pdf/", "ormelune.services.pdf"},
    Area{"services/photos/", "ormelune.services.photos"},
    Area{"services/transfer/", "ormelune.services.transfer"},
    Area{"services/", "ormelune.services"},
    Area{"screens/audit/", "ormelune.screens.audit"},
    Area{"screens/care/", "ormelune.screens.care"},
    Area{"screens/catalogue/", "ormelune.screens.catalogue"},
    Area{"screens/collection/", "ormelune.screens.collection"},
    Area{"screens/library/", "ormelune.screens.library"},
    Area{"screens/pdf/", "ormelune.screens.pdf"},
    Area{"screens/settings/", "ormelune.screens.settings"},
    Area{"screens/shell/", "ormelune.screens.shell"},
    Area{"screens/transfer/", "ormelune.screens.transfer"},
    Area{"screens/", "ormelune.screens"},
    Area{"widgets/", "ormelune.widgets"},
    Area{"models/", "ormelune.models"},
    Area{"platform/", "ormelune.platform"},
    Area{"utils/", "ormelune.utils"},
};

const std::array<std::unique_ptr<QLoggingCategory>, kAreas.size()> &areaCategories()
{
    // Entry i belongs to kAreas[i], which categoryFor() relies on. Made once and kept, so the
    // references it returns stay valid while the program runs.
    static const auto categories = [] {
        std::array<std::unique_ptr<QLoggingCategory>, kAreas.size()> made;
        for (size_t i = 0; i < kAreas.size(); ++i)
            made[i] = std::make_unique<QLoggingCategory>(kAreas[i].category);
        return made;
    }();
    return categories;
}

// The part of a path under the last "src/" folder: the compiler may name a file
// absolutely, relatively to the build folder or to a cache's base folder.
std::string_view underSources(std::string_view path)
{
    constexpr std::string_view kSources = "src/";
    // Searches from the end and accepts "src/" only as a whole folder name:
    // "/src/app/src/utils/log.cpp" gives "utils/log.cpp", while "mysrc/a.cpp" is passed over. A
    // match at 0 ends the search, as at - 1 would wrap around.
    for (size_t at = path.rfind(kSources); at != std::string_view::npos;
         at = at == 0 ? std::string_view::npos : path.rfind(kSources, at - 1)) {
        if (at == 0 || path[at - 1] == '/' || path[at - 1] == '\\')
            return path.substr(at + kSources.size());
    }
    return {};
}

void deliver(Log::Channel channel, const QString &line)
{
    Log::Sink sink;
    {
        // The sink is copied under the lock and called after its release: a sink that logs or
        // calls setSink() itself would otherwise deadlock on this non-recursive mutex. A call
        // already under way may therefore still reach a sink just replaced.
        QMutexLocker lock(&sinkMutex());
        sink = currentSink();
    }
    if (sink)
        sink(channel, line);
}

} // namespace

const QLoggingCategory &Log::categoryFor(std::string_view sourceFile)
{
    const std::string_view rest = underSources(sourceFile);
    if (!rest.empty()) {
        for (size_t i = 0; i < kAreas.size(); ++i) {
            if (rest.starts_with(kAreas[i].folder))
                return *areaCategories()[i];
        }
    }
    // Files directly under "src/", in an unlisted folder or outside the sources share the root
    // category.
    return lcOrmelune();
}

namespace {

std::atomic_bool g_sinkListens{false};

QtMsgType typeOf(Log::Level level)
{
    switch (level) {
    case Log::Level::Debug: return QtDebugMsg;
    case Log::Level::Info: return QtInfoMsg;
    case Log::Level::Warning: return QtWarningMsg;
    case Log::Level::Critical: return QtCriticalMsg;
    }
    return QtInfoMsg;
}

} // namespace

bool Log::wanted(const QLoggingCategory &category, Level level)
{
    // A listening sink wants every line, even one whose category is disabled.
    return g_sinkListens.load(std::memory_order_relaxed) || category.isEnabled(typeOf(level));
}

void Log::write(const QLoggingCategory &category, Channel channel, Level level, const QString &line)
{
    const QtMsgType type = typeOf(level);
    // The category's filter governs only this output; deliver() below runs either way.
    if (category.isEnabled(type)) {
        if (channel == Channel::Console) {
            const QByteArray utf8 = line.toUtf8();
            std::fwrite(utf8.constData(), 1, size_t(utf8.size()), stdout);
            std::fputc('\n', stdout);
            // Flushed per line, since stdout is usually block-buffered when it goes to a pipe or a
            // file.
            std::fflush(stdout);
        } else {
            switch (type) {
            // Without noquote(), QDebug would put the text in quotes and escape it.
            case QtDebugMsg: qCDebug(category).noquote() << line; break;
            case QtInfoMsg: qCInfo(category).noquote() << line; break;
            case QtWarningMsg: qCWarning(category).noquote() << line; break;
            default: qCCritical(category).noquote() << line; break;
            }
        }
    }
    deliver(channel, line);
}

void Log::setSink(Sink sink)
{
    QMutexLocker lock(&sinkMutex());
    // Must come before the move, after which `sink` can no longer be relied on to tell whether it
    // held a function.
    g_sinkListens.store(bool(sink), std::memory_order_relaxed);
    currentSink() = std::move(sink);
}

} // namespace ormelune
