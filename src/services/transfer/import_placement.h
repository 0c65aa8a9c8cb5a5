#pragma once

#include "services/transfer/import_journal.h"

#include <QHash>
#include <QString>
#include <functional>
#include <optional>

namespace ormelune {

class SqliteDatabase;

// Puts the files of an import at their final place before its rows are
// committed, under names that neither a file nor a row uses yet, each
// named in the import's journal before it is created. Nothing of the
// grower's is replaced, moved or removed here: an existing picture that
// must change folder gets a second name (a hard link, else a copy), and its
// old name is removed only once the rows are committed (the journal's
// links say which).
// Files are not flushed one by one: `syncToDisk` flushes them all before
// the commit.
class ImportPlacement
{
public:
    // The names the collection's rows gave before the import are read from
    // the copy `journal` names (from `live` when it cannot be read).
    ImportPlacement(SqliteDatabase &live, ImportJournal &journal);

    // Brings `absSource` (a file of the unpacked archive, which it moves)
    // into the root-relative folder `folderRel` as `baseName`, or under a
    // free name (name_1.jpg…); the same bytes already there under that name
    // are taken as they are. Returns the root-relative path. A copy that fails (a
    // full disk) throws AppError; what it began is listed in the journal.
    // With `Source::Kept` the unpacked file stays where it is and the
    // picture gets a second name of it: nothing needs to remember where it
    // went when another row names it too. With `Source::Taken` it is moved
    // like `Moved`, but not remembered either: its reader unpacks it again
    // for another row (ArchivePictures::unpackToTake).
    enum class Source
    {
        Moved,
        Kept,
        Taken
    };
    QString bringIn(const QString &absSource, const QString &folderRel, const QString &baseName,
                    Source source = Source::Moved);

    // Brings in a file that `write` creates straight at its place (it is
    // given the absolute path, creates the file there, never over one, and
    // returns false when the name was taken meanwhile), under `baseName` in
    // `folderRel`, and returns its root-relative path; nothing when that
    // name is not free, for the caller to bring the file in by bringIn. The
    // file is named in the journal before it is created: written only in
    // part (a full disk), it goes with the import.
    std::optional<QString> writeIn(const QString &folderRel, const QString &baseName,
                                   const std::function<bool(const QString &absTarget)> &write);
    // What a file `write` creates later, on another thread, does when its
    // name was taken meanwhile: the import fails, as when `write` returns
    // false.
    [[noreturn]] static void nameTakenMeanwhile(const QString &absTarget);

    // True when the unpacked file `absSource` is there to bring in (still
    // unpacked, or already brought in for another row).
    bool available(const QString &absSource) const;

    // Gives the picture at `oldRel` a name in `folderRel` (its own base name
    // when free) and returns it.
    QString secondName(const QString &oldRel, const QString &folderRel);

    // A row moved, in the import's transaction, from the file at `oldRel`
    // (under photos/ or espece_documents/) to `newRel`: once the rows are committed the
    // old file goes unless a row still names it; undone, the new one goes.
    void replaced(const QString &oldRel, const QString &newRel);

    // True when a file `baseName` in `folderRel` can be created at all: its
    // name, each folder's name and the whole path within what the disk
    // takes. A picture that does not fit is refused alone.
    static bool fitsOnDisk(const QString &folderRel, const QString &baseName);

    // Flushes every file written so far, and the journal, to the disk (the
    // whole file system at once, and only when a file was made).
    void syncToDisk();

    // True once a file was made, linked or given a second name.
    bool wroteFiles() const { return m_wrote; }

    // Test seam: the next `count` copies or links fail as on a full disk,
    // after `skip` that succeed.
    static void failCopiesForTesting(int count, int skip = 0);

private:
    QString freeRel(const QString &folderRel, const QString &baseName);
    NamedPaths &named();
    NamedPaths namedBeforeImport();
    void ensureFolder(const QString &folderRel);
    void linkOrCopy(const QString &absSource, const QString &absTarget);

    ImportJournal &m_journal;
    SqliteDatabase &m_live;
    QString m_root;
    std::optional<NamedPaths> m_named;
    QString m_lastFolder; // the folder made last (pictures come owner by owner)
    // The folders known to be there, each true when this import made it
    // (nothing but its own files in it); by their paths' hashes, tens of
    // thousands of them on a large import. A folder taken for another
    // makes a picture's creation fail, and with it the import.
    QHash<size_t, bool> m_folders;
    QHash<QString, QString> m_moved; // unpacked file → where it was moved (root-relative)
    bool m_wrote = false;            // a file was made since the placement began
};

} // namespace ormelune
