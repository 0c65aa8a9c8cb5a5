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
    static void pointTo(const QString &oldRoot, const QString &target);
    static void markUnfinished(const QString &target, const QString &oldRoot, const QStringList &names,
                               bool targetCreated);
    // The copy is whole on the disk: the target's mark goes. Throws when it
    // cannot: the target must not be used while marked.
    static void markFinished(const QString &target);
    // Takes away what marking left in both folders (the pointer last);
    // never throws: what stays is settled at the next start.
    static void clearMarks(const QString &oldRoot, const QString &target);

    // The root a move into `folder` was copying from, while `folder` is
    // marked unfinished; none otherwise.
    static std::optional<QString> unfinishedSource(const QString &folder);

    // At start, once the root is resolved and locked. When the root points
    // to a target it was being copied into, the half copy there is taken
    // away (only the entries the mark names, the mark and a folder the move
    // created and left empty) and the pointer goes. Returns what to tell the
    // grower; none when there was nothing to do. Never throws: what cannot
    // be tidied now (the target's disk not plugged in) waits for the next
    // start, and the collection opens all the same.
    static std::optional<QString> settle();
};

} // namespace ormelune
