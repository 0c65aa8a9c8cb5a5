#pragma once

#include <QString>
#include <functional>

namespace ormelune {

// The end of a collection move: the old folder, whose collection is whole in
// the new one, is emptied, but only when nothing in it changed since the
// copy was made.
//
// Before the configuration names the new folder, the new folder receives a
// note ("ancien_dossier_a_vider.json") naming the old one, with the state of
// its database as it was copied and the time of the note. Before the first
// deletion the note says the emptying began. It goes last, once the old
// folder's items, its lock and (left empty) the folder itself are gone: a
// move stopped anywhere in its emptying is finished by the next start on the
// new folder, with this same code.
//
// A folder the grower used since the note (its database changed, a file of
// its collection newer than the note or missing from the copy) is never
// emptied unasked: both folders then hold a collection, and the grower is
// told which is newer and asked, keeping both being the answer that deletes
// nothing.
namespace OldRootEmptying {

QString noteName();
// Writes the note in `newRoot`: the old folder, the state of its
// database, the time. Throws AppError (FileWriteError) when the disk
// refuses: the switch must not be made unnoted.
void note(const QString &oldRoot, const QString &newRoot);
// Takes the note away; never throws.
void forget(const QString &newRoot);
// True when `newRoot` holds a note naming an old folder.
bool isNoted(const QString &newRoot);

// The question asked when both folders hold a collection: "yes" deletes
// the old folder's collection, "no" (the default) keeps both.
struct Question
{
    QString title;
    QString text;
    QString deleteLabel;
    QString keepLabel;
};
using Ask = std::function<bool(const Question &)>;

struct Outcome
{
    enum class Kind
    {
        None,       // no note: nothing to do
        Emptied,    // the old folder's collection is gone (the folder too when nothing else was in it)
        PartlyLeft, // some items could not be deleted: tried again at the next start
        Absent,     // the old folder is not there (a disk not plugged in): seen at the next start
        Busy,       // another program has the old folder open: tried again at the next start
        UsedSince,  // the grower used the old folder since the note, and nothing was asked: nothing deleted
        KeptBoth,   // the grower kept both folders: they no longer know of each other
    };
    Kind kind = Kind::None;
    QString oldRoot;
    // What to tell the grower; empty when the move simply ended.
    QString text;
};

// Empties the old folder noted in `newRoot`, as above. `atStart`: a
// start finishing a move that was stopped, told as such. `ask` is asked
// when the old folder was used since the note; without it nothing is
// deleted then and the note stays for the next start. Never throws.
Outcome run(const QString &newRoot, bool atStart, const Ask &ask = {});

// Test seam: a hook at each step of the emptying ("vidage commencé",
// "ancien dossier vidé", "verrou de l’ancien dossier retiré").
void setStepHookForTesting(std::function<void(const char *step)> hook);

} // namespace OldRootEmptying

} // namespace ormelune
