#pragma once

// Helpers shared by the pieces of the audit (checks, folder scan, fixes).
// Not for use outside src/services/audit/.

#include <QHash>
#include <QSet>
#include <QString>
#include <QVariant>
#include <functional>

namespace ormelune {

class Row;
class SqliteDatabase;

namespace AuditInternal {

bool isEmptyValue(const QVariant &v);

// How a value is written inside a message.
QString txt(const QVariant &v);
// The name of `uuid` in `names`, or the uuid when it has none.
QString ownerName(const QHash<QString, QVariant> &names, const QString &uuid);

QString normAbs(const QString &path);

// True for a root-relative path that normalising leaves as it is: no "\\",
// no drive letter, no empty, "." or ".." segment.
bool isPlainRelative(QStringView s);

// normAbs of the root with a trailing separator, or nothing when the root
// itself is not in normal form.
QString plainRootPrefix();

// Adds every absolute form under which a stored path names a file here. A
// path written under another root (another machine, a drive letter, an
// archive not yet rebased) also names the file at the same place under this
// root's photos/: its folder must not pass for an orphan whose deletion would
// lose the pictures a rebase links again.
void addReference(QSet<QString> &absRefs, const QVariant &stored, const QString &rootPrefix = plainRootPrefix());
// The same forms, each handed to `form` (possibly twice) instead of kept.
void forEachReferenceForm(const QVariant &stored, const QString &rootPrefix,
                          const std::function<void(const QString &form)> &form);

// The values of one row: its rowid, then the columns asked for in order.
using RowValues = QVariantList;

// Calls fn on every row of `columns` (a SELECT list written by the program)
// of `table`, in table order, each as its statement steps to it: a whole
// table is read without sitting in memory, a row at a time. The statement
// is run again every page of rows, so that the interface thread's own
// statements never wait long behind it. fn reads the columns by position,
// as listed, through column(), and must not keep the values past its call.
void forEachRow(SqliteDatabase &db, const QString &table, const QString &columns,
                const std::function<void(const RowValues &)> &fn);
const QVariant &column(const RowValues &row, int index);
qint64 rowidOf(const RowValues &row);

// The non-empty uuids of a table.
QSet<QString> uuidSet(SqliteDatabase &db, const QString &table);

} // namespace AuditInternal

} // namespace ormelune
