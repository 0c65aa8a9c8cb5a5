#pragma once

// Helpers shared by the pieces of the transfer (export, archive reading,
// merges, path rebasing). Not for use outside src/services/transfer/.

#include "utils/row.h"

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>

namespace ormelune {

class SqliteDatabase;

namespace TransferInternal {

inline const QString kDbFile = QStringLiteral("ormelune.db");
inline const QString kManifestFile = QStringLiteral("manifest.json");
inline const QString kPhotos = QStringLiteral("photos");
inline const QString kEspeceDocs = QStringLiteral("espece_documents");

// The sixteen tables a delta archive carries changes of, in order.
const QStringList &transferTables();
// The sixteen tables an import merges row by row, in order: the reminders
// take the place the photos have in an archive (the photos are merged by a
// step of their own).
const QStringList &mergeTables();

QString textOf(const QVariant &value);

// What follows "photos/" at the start of a stored path, else after its first
// "/photos/"; "\" counts as "/". Absent when the path has neither.
std::optional<QString> photoTreePart(const QString &stored);

// Where a stored photo path goes under photos/ in an archive: its part below
// a photos folder, else its base name.
QString photoArchivePart(const QString &stored);
// Where a stored attachment path goes under espece_documents/ in an archive:
// "<species folder>/<file name>", else its base name.
QString especeDocArchivePart(const QString &stored);

// The root-relative form "espece_documents/<species folder>/<file name>" of
// an attachment path stored absolute (by the species sheet of earlier
// versions, here or on another computer); absent for any other path.
std::optional<QString> especeDocRelativeForm(const QString &stored);

// 2025-03-14T09:26:53.589: local time, milliseconds (the clock has no finer
// digits to show).
QString isoTime(const QDateTime &t);

// A working folder of the transfer's own in the collection's work folder
// (WorkFolder), on the collection's disk; removed with the returned object.
std::unique_ptr<QTemporaryDir> makeWorkDir(const QString &prefix = QStringLiteral("export_"));

// The name key of the name rule: trimmed and lower-cased in every script;
// accents stay, so Erable and Érable are two names.
QString nameKey(const QVariant &value);

// A row time read as a whole number; anything else counts as 0.
qint64 rowTime(const QVariant &value);

QSet<QString> columnsOf(SqliteDatabase &db, const QString &table);

// An import reads whole databases several times over (checks, repairs,
// snapshots, the merge): on a connection of its own, or on the collection's
// for the import's length, SQLite reads their pages from a mapping of the
// file instead of copying each one in. Only files nobody else shortens
// meanwhile (the collection is locked, the archive's copy is the import's).
// Returns the mapping's former bound, to be given back.
qint64 readThroughMapping(SqliteDatabase &db);
// Gives the connection back its former bound.
void restoreMapping(SqliteDatabase &db, qint64 bound);

// Uuids become folder and file names (photos/bonsai_<uuid>_…,
// espece_documents/<uuid>/…): only letters, digits, "-" and "_" are taken
// from an archive, so that none can climb out of its folder or hide a
// control character in a name, and no more than a folder name leaves room
// for beside the owner's name.
constexpr int kMaxUuidLength = 46;
bool isSafeUuid(const QString &uuid);
// Why an archive's uuid is refused, or empty when it is taken.
QString uuidRefusal(const QString &uuid);
// The line an import report gives a refused row:
// "<table> « <uuid> » : <reason>", control characters written as \xNN and
// a long uuid cut in its middle.
QString refusedRowText(const QString &table, const QString &uuid, const QString &reason);
Row withoutColumns(const Row &row, const QSet<QString> &kept, const QStringList &dropped);

// Calls fn on each of the archive's rows of `table` (an "archive_rowid"
// column added), a page at a time in rowid order: a large table never sits
// in memory whole. A table without rowid (an archive written by something
// else) is read whole. `columns` and `where` (SQL written by the program)
// narrow what is read.
void forEachArchiveRow(SqliteDatabase &archive, const QString &table, const std::function<void(const Row &)> &fn,
                       const QString &columns = QStringLiteral("*"), const QString &where = {});

// The archive rows of a table that a merge has to read whole: those whose
// uuid and time do not already settle them (`settled` is told the trimmed
// uuid and the time of `timeSql`, an SQL expression of the program's). A
// row without a usable uuid is always to be read, to be told about.
struct PendingRows
{
    bool all = false;     // the table cannot be read by rowid: every row
    QList<qint64> rowids; // ascending
    qint64 total = 0;     // rows of the table
};
PendingRows rowsToMerge(SqliteDatabase &archive, const QString &table,
                        const std::function<bool(const QString &uuid, qint64 time)> &settled,
                        const QString &timeSql = QStringLiteral("updated_at"));
// Calls fn on each pending row, read whole (an "archive_rowid" column
// added), in rowid order, a page at a time.
void forEachPendingRow(SqliteDatabase &archive, const QString &table, const PendingRows &pending,
                       const std::function<void(const Row &)> &fn);

} // namespace TransferInternal

} // namespace ormelune
