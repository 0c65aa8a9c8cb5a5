/*
 * Brings stored paths to one absolute form that can be compared as plain text, and reads tables
 * page by page for the checks. A stored path goes through forEachReferenceForm, which takes a
 * short way for plain relative paths when it was given a root prefix and the full normalising way
 * otherwise; both must yield the same text, or one file would count as two. Table reads go through
 * forEachRow, whose rows carry the rowid in front of the columns asked for, so they are read
 * through column() and rowidOf() rather than by raw index.
 */
#include "services/audit/audit_internal.h"

#include "platform/sqlite_database.h"
#include "storage/app_paths.h"

#include <QDir>
#include <limits>
#include <optional>

namespace ormelune {

using namespace AuditInternal;

namespace {

QString normRel(const QString &path)
{
    QString p = path;
    // cleanPath leaves backslashes alone outside Windows, so they become slashes first; otherwise
    // "photos\a.jpg" would count as a single name there.
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return normAbs(p);
}

QString toAbs(const QString &path)
{
    return normAbs(AppPaths::isRelative(path) ? AppPaths::toAbsPath(path) : path);
}

} // namespace

namespace AuditInternal {

bool isEmptyValue(const QVariant &v)
{
    return v.isNull() || v.toString().isEmpty();
}

QString txt(const QVariant &v)
{
    return v.isNull() ? QStringLiteral("null") : v.toString();
}

QString ownerName(const QHash<QString, QVariant> &names, const QString &uuid)
{
    const auto it = names.constFind(uuid);
    return it == names.cend() || it->isNull() ? uuid : it->toString();
}

QString normAbs(const QString &path)
{
    return QDir::toNativeSeparators(QDir::cleanPath(path));
}

bool isPlainRelative(QStringView s)
{
    if (s.isEmpty() || s.startsWith(QLatin1Char('/')) || (s.size() >= 2 && s.at(1) == QLatin1Char(':')))
        return false;
    qsizetype start = 0;
    // Runs one step past the end so that the last segment is tested like the others. In
    // "photos/../a" the segment starting at 7 has length 2 and two dots, so the answer is false;
    // "photos/" fails too, on its empty last segment.
    for (qsizetype i = 0; i <= s.size(); ++i) {
        if (i < s.size() && s.at(i) == QLatin1Char('\\'))
            return false;
        if (i < s.size() && s.at(i) != QLatin1Char('/'))
            continue;
        const qsizetype len = i - start;
        if (len == 0
            || (len <= 2 && s.at(start) == QLatin1Char('.') && (len == 1 || s.at(start + 1) == QLatin1Char('.'))))
            return false;
        start = i + 1;
    }
    return true;
}

QString plainRootPrefix()
{
    const std::optional<QString> root = AppPaths::cachedRoot();
    // A root ending in a slash, such as "/", would get a second separator below. The empty result
    // makes forEachReferenceForm normalise each path instead.
    if (!root || root->isEmpty() || normAbs(*root) != QDir::toNativeSeparators(*root)
        || root->endsWith(QLatin1Char('/')))
        return {};
    return normAbs(*root) + QDir::separator();
}

void forEachReferenceForm(const QVariant &stored, const QString &rootPrefix,
                          const std::function<void(const QString &form)> &form)
{
    if (isEmptyValue(stored))
        return;
    // Most stored paths are plain root-relative ones: no need to normalise.
    if (!rootPrefix.isEmpty() && isPlainRelative(stored.toString())) {
        form(rootPrefix + QDir::toNativeSeparators(stored.toString()));
        return;
    }
    const QString rel = normRel(stored.toString());
    form(toAbs(rel));
    // An absolute path is also tried where toRelPath places it under this root; when that changes
    // nothing there is no second form.
    if (!AppPaths::isRelative(rel)) {
        const QString here = AppPaths::toRelPath(rel);
        if (here != rel)
            form(toAbs(here));
    }
}

void addReference(QSet<QString> &absRefs, const QVariant &stored, const QString &rootPrefix)
{
    forEachReferenceForm(stored, rootPrefix, [&absRefs](const QString &form) { absRefs.insert(form); });
}

void forEachRow(SqliteDatabase &db, const QString &table, const QString &columns,
                const std::function<void(const RowValues &)> &fn)
{
    // Pages follow the rowid: each starts where the last ended, whatever
    // the rows read meanwhile, and a plain scan lists rows in that order.
    constexpr int kPage = 1024;
    const QString sql = QStringLiteral("SELECT rowid, %1 FROM %2 WHERE rowid > ? ORDER BY rowid LIMIT %3")
                            .arg(columns, table)
                            .arg(kPage);
    qint64 last = std::numeric_limits<qint64>::min();
    // One list serves all the rows and is overwritten by the next, which is why fn must not keep
    // it.
    RowValues values;
    for (;;) {
        int read = 0;
        db.forEachRow(sql, {last}, [&](const StatementRow &row) {
            const int count = row.columnCount();
            values.resize(count);
            last = row.integer(0);
            values[0] = last;
            for (int i = 1; i < count; ++i)
                values[i] = row.value(i);
            ++read;
            fn(values);
        });
        // A short page is the last one. With exactly 1024 rows the first page is full, so a
        // second, empty one ends the loop.
        if (read < kPage)
            return;
    }
}

const QVariant &column(const RowValues &row, int index)
{
    return row.at(index + 1);
}

qint64 rowidOf(const RowValues &row)
{
    return row.at(0).toLongLong();
}

QSet<QString> uuidSet(SqliteDatabase &db, const QString &table)
{
    QSet<QString> out;
    forEachRow(db, table, QStringLiteral("uuid"), [&out](const RowValues &r) {
        if (!isEmptyValue(column(r, 0)))
            out.insert(column(r, 0).toString());
    });
    return out;
}

} // namespace AuditInternal

} // namespace ormelune
