/*
 * Sorts a path into one Content value, cheapest test first: the file's existence, kind and size,
 * then its first 16 bytes, then its table names through SQLite, and quick_check last and only on
 * request. Each step returns as soon as it can decide, so SQLite is handed only a non-empty
 * regular file with the right header. An SQLite failure becomes a Content through fromCode, while
 * isSoundCopy accepts the single value Ormelune.
 */
#include "storage/database_file_check.h"

#include "storage/database_schema.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <sqlite3.h>

namespace ormelune {

namespace {

using Content = DatabaseFileCheck::Content;

Content fromCode(int code)
{
    // An extended code keeps its primary code in the low byte: SQLITE_CORRUPT_INDEX is 779, and
    // 779 & 0xff gives 11, SQLITE_CORRUPT.
    switch (code & 0xff) {
    case SQLITE_NOTADB: return Content::NotADatabase;
    case SQLITE_CORRUPT: return Content::Damaged;
    default: return Content::Unknown;
    }
}

// Runs `sql` and hands each row's first column to `row`; the SQLite result
// code of the failure, or SQLITE_OK.
template <class F>
int eachRow(sqlite3 *db, const char *sql, F &&row)
{
    sqlite3_stmt *stmt = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    if (rc != SQLITE_OK) {
        // The code is read before the finalize, as a later call on the connection may replace it.
        rc = sqlite3_extended_errcode(db);
        sqlite3_finalize(stmt);
        return rc;
    }
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0));
        row(QString::fromUtf8(text ? text : ""));
    }
    if (rc != SQLITE_DONE)
        rc = sqlite3_extended_errcode(db);
    sqlite3_finalize(stmt);
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

} // namespace

DatabaseFileCheck::Content DatabaseFileCheck::inspect(const QString &path, bool thorough)
{
    const QFileInfo info(path);
    if (!info.exists())
        return Content::Missing;
    if (!info.isFile())
        return Content::NotADatabase;
    if (info.size() == 0)
        return Content::Empty;
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return Content::Unknown;
        // The 15 characters and their closing NUL make up the 16 bytes compared.
        if (file.read(16) != QByteArray("SQLite format 3", 16))
            return Content::NotADatabase;
    }

    // Read-only through a URI, so that nothing can be created or written.
    const QByteArray uri = "file:" + QUrl::toPercentEncoding(info.absoluteFilePath(), "/") + "?mode=ro&immutable=1";
    sqlite3 *db = nullptr;
    const int opened = sqlite3_open_v2(uri.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    // SQLite usually hands back a handle even when the open fails, so each return below closes it
    // first.
    const auto close = [&db] { sqlite3_close_v2(db); };
    if (opened != SQLITE_OK) {
        const int code = db ? sqlite3_extended_errcode(db) : opened;
        close();
        return fromCode(code);
    }
    sqlite3_extended_result_codes(db, 1);

    bool ours = false;
    int rc = eachRow(db, "SELECT name FROM sqlite_master WHERE type = 'table'",
                     [&](const QString &name) { ours = ours || DatabaseSchema::tables().contains(name); });
    if (rc == SQLITE_OK && !ours) {
        close();
        return Content::NotOrmelune;
    }
    if (rc == SQLITE_OK && thorough) {
        QStringList findings;
        rc = eachRow(db, "PRAGMA quick_check", [&](const QString &line) { findings.append(line); });
        // quick_check reports damage as rows while the statement itself succeeds, so anything but
        // the single row "ok" means Damaged.
        if (rc == SQLITE_OK && findings != QStringList{QStringLiteral("ok")}) {
            close();
            return Content::Damaged;
        }
    }
    close();
    return rc == SQLITE_OK ? Content::Ormelune : fromCode(rc);
}

bool DatabaseFileCheck::isSoundCopy(const QString &path)
{
    return inspect(path, true) == Content::Ormelune;
}

} // namespace ormelune
