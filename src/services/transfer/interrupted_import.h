#pragma once

#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>

namespace ormelune {

// What a start (or the next import) does about an import that did not end:
// the marker it left (ImportJournal) tells when it began, which archive it
// read and whether its rows were committed.
namespace InterruptedImport {

// <root>/backup_before_import.db: the copy of the collection written
// before every import.
QString backupPath();
// <root>/backup_before_import.en_cours.db: that copy while it is being
// made, before the archive is accepted.
QString pendingBackupPath();

struct Found
{
    QDateTime startedAt;
    QString archive;
    // The pre-import copy of that import, under a dated name that no
    // later import replaces; empty when it is gone.
    QString keptBackup;
    // Its rows were committed: only the tidying of its files was left.
    bool committed = false;
    // The marker cannot be read (empty, cut or garbage): neither the
    // archive nor the moment are known (startedAt invalid), nor whether its
    // rows were committed.
    bool damaged = false;
};

// Whether the rollback journal at `journal` is one SQLite holds for no
// transaction and would never play back (its first byte zero, or empty).
// False when it cannot be read.
bool journalIsStale(const QString &journal);

// An import that did not end, found by its marker. Its pre-import copy
// is first given a dated name (backup_before_import_<date>.db) so that
// the next import does not replace it. A marker left by an import that
// ended (its files not all tidied) is nothing to ask about: none is
// returned, and `settle` tidies. Reads no database.
std::optional<Found> find();

// Puts the kept copy back as the collection's database, while the
// database is closed. The copy is written in one transaction of SQLite:
// a crash leaves the database as it was, or restored. Throws AppError.
void restore(const QString &keptBackup);

// Once the database is open: the files of that import are brought in
// line with the rows (those no row names go, pictures the rows name are
// in place, folders it made and left empty go) and the marker goes; a
// marker that cannot be removed is marked as ended, so that no start
// asks about it again. Does nothing without a marker.
void settle();

// Before an import starts: find() and settle() without a question.
void settleBeforeImport();

// What a start could not tidy of an earlier import.
struct LeftToTidy
{
    QString archive; // the import's archive, as its marker names it
    QDateTime startedAt;
    int files = 0;  // the files its marker lists, still to be looked at
    QString reason; // why the tidying stopped, in French, without "❌"; empty when it did not
    // Its rows were committed but it was stopped before its report was
    // written: the collection holds the import, no report tells it.
    bool reportMissing = false;
};
// A start, once the database is open: settle(), removeLeftovers() and
// the pre-import copy a crash left unfinished. Never throws: the
// collection opens whatever is left, and what is left stays listed for
// the next start (and the next import), as are the files it should
// remove but cannot (the marker stays then). The question about the import
// was asked at this start, so its marker is noted as ended: the next
// start only tidies. Returns what is left, when the tidying stopped or
// the import's report is missing.
// `progress` is told how far the tidying is (0 to 1), from the thread
// that runs it.
std::optional<LeftToTidy> tidyAtStart(const std::function<void(double)> &progress = {});

// Leftovers of an export or import killed on the way: "bonsai_*.zip.part"
// files in exports/, extraction folders ".ormelune_import_*" in import/,
// working copies in the collection's work folder (WorkFolder) and the
// pre-import copy still being made. Nothing else is touched;
// every removal goes through the confined-deletion helpers. Returns how
// many were removed. `progress`, when given, is told how far the
// removal of the extraction folders is (0 to 1), entry by entry.
int removeLeftovers(const std::function<void(double)> &progress = {});

} // namespace InterruptedImport

} // namespace ormelune
