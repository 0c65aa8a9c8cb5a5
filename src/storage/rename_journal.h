#pragma once

#include <QList>
#include <QString>
#include <functional>

namespace ormelune {

// Moves of picture files and folders that are under way, kept in one small
// file of the data root. Moving pictures and rewriting the rows that name
// them cannot be one atomic step: a crash between the two would leave every
// row naming a place that no longer exists. So every move is written here,
// whole and synced to the disk, before the disk is touched, and the entry
// goes only once the rows follow. An entry found at start-up is an operation
// a crash cut short; the photo service's recovery then links the rows to
// wherever the files are.
//
// Callers open an Intent for one operation (a rename, a re-alignment); the
// folder mover covers each of its moves through `cover`, which writes only
// the moves the open intent does not hold yet. A move made with no intent
// open gets an entry of its own, left for the next start to reconcile.
class RenameJournal
{
public:
    // Root-relative paths with "/" separators (absolute when outside the root).
    struct Move
    {
        QString from;
        QString to;
        bool operator==(const Move &) const = default;
    };

    struct Entry
    {
        QString id;
        QString kind;      // "bonsai", "pot", "travail"; empty for a lone move
        QString uuid;      // the owner's uuid, when one owner is concerned
        QString oldFolder; // root-relative; empty when the pictures came from several places
        QString newFolder;
        QList<Move> moves; // in the order they are made
    };

    // The operation in progress on this thread. Writes nothing until the
    // first move is covered. The entry is removed by `complete()`; without
    // it (a crash, a failure that left rows and files apart) it stays for the
    // next start.
    class Intent
    {
    public:
        Intent(QString kind, QString uuid, QString oldFolder, QString newFolder);
        ~Intent();
        Intent(const Intent &) = delete;
        Intent &operator=(const Intent &) = delete;

        // Writes the entry now, before any move: an operation that changes a
        // row before it moves anything (a rename saves the new name first)
        // records itself so, and a crash after that row change is finished
        // at the next start. Throws AppError ("❌ …") when the journal cannot
        // be written: the caller must then change nothing.
        void record();
        // Rows and files agree again: the entry goes. Never throws (a journal
        // that cannot be cleared only makes the next start check again).
        void complete();

    private:
        friend class RenameJournal;
        Entry m_entry;
        bool m_written = false;
        bool m_done = false;
        Intent *m_outer = nullptr;
    };

    static QString fileName(); // "renommages_photos.json"
    static QString filePath(); // in the data root

    // Makes sure every move of `moves` (absolute paths) is in the journal
    // before it is made: one synced write for those not covered yet. A move
    // lies inside a covered one when it moves an entry of a covered folder
    // to the same place under its new folder; the way back is covered too.
    // Throws AppError ("❌ …") when the journal cannot be written: the caller
    // must then move nothing.
    static void cover(const QList<Move> &moves);
    static void cover(const QString &fromAbs, const QString &toAbs) { cover(QList<Move>{{fromAbs, toAbs}}); }

    // Entries left by earlier runs (and by this one). An unreadable journal
    // is set aside under a free name, logged, and reads as empty.
    static QList<Entry> pending();
    // Removes one entry; the file goes with the last one.
    static void remove(const QString &id);

    // Called at each step boundary of an operation (after the journal is
    // written, after a row is saved, after each move, after the rows are
    // committed): the test hook stops the process there.
    static void checkpoint(const QString &step);
    static void setCheckpointHookForTesting(std::function<void(const QString &step)> hook);
    // Test seam: the next journal writes fail as on a full disk.
    static void injectWriteFailureForTesting(int count);
};

} // namespace ormelune
