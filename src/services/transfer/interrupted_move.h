#pragma once

#include "services/transfer/old_root_emptying.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace ormelune {

// The marks a collection move leaves while its copy is not whole, and what a
// start does about a move that was killed.
//
// Before the target is made or locked, the old root receives a pointer
// naming it ("deplacement_en_cours.json"); before the first file is copied,
// the pointer names the entries the copy creates there, and the target
// receives a mark naming the old root and those entries
// ("deplacement_inacheve.json"). Once every file is on the target's disk the
// mark goes; the pointer goes once the configuration names the target (the
// old root is then emptied: OldRootEmptying). A folder that still holds the
// mark is a half copy, never opened; a start on a root that still holds the
// pointer takes what the move made in the target away (the old root, which
// nothing has touched, is the whole collection).
namespace InterruptedMove {

QString pointerName(); // in the old root
QString markName();    // in the target

// Each written whole and flushed; throws AppError (FileWriteError) when
// the disk refuses: the move must not begin unmarked.
// `names`: the entries the copy is to create right inside the target
// (none before the copy begins), `targetCreated`: the move made, or is
// about to make, the target folder itself.
void pointTo(const QString &oldRoot, const QString &target, const QStringList &names = {}, bool targetCreated = false);
void markUnfinished(const QString &target, const QString &oldRoot, const QStringList &names, bool targetCreated);
// The copy is whole on the disk: the target's mark goes. Throws when it
// cannot: the target must not be used while marked.
void markFinished(const QString &target);
// Takes away what marking left in both folders (the pointer last);
// never throws: what stays is settled at the next start.
void clearMarks(const QString &oldRoot, const QString &target);

// Once the collection opens from the target, the old root's pointer
// goes. Never throws.
void clearPointer(const QString &oldRoot);

// True when `root` still names `folder` as the target of a move that
// did not switch to it: what the folder holds of the collection is that
// move's copy.
bool pointsTo(const QString &root, const QString &folder);

// The root a move into `folder` was copying from, while `folder` is
// marked unfinished; none otherwise.
std::optional<QString> unfinishedSource(const QString &folder);

// When `root` points to a target it was being copied into, the copy
// there is taken away (only the entries the mark or the pointer names,
// the mark, the stale lock and a folder the move created and left empty;
// a copy the grower worked in is set aside instead, whole) and the
// pointer goes: whether the copy was half made, not begun, or whole with
// the switch never made. Returns what to tell the grower; none when there
// was nothing to do. Never throws.
struct Told
{
    Told(QString text, bool lasting = false) : text(std::move(text)), lasting(lasting) { }
    QString text;
    // To stay in view until the grower closes it (the other folder
    // missing: nothing could be done), rather than a message read once.
    bool lasting = false;
};
std::optional<Told> takeBackCopy(const QString &root);

// What a start tells about moves that were stopped.
struct Settled
{
    QStringList told;    // read once, over the window
    QStringList notices; // in view until closed
};
// At start, once the root is resolved and locked: the copy a stopped
// move left is taken back (takeBackCopy), and the old root a move to this
// root did not finish emptying is emptied (OldRootEmptying), `ask` being
// asked when the grower used it since. Never throws: what cannot be
// tidied now (a disk not plugged in) waits for the next start, and the
// collection opens all the same.
Settled settle(const std::function<bool(const OldRootEmptying::Question &)> &ask);

} // namespace InterruptedMove

} // namespace ormelune
