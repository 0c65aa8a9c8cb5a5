/*
 * Reads creations from an inotify descriptor that lives as long as its object, and redirects
 * temporary folders through environment variables. The constructor ends the test program when the
 * watch cannot be set. created() drains the kernel's queue, so a name is reported by one call
 * only.
 */
#include "support/folder_watch.h"

#include <QFile>

#include <cerrno>
#include <sys/inotify.h>
#include <unistd.h>

namespace ormelune {

FolderWatch::FolderWatch(const QString &folder)
{
    m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd >= 0 && ::inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), IN_CREATE) < 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (m_fd < 0)
        qFatal("cannot watch %s (errno %d)", qPrintable(folder), errno);
}

FolderWatch::~FolderWatch()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

QStringList FolderWatch::created()
{
    QStringList names;
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
        // With IN_NONBLOCK an empty queue gives -1 instead of waiting, which ends the loop.
        const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        for (ssize_t at = 0; at < n;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
            if ((event->mask & IN_CREATE) && event->len > 0)
                names.append(QFile::decodeName(event->name));
            // len covers the name with its padding: a 16-byte header and a len of 16 put the next
            // event 32 bytes on.
            at += ssize_t(sizeof(inotify_event)) + event->len;
        }
    }
    return names;
}

void useAsSystemTemporaryFolder(const QString &folder)
{
    qputenv("TMPDIR", QFile::encodeName(folder));
    useAsSqliteTemporaryFolder(folder);
}

void useAsSqliteTemporaryFolder(const QString &folder)
{
    qputenv("SQLITE_TMPDIR", QFile::encodeName(folder));
}

} // namespace ormelune
