#pragma once

#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace ormelune {

class SqliteDatabase;

// The paths some row names, held as 64-bit digests rather than texts: a large
// collection names hundreds of thousands of pictures. A digest shared by two
// paths can only make a free name look taken, so a file is kept or a picture
// gets another free name; it never makes a named file look free.
class NamedPaths
{
public:
    bool mayContain(const QString &relPath) const { return m_digests.contains(digest(relPath)); }
    void insert(const QString &relPath) { m_digests.insert(digest(relPath)); }

private:
    static size_t digest(const QString &relPath) { return qHash(relPath, size_t(0x9e3779b97f4a7c15ull)); }
    QSet<size_t> m_digests;
};

// The marker of a running import, kept at the data root for as long as the
// import lasts, and the list of the files it brings in. Every file is named
// in the list before it is created, so whatever stops the import (a failure,
// a killed process), the files it left can be told apart from the grower's:
// once the database is back (before the import or after it), a listed file
// that no row names goes, and one that a row names stays.
//
// File format: a first line of JSON {"started_at","archive","backup"}, then
// one JSON array per line: ["N", path] a new file, ["D", path] a new folder,
// ["L", old, new] a second name given to an existing picture (the row moves
// from old to new in the import's transaction), ["C"] the import's rows are
// committed, ["E"] the import has ended and told the grower: a start only
// tidies what is listed, without asking anything. Paths are root-relative.
// A cut last line (a crash while it was written) is ignored: its file was not
// created yet.
class ImportJournal
{
public:
    struct Link
    {
        QString oldPath, newPath;
    };
    struct Content
    {
        qint64 startedAt = 0;
        QString archive;
        QString backup;
        QStringList newFiles;
        QList<Link> links;
        QStringList newFolders;
        bool committed = false;
        bool ended = false;
    };

    static QString markerPath();
    // The marker of an import that did not end, when there is one.
    static std::optional<Content> read();

    // Writes the marker (whole or not at all) before the import changes
    // anything. Throws AppError when it cannot be written.
    ImportJournal(const QString &archive, const QString &backup);
    ~ImportJournal();
    ImportJournal(const ImportJournal &) = delete;
    ImportJournal &operator=(const ImportJournal &) = delete;

    // To be called before the file is created. The list stays in the
    // marker only: `reconcileOwn` reads it back.
    void addNewFile(const QString &relPath);
    void addNewFolder(const QString &relPath);
    void addLink(const QString &oldRelPath, const QString &newRelPath);
    void markCommitted();
    // Waits until the lines written so far are on the disk.
    void sync();
    // The marker's header and links (its new files are in the file only).
    const Content &content() const { return m_content; }

    // The import is over and the grower told: the marker says so first,
    // then goes. A marker that cannot be removed is logged; the next start
    // tidies what it lists without asking (`read()` sees it ended).
    void finish();
    // The import is over but its files are not all tidied: the marker stays,
    // saying so, for the next start.
    void leaveForNextStart();
    // Appends the ended line to the marker on the disk, when there is one.
    // False when it cannot be written.
    static bool markEndedOnDisk();
    // Removes the marker; false when it is still there.
    static bool removeMarker();
    // Test seam: the next `count` marker removals fail.
    static void failMarkerRemovalsForTesting(int count);

    // Brings the listed files in line with the rows of `db`: a new file no
    // row names is removed; of the two names of a linked picture, the one the
    // rows name is made to exist (from the other) and the other is removed;
    // a new folder left empty is removed. Only files and folders under
    // photos/ and espece_documents/ are ever touched: a path of the marker
    // that leads elsewhere is refused and logged, whether it is to be
    // removed or made. Returns the number of files removed; the reasons why
    // files that were to go could not be removed go to `notRemoved`.
    // `progress` is told the share of the listed files looked at (0 to 1).
    static int reconcile(SqliteDatabase &db, const Content &content, QStringList *notRemoved = nullptr,
                         const std::function<void(double)> &progress = {});
    // The same for this running import, its new files read back from the
    // marker one line at a time.
    int reconcileOwn(SqliteDatabase &db) const;

    // Every path a row names (pictures, covers, species pictures and
    // attachments), root-relative with "/".
    static NamedPaths namedPaths(SqliteDatabase &db);

private:
    void append(const QByteArray &line);
    // Every complete line of the marker after its header: 'N' with a new
    // file, 'D' with a new folder, 'L' with a link's two paths, 'C', 'E'. A
    // line that does not parse is logged and skipped. False when there is no
    // marker; `header` receives the first line's fields.
    using EntryVisitor = std::function<void(char kind, const QString &first, const QString &second)>;
    static bool forEachEntry(const EntryVisitor &visit, Content *header);
    static int reconcileWith(SqliteDatabase &db, const QList<Link> &links, const QStringList &newFolders,
                             const std::function<void(const std::function<void(const QString &)> &)> &newFiles,
                             QStringList *notRemoved = nullptr, const std::function<void(double)> &progress = {},
                             qsizetype fileCount = 0);

    Content m_content;
    int m_fd = -1;
    int m_unsynced = 0;
    bool m_listed = false; // a file, folder or link was named
};

} // namespace ormelune
