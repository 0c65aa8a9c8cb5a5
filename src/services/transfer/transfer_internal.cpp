/*
 * Shared groundwork of the transfer: table lists, the parts of stored paths that go into an
 * archive, checks on values read from one, and paged reading of its tables. For a merge,
 * rowsToMerge first scans rowid, uuid and time alone and keeps the rowids its callback does not
 * settle; forEachPendingRow then reads those rows whole. A table that cannot be scanned this way
 * sets `all`, which sends the second step through forEachArchiveRow. readThroughMapping and
 * restoreMapping go in pairs, the first one's result being handed to the second.
 */
#include "services/transfer/transfer_internal.h"

#include "platform/sqlite_database.h"
#include "services/transfer/transfer_messages.h"
#include "storage/app_paths.h"
#include "storage/work_folder.h"
#include "utils/errors.h"
#include "utils/log.h"

#include <limits>

namespace ormelune {

namespace TransferInternal {

namespace {

// The tables a transfer handles, in the order they are merged; `ninth` takes
// the ninth place.
QStringList tablesWith(const QString &ninth)
{
    QStringList tables = {
        QStringLiteral("bonsai"),
        QStringLiteral("pot"),
        QStringLiteral("travail"),
        QStringLiteral("tache_type"),
        QStringLiteral("substrat"),
        QStringLiteral("travaux_substrat"),
        QStringLiteral("espece"),
        QStringLiteral("espece_document"),
        QStringLiteral("pdf_presets"),
        QStringLiteral("culture_template"),
        QStringLiteral("culture_template_step"),
        QStringLiteral("bonsai_culture_template"),
        QStringLiteral("documents"),
        QStringLiteral("document_topic_types"),
        QStringLiteral("document_topics"),
    };
    // Index 8 lies between espece_document and pdf_presets; a name added to the list before that
    // point shifts where `ninth` lands.
    tables.insert(8, ninth);
    return tables;
}

} // namespace

const QStringList &transferTables()
{
    static const QStringList tables = tablesWith(QStringLiteral("photo"));
    return tables;
}

const QStringList &mergeTables()
{
    static const QStringList tables = tablesWith(QStringLiteral("notifications"));
    return tables;
}

QString textOf(const QVariant &value)
{
    return value.isValid() && !value.isNull() ? value.toString() : QString();
}

std::optional<QString> photoTreePart(const QString &stored)
{
    QString p = stored;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // A path that starts with photos/ has no slash before it, so the search for "/photos/" below
    // would miss that folder: photos/2024/a.jpg gives 2024/a.jpg here, D:\data\photos\a.jpg gives
    // a.jpg below.
    static const QString head = QStringLiteral("photos/");
    if (p.startsWith(head))
        return p.mid(head.size());
    static const QString inner = QStringLiteral("/photos/");
    const int at = p.indexOf(inner);
    if (at >= 0)
        return p.mid(at + inner.size());
    return std::nullopt;
}

QString photoArchivePart(const QString &stored)
{
    if (auto part = photoTreePart(stored))
        return *part;
    QString p = stored;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return p.section(QLatin1Char('/'), -1);
}

QString especeDocArchivePart(const QString &stored)
{
    QString p = stored;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    static const QString head = QStringLiteral("espece_documents/");
    // A relative path keeps all that follows the head, deeper folders included; an absolute one
    // yields a folder and a name through especeDocRelativeForm, whose result begins with this same
    // head, hence the same cut.
    if (p.startsWith(head))
        return p.mid(head.size());
    if (const auto rel = especeDocRelativeForm(stored))
        return rel->mid(head.size());
    return p.section(QLatin1Char('/'), -1);
}

std::optional<QString> especeDocRelativeForm(const QString &stored)
{
    if (AppPaths::isRelative(stored))
        return std::nullopt;
    QString p = stored;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QStringList pieces = p.split(QLatin1Char('/'));
    // Counted from the end, so the folders above do not matter. An absolute path has at least one
    // piece before espece_documents, even an empty one: /espece_documents/u1/a.pdf splits into "",
    // espece_documents, u1 and a.pdf, the shortest case taken.
    if (pieces.size() < 4 || pieces.at(pieces.size() - 3) != QLatin1String("espece_documents"))
        return std::nullopt;
    const QString folder = pieces.at(pieces.size() - 2), name = pieces.last();
    for (const QString &piece : {folder, name})
        if (piece.isEmpty() || piece == QLatin1String(".") || piece == QLatin1String(".."))
            return std::nullopt;
    return QStringLiteral("espece_documents/") + folder + QLatin1Char('/') + name;
}

QString isoTime(const QDateTime &t)
{
    return t.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

std::unique_ptr<QTemporaryDir> makeWorkDir(const QString &prefix)
{
    return WorkFolder::make(prefix);
}

QString nameKey(const QVariant &value)
{
    return value.isValid() ? value.toString().trimmed().toLower() : QString();
}

qint64 rowTime(const QVariant &value)
{
    if (!value.isValid())
        return 0;
    // Read through text, so " 1700 " gives 1700, while 12.5, a word or a number too large for 64
    // bits fails and gives 0.
    bool ok = false;
    const qint64 t = value.toString().trimmed().toLongLong(&ok);
    return ok ? t : 0;
}

qint64 readThroughMapping(SqliteDatabase &db)
{
    // At most 1 GiB of address space: a larger database is read through
    // the mapping as far as it goes, the rest as usual. Where the system
    // refuses the mapping, SQLite reads as usual.
    try {
        // The former bound has to be read before the next line replaces it. On failure 0 is
        // returned, and restoreMapping given 0 turns the mapping off.
        const qint64 before = db.scalar(QStringLiteral("PRAGMA mmap_size")).toLongLong();
        db.scalar(QStringLiteral("PRAGMA mmap_size = 1073741824"));
        return before;
    } catch (const std::exception &e) {
        LOG_DEV(Warning,
                QStringLiteral("⚠️ Lecture de la base par projection en mémoire refusée : ") + errorText(e));
        return 0;
    }
}

void restoreMapping(SqliteDatabase &db, qint64 bound)
{
    try {
        // A whole number, not outside text: PRAGMA takes no parameter.
        db.scalar(QStringLiteral("PRAGMA mmap_size = %1").arg(bound));
    } catch (const std::exception &e) {
        LOG_DEV(Warning, QStringLiteral("⚠️ Projection en mémoire de la base non rendue : ") + errorText(e));
    }
}

QSet<QString> columnsOf(SqliteDatabase &db, const QString &table)
{
    QSet<QString> columns;
    for (const Row &c : db.tableInfo(table))
        columns.insert(c.value(QStringLiteral("name")).toString());
    return columns;
}

QString uuidRefusal(const QString &uuid)
{
    if (uuid.isEmpty())
        return QStringLiteral("identifiant invalide");
    for (const QChar c : uuid) {
        const char16_t u = c.unicode();
        if (!((u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'-'
              || u == u'_'))
            return QStringLiteral("identifiant invalide");
    }
    // Tested after the characters, so the length is told just for a uuid otherwise well formed: 46
    // characters pass, 47 do not.
    if (uuid.size() > kMaxUuidLength)
        return QStringLiteral("identifiant trop long (%1 caractères)").arg(uuid.size());
    return {};
}

bool isSafeUuid(const QString &uuid)
{
    return uuidRefusal(uuid).isEmpty();
}

QString refusedRowText(const QString &table, const QString &uuid, const QString &reason)
{
    QString shown;
    // Cut first, escaped after, so the cut never splits an escape, though the result can exceed 40
    // characters. A line feed becomes \x0a and a zero-width space \x200b, 2 being the least number
    // of digits.
    for (const QChar c : TransferMessages::shortened(uuid, 40)) {
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            shown += QStringLiteral("\\x%1").arg(int(c.unicode()), 2, 16, QLatin1Char('0'));
        else
            shown += c;
    }
    return QStringLiteral("%1 « %2 » : %3").arg(table, shown, reason);
}

Row withoutColumns(const Row &row, const QSet<QString> &kept, const QStringList &dropped)
{
    Row out;
    for (const auto &[column, value] : row.entries())
        if (kept.contains(column) && !dropped.contains(column))
            out.insert(column, value);
    return out;
}

void forEachArchiveRow(SqliteDatabase &archive, const QString &table, const std::function<void(const Row &)> &fn,
                       const QString &columns, const QString &where)
{
    constexpr int kPage = 2000;
    // The parentheses keep an OR in `where` from reaching round the rowid condition, which would
    // bring rows of former pages back.
    const QString filter = where.isEmpty() ? QString() : QStringLiteral(" AND (%1)").arg(where);
    qint64 last = std::numeric_limits<qint64>::min();
    for (;;) {
        // Each page is read in full before fn runs, and fn runs outside the try, so a
        // DatabaseError it throws on a page is not mistaken for a table without rowid.
        QList<Row> page;
        try {
            page = archive.query(
                QStringLiteral("SELECT rowid AS archive_rowid, %1 FROM %2 WHERE rowid > ?%3 ORDER BY rowid LIMIT %4")
                    .arg(columns, table, filter)
                    .arg(kPage),
                {last});
        } catch (const DatabaseError &) {
            // `last` still at its start value means that fn has seen no row, so reading the whole
            // table repeats none. Once a page has gone through, starting again would hand its rows
            // over twice, so the error is passed on.
            if (last != std::numeric_limits<qint64>::min())
                throw;
            const QString whole = where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where;
            for (const Row &row : archive.query(QStringLiteral("SELECT %1 FROM %2%3").arg(columns, table, whole)))
                fn(row);
            return;
        }
        for (const Row &row : page)
            fn(row);
        // A short page is the last: 5000 rows come as 2000, 2000 and 1000, while 4000 rows need a
        // third, empty page to end. Past this test the page is full, so page.last() exists.
        if (page.size() < kPage)
            return;
        last = page.last().value(QStringLiteral("archive_rowid")).toLongLong();
    }
}

PendingRows rowsToMerge(SqliteDatabase &archive, const QString &table,
                        const std::function<bool(const QString &uuid, qint64 time)> &settled, const QString &timeSql)
{
    PendingRows pending;
    try {
        // The columns are read by position below: 0 is the rowid, 1 the uuid, 2 the time. ORDER BY
        // keeps `rowids` ascending, which forEachPendingRow relies on for its order across pages.
        archive.forEachRow(QStringLiteral("SELECT rowid, uuid, %1 FROM %2 ORDER BY rowid").arg(timeSql, table), {},
                           [&](const StatementRow &r) {
                               ++pending.total;
                               const QString raw = r.kind(1) == StatementRow::Kind::Null ? QString() : r.text(1);
                               const QString uuid = raw.trimmed();
                               qint64 time = 0;
                               if (r.kind(2) == StatementRow::Kind::Integer)
                                   time = r.integer(2);
                               else if (r.kind(2) != StatementRow::Kind::Null)
                                   time = rowTime(r.value(2));
                               // The check is on the raw uuid while `settled` gets the trimmed
                               // one: " abc" trims to abc but fails for its space, so the row
                               // stays pending and `settled` is not asked.
                               if (uuid.isEmpty() || !isSafeUuid(raw) || !settled(uuid, time))
                                   pending.rowids.append(r.integer(0));
                           });
    } catch (const DatabaseError &) {
        // A table without rowid (written by something else): every row.
        pending = PendingRows{};
        // The fresh PendingRows drops what the scan had gathered before failing, `total` included,
        // so that count is 0 whenever `all` is set.
        pending.all = true;
    }
    return pending;
}

void forEachPendingRow(SqliteDatabase &archive, const QString &table, const PendingRows &pending,
                       const std::function<void(const Row &)> &fn)
{
    if (pending.all) {
        forEachArchiveRow(archive, table, fn);
        return;
    }
    constexpr int kPage = 500;
    // 1200 rowids are read as 500, 500 and 200, each bound to a parameter of its own, as SQLite
    // limits how many a statement may take; an empty list runs no query.
    for (qsizetype at = 0; at < pending.rowids.size(); at += kPage) {
        const qsizetype n = std::min<qsizetype>(kPage, pending.rowids.size() - at);
        QVariantList ids;
        ids.reserve(n);
        for (qsizetype i = 0; i < n; ++i)
            ids.append(pending.rowids.at(at + i));
        QString marks = QStringLiteral("?");
        marks.reserve(int(n) * 2);
        for (qsizetype i = 1; i < n; ++i)
            marks += QStringLiteral(",?");
        for (const Row &row :
             archive.query(QStringLiteral("SELECT rowid AS archive_rowid, * FROM %1 WHERE rowid IN (%2) "
                                          "ORDER BY rowid")
                               .arg(table, marks),
                           ids))
            fn(row);
    }
}

} // namespace TransferInternal

} // namespace ormelune
