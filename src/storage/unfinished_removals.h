#pragma once

#include <QString>
#include <QStringList>

namespace ormelune {

// What a killed program leaves on the disk of a change it had committed or
// was committing: the files of rows just deleted, a file put in place for a
// row not yet written. Such a change notes its files first (a small file
// written whole in the collection's folder `.suppressions_en_attente`), and
// forgets the note once the files are where the rows say. A start finishes
// what a note still names: each file that nothing stored names any more is
// removed, and the note goes.
//
// The start also removes the picture folders of trees, pots and works whose
// rows are gone and whose deletion is recorded (a tombstone): whatever
// deleted them, the screen, an applied deletion log or an import, and
// however far their removal went.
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

    // Once the collection's database is open, before anything else writes:
    // every note's files that nothing names removed, then the note; and the
    // folders of deleted owners. Never throws: what cannot be done now is
    // tried again at the next start. Returns how many files and folders went.
    static int finishAtStart();
    // Instead, when the start replaced the database (a collection started
    // empty, a copy restored): the notes were written for the one set aside,
    // whose rows may still name their files. They go; the files stay.
    static void dropNotes();

    // <root>/.suppressions_en_attente
    static QString folderPath();
};

} // namespace ormelune
