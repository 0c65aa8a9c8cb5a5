#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <utility>

namespace ormelune {

// The file side of moving a collection to another folder: the checks made
// before anything is touched, the copy, its verification, the removal of a
// copy that did not go through, and the deletion of the old root's items.
//
// A move never destroys the only copy: the copy is complete and verified
// before the caller switches roots, and the old items are deleted only after
// that, through AppFile's confined deletion helpers. Paths are compared in
// one canonical form (absolute, cleaned, links resolved).
//
// Everything here but deleteCollectionFiles may run on a worker thread.
namespace CollectionMover {

// The entries of `root` that a move copies and then deletes: the
// database, the folders of pictures and documents, the copies of the
// collection (backup_auto/, the pre-import copy and the dated ones an
// interrupted import kept, the automatic copies set aside and the
// unreadable databases put aside at a start), the import reports and the
// journal of picture moves still to be mended. Names that may be absent
// are listed all the same.
QStringList collectionItems(const QString &root);
// The entries of `root` that are not the collection's (nor its lock, nor
// its work folder): what a move leaves in the old folder.
QStringList otherEntries(const QString &root);

// Absolute, cleaned, links resolved; a missing tail is kept as written.
QString canonicalPath(const QString &path);
bool samePath(const QString &a, const QString &b);
// True when one folder lies inside the other (or they are the same).
bool overlaps(const QString &a, const QString &b);

struct FileCopy
{
    QString source; // absolute
    QString target; // absolute
    qint64 size = 0;
};
struct Plan
{
    QString sourceRoot;
    QString targetRoot;
    QStringList folders; // absolute target folders, parents first
    QList<FileCopy> files;
    qint64 totalBytes = 0;
    QList<std::pair<QString, bool>> items; // collection items copied (name, is a folder)
    bool targetCreated = false;            // the move made the target folder itself
};
// What was created in the target, so that a copy that did not go through
// can be taken away without touching what was there before.
struct Created
{
    QStringList files;
    QStringList folders; // in creation order
};

// The collection items of `oldRoot`, to the same names in `newRoot`.
Plan planCollectionCopy(const QString &oldRoot, const QString &newRoot);
// Every entry of `source` but its lock file and its work folder (links
// passed over; the target itself and anything inside it are never copied
// into themselves).
Plan planDirectoryCopy(const QString &source, const QString &target);

// The entries of `target` named like a collection item or, with
// `wholeRoot`, like any entry of `oldRoot` but its lock file, each as
// « name ».
QStringList nameClashes(const QString &oldRoot, const QString &target, bool wholeRoot);
// Refuses, with a French "❌" message naming them, a target that already
// holds an entry (file, folder or link) of the same name as a collection
// item or, with `wholeRoot`, as any entry of `oldRoot` but its lock file:
// a move never replaces what is in the target. Checked before anything
// is copied.
void checkNoNameClash(const QString &oldRoot, const QString &target, bool wholeRoot);
// Refuses, with a French "❌" message, a folder that cannot receive
// files or whose disk cannot take `bytes` more.
void checkWritable(const QString &folder);
void checkFreeSpace(const QString &folder, qint64 bytes);

using Progress = std::function<void(qint64 doneBytes, qint64 totalBytes)>;
// Copies the plan (an existing target file is replaced only once its new
// copy is complete), flushes the target disk and verifies that every file
// is there with its size. A failure or a cancel takes away what this copy
// created and throws AppError; `created` is complete on success. While
// it runs the target is marked unfinished and the source names it
// (InterruptedMove), so that a copy the program did not live to finish
// is never taken for a collection; the source names it until the
// caller has switched to it.
void copyAndVerify(const Plan &plan, Created &created, const Progress &progress, const std::atomic_bool &cancelled);
void verify(const Plan &plan);
// Takes away the files and then the (empty) folders a copy created.
void removeCreated(const Created &created, const QString &targetRoot);

// Deletes the collection items of `root` and its work folder, each
// confined to that root; a failure is logged and the next item follows.
// Never throws.
void deleteCollectionFiles(const QString &root);

// Test seams: a hook run before each file copy (it may throw to stand
// for a failing disk, or wait for `cancelled`), and a replacement for the
// free-space probe. Empty functions restore the real behaviour.
using BeforeFileHook = std::function<void(int index, const std::atomic_bool &cancelled)>;
void setBeforeFileHookForTesting(BeforeFileHook hook);
void setFreeSpaceProbeForTesting(std::function<qint64(const QString &folder)> probe);
// Test seam: a hook run at each step of copyAndVerify around its marks
// ("source marquée", "cible marquée", "copie écrite", "cible terminée"),
// and before each item deleteCollectionFiles deletes ("ancien élément").
void setStepHookForTesting(std::function<void(const char *step)> hook);

} // namespace CollectionMover

} // namespace ormelune
