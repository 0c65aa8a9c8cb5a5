#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace ormelune {

// The marks a collection move leaves while its copy is not whole, and what a
// start does about a move that was killed.
//
// Before the first file is copied, the old root receives a pointer naming
// the target ("deplacement_en_cours.json"), then the target a mark naming
// the old root and the entries the copy creates there
// ("deplacement_inacheve.json"). Once every file is on the target's disk the
// mark goes, then the pointer: the switch to the new root only ever follows.
// A folder that still holds the mark is a half copy, never opened; a start on
// a root that still holds the pointer takes that half copy away (the old
// root, which nothing has touched, is the whole collection).
class InterruptedMove
{
public:
    static QString pointerName(); // in the old root
    static QString markName();    // in the target

    // Each written whole and flushed; throws AppError (FileWriteError) when
    // the disk refuses: the move must not begin unmarked.
    // `names`: the entries the copy is to create right inside the target,
    // `targetCreated`: the move made the target folder itself.
    static void pointTo(const QString &oldRoot, const QString &target, const QStringList &names = {},
                        bool targetCreated = false);
    static void markUnfinished(const QString &target, const QString &oldRoot, const QStringList &names,
                               bool targetCreated);
    // The copy is whole on the disk: the target's mark goes. Throws when it
    // cannot: the target must not be used while marked.
    static void markFinished(const QString &target);
    // Takes away what marking left in both folders (the pointer last);
    // never throws: what stays is settled at the next start.
    static void clearMarks(const QString &oldRoot, const QString &target);

    // Once the copy is whole, the switch to the new root: before the
    // configuration names it, the new root notes the old one, whose items
    // are still to be deleted (throws when it cannot: the switch must not be
    // made unnoted); once it names it, the old root's pointer goes; once the
    // old items are deleted, the note goes. A switch that failed takes the
    // note back. The last three never throw.
    static QString oldRootNoteName(); // in the new root
    static void noteOldRoot(const QString &oldRoot, const QString &newRoot);
    static void clearPointer(const QString &oldRoot);
    static void forgetOldRoot(const QString &newRoot);

    // True when `root` still names `folder` as the target of a move that
    // did not switch to it: what the folder holds of the collection is that
    // move's copy.
    static bool pointsTo(const QString &root, const QString &folder);

    // The root a move into `folder` was copying from, while `folder` is
    // marked unfinished; none otherwise.
    static std::optional<QString> unfinishedSource(const QString &folder);

    // At start, once the root is resolved and locked. When the root points
    // to a target it was being copied into, the copy there is taken away
    // (only the entries the mark or the pointer names, the mark, the stale
    // lock and a folder the move created and left empty; a copy the grower
    // worked in is set aside instead, whole) and the pointer goes: whether
    // the copy was half made, not begun, or whole with the switch never
    // made. When the root notes an old root whose deletion was cut short,
    // that deletion is finished. Returns what to tell the grower; none when
    // there was nothing to do. Never throws: what cannot be tidied now (a
    // disk not plugged in) waits for the next start, and the collection
    // opens all the same.
    static std::optional<QString> settle();
};

} // namespace ormelune
