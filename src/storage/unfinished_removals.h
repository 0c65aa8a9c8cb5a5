#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace ormelune {

// What a killed program leaves on the disk of a change it had committed or
// was committing: the files of rows just deleted, a file put in place for a
// row not yet written. Such a change notes its files first (a small file
// written whole in the collection's folder `.suppressions_en_attente`), and
// forgets the note once the files are where the rows say. A start finishes
// what a note still names: each file that nothing stored names any more is
// removed, and the note goes.
//
// A deletion of trees, pots or works notes its owners the same way before
// its commit, and forgets them once their picture folders are gone: a start
// finishes the removal of the owners whose rows are gone. So a start does
// work in proportion to what was left unfinished, never to the size of the
// collection. Only once per collection (the first start of a version that
// notes its deletions) does it look through every picture folder for the
// owners deleted without a note.
class UnfinishedRemovals
{
public:
    enum class Kind
    {
        Pictures,       // under photos/, removed only while no picture or cover column names them
        Attachments,    // under espece_documents/, removed only while no attachment row names them
        PictureFolders, // under photos/, removed but for the pictures a row names
    };

    // Notes `paths` (absolute or root-relative) before the change that may
    // leave them. Returns the note, for forget(). Throws FileWriteError when
    // the disk refuses it: the change must not begin unnoted.
    static QString note(Kind kind, const QStringList &paths);
    // The files are as the rows say: the note goes. Never throws.
    static void forget(const QString &notePath);

    // Trees, pots and works, whose picture folders are found by their uuid.
    enum class Owner
    {
        Tree,
        Pot,
        Work,
    };
    // Notes `uuids` before the deletion of their rows commits; nothing is
    // written for none (and the empty note returned). Throws FileWriteError
    // as note().
    static QString noteOwners(Owner owner, const QStringList &uuids);
    // Once the deletion committed: the owners' folders removed (but for the
    // pictures a row still names), by `remove` when given (true when all of
    // an owner's went), and the note forgotten unless a folder could not go.
    // Never throws when `remove` does not.
    static void finishOwners(const QString &notePath, Owner owner, const QStringList &uuids,
                             const std::function<bool(const QString &uuid)> &remove = {});

    // Once the collection's database is open, before anything else writes:
    // every note's files that nothing names removed, then the note; the
    // noted owners' folders; and, once per collection, the folders of every
    // deleted owner. Never throws: what cannot be done now is tried again at
    // the next start. Returns how many files and folders went.
    static int finishAtStart();
    // Instead, when the start replaced the database (a collection started
    // empty, a copy restored): the notes were written for the one set aside,
    // whose rows may still name their files. They go; the files stay.
    static void dropNotes();

    // <root>/.suppressions_en_attente
    static QString folderPath();
    // <root>/.suppressions_verifiees: written once every picture folder was
    // looked through for owners deleted without a note. It moves with the
    // collection.
    static QString sweepMarkPath();
    static QString sweepMarkName();

    // Called with each folder listed while looking for deleted owners'
    // folders (the tests count them); none when empty.
    static void setFolderListedForTesting(std::function<void(const QString &folder)> listed);
    // Called once a deletion of owners committed, before their folders go
    // (the kill tests stop there); none when empty.
    static void setBeforeOwnerRemovalForTesting(std::function<void()> hook);
};

} // namespace ormelune
