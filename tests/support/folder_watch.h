#pragma once

#include <QString>
#include <QStringList>

namespace ormelune {

// Tells what was created directly in a folder since the watch began, even
// what was removed at once (SQLite unlinks its temporary files as soon as it
// opens them): the kernel reports every creation (inotify).
class FolderWatch
{
public:
    explicit FolderWatch(const QString &folder);
    ~FolderWatch();
    FolderWatch(const FolderWatch &) = delete;
    FolderWatch &operator=(const FolderWatch &) = delete;

    // The names created since the watch began or since the last call.
    QStringList created();

private:
    int m_fd = -1;
};

// Points the system's temporary folder at `folder` for this process: Qt and
// SQLite both. SQLite reads the variables once, when the library starts: call
// it before the test opens any database.
void useAsSystemTemporaryFolder(const QString &folder);
// The same for SQLite alone (SQLITE_TMPDIR, which it reads before TMPDIR):
// for a test with windows, whose font library keeps TMPDIR as it was.
void useAsSqliteTemporaryFolder(const QString &folder);

} // namespace ormelune
