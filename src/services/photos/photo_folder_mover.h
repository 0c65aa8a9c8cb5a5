#pragma once

#include "utils/errors.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>

namespace ormelune {

// A refusal of the file system (busy or locked file, no permission, full
// disk…). Worth another try; `osMessage` is the system's cause in French
// words.
class FileSystemError : public AppError
{
public:
    FileSystemError(QString message, QString osMessage, Audience audience = Audience::Program)
        : AppError(std::move(message), audience), m_osMessage(std::move(osMessage))
    {
    }
    const QString &osMessage() const noexcept { return m_osMessage; }

private:
    QString m_osMessage;
};

// Where the entries of a moved folder went, as paths relative to the source
// and target folders ("" stands for the folder itself). Only what did move is
// recorded, so after a move cut short by an error the stored paths can still
// follow exactly the pictures that changed place.
class FolderMoves
{
public:
    void record(const QString &fromRel, const QString &toRel) { m_moves.insert(fromRel, toRel); }
    // A file of the source dropped because the target already held the same
    // bytes under that name: it maps to that file, which was not moved.
    void recordDropped(const QString &rel)
    {
        record(rel, rel);
        m_dropped.insert(rel);
    }
    bool isEmpty() const { return m_moves.isEmpty(); }
    // New relative place of `rel` (a path under the source folder), or none
    // when neither it nor a folder holding it moved.
    std::optional<QString> map(const QString &rel) const;
    const QHash<QString, QString> &entries() const { return m_moves; }
    bool wasDropped(const QString &rel) const { return m_dropped.contains(rel); }

private:
    QHash<QString, QString> m_moves;
    QSet<QString> m_dropped;
};

// Moves files and folders inside one confining folder (the photo tree) without
// ever losing or overwriting a picture:
// - every move is in the RenameJournal before it is made, so that rows left
//   naming the old place after a crash can be linked again at the next start;
// - a target name that is taken is never replaced;
// - across file systems a move copies, checks the copy byte for byte, and
//   only then removes the source;
// - every removal goes through AppFile's confined helpers.
class PhotoFolderMover
{
public:
    explicit PhotoFolderMover(QString confiningFolder) : m_confine(std::move(confiningFolder)) { }

    // Moves a file or folder to `target`, which must not exist.
    void move(const QString &source, const QString &target) const;

    // Moves the content of folder `source` into the existing folder `target`,
    // entry by entry: a free name is moved as it is; two folders of the same
    // name are merged the same way; a file byte-identical to the one of the
    // same name in the target is dropped; any other clash goes under a free
    // name ("photo_1_1.jpg", "faces_1"). The emptied source is removed. The
    // whole plan is journaled before the first move. The moves made (also
    // those before a failure) are recorded in `moves`.
    void mergeInto(const QString &source, const QString &target, FolderMoves &moves) const;

    // Undoes what `moves` recorded from folder `source` into `target`: every
    // entry goes back to its old place under `source` (its folders made
    // again), and a file dropped as a duplicate is copied back from the one
    // it matched, which stays. Used when the stored paths could not follow a
    // move, so that every picture is again where its row says. An entry that
    // cannot go back is logged and the others are still tried; returns false
    // when one stayed behind.
    bool moveBack(const QString &source, const QString &target, const FolderMoves &moves) const;

    // Renames a folder to a name the file system takes for the same folder
    // (a change of letter case on a case-insensitive volume), through a
    // temporary name; on failure the folder gets its old name back.
    void renameSameFolder(const QString &source, const QString &target) const;

    // Removes `file`, a byte-for-byte copy of `kept` (checked again here);
    // journaled as a move onto `kept`, which names the same picture.
    void dropDuplicate(const QString &file, const QString &kept) const;

    // True when both paths name the same file or folder (same device and
    // inode), whatever their spelling.
    static bool sameEntry(const QString &a, const QString &b);
    static bool sameContent(const QString &fileA, const QString &fileB);
    // `name`, else name_1, name_2… (before the extension) — the first name
    // neither taken in `folder` nor among `claimed` (names already promised
    // to other moves of the same plan).
    static QString freeName(const QString &folder, const QString &name, const QSet<QString> &claimed = {});

    // Test seam: after `skip` renames that succeed, the next `count` renames
    // fail with the error number `code` (EXDEV takes the copy path, EBUSY or
    // EACCES stand for a locked file).
    static void injectRenameFailuresForTesting(int code, int count = 1, int skip = 0);
    static void clearFaultsForTesting();

private:
    struct MergeStep
    {
        enum Kind
        {
            Move,
            Drop,
            RemoveFolder
        } kind;
        QString from;
        QString to;
        QString rel;
        QString relTo;
    };
    void planLevel(const QString &source, const QString &target, const QString &relPrefix, QList<MergeStep> &plan,
                   QHash<QString, QSet<QString>> &claimed) const;
    void copyThenRemove(const QString &source, const QString &target) const;

    QString m_confine;
};

} // namespace ormelune
