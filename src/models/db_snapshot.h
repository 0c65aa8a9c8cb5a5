#pragma once

#include "utils/json_util.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace ormelune {

// One table of one database at one moment: every row's uuid with its
// `updated_at` (0 when NULL), in the order the database gave them (a uuid
// met twice keeps the later value), and a readable name per uuid.
struct TableSnapshot
{
    QString table;
    QStringList order;
    QHash<QString, qint64> rows;
    QHash<QString, QString> names;

    void add(const QString &uuid, qint64 updatedAt)
    {
        // One look-up a row: a large collection's tables hold hundreds of
        // thousands of them.
        const qsizetype known = rows.size();
        rows.insert(uuid, updatedAt);
        if (rows.size() != known)
            order.append(uuid);
    }
    // Throws AppError when a required key is missing or of the wrong type.
    static TableSnapshot fromJson(const Json &j);
    bool operator==(const TableSnapshot &) const = default;
};

// The main tables of one database before or after an import ("source",
// "avant", "après"), with the findings of a quick reference check as
// "[<category>] <message>" texts.
struct DbSnapshot
{
    QString label;
    QDateTime capturedAt;
    QList<TableSnapshot> tables;
    QStringList integrityErrors;
    QStringList integrityWarnings;

    const TableSnapshot *table(const QString &name) const
    {
        for (const TableSnapshot &t : tables)
            if (t.table == name)
                return &t;
        return nullptr;
    }
    static DbSnapshot fromJson(const Json &j);
    // A table written as {"table":…,"sameAs":"<key>"} is that table of
    // the snapshot `earlier` holds under the key (a report writes a table
    // equal to one already written that way).
    static DbSnapshot fromJson(const Json &j, const QHash<QString, const DbSnapshot *> &earlier);
    bool operator==(const DbSnapshot &) const = default;
};

// What the merge alone knows of the rows it read, which uuids and times
// cannot tell: rows kept out because they were deleted here, rows deleted
// here that came back changed elsewhere since, and older versions that
// differed from the local row they lost to (their differing columns), per
// table; and the rows matched by name whose newer values were taken.
struct MergeFindings
{
    QHash<QString, QStringList> deletedHere;
    QHash<QString, QStringList> returned;
    QHash<QString, QHash<QString, QStringList>> discarded;
    QStringList takenByName;
};

// What became of one table's uuids in an import.
struct TableDiff
{
    QString table;
    int sourceCount = 0, beforeCount = 0, afterCount = 0;
    QStringList lostFromSource, mergedByName, removedFromBefore, addedFromSource, notMergedFromSource, updatedCorrectly,
        updateMissed, localKept;
    // Told apart from the lists above by the merge: kept out because deleted
    // here (not unmerged), come back though deleted here (not merely added),
    // and kept locally over a different older version (not identical), with
    // the columns that differed.
    QStringList deletedHere, returnedAfterDeletion, discardedVersions;
    QHash<QString, QStringList> differingFields;

    bool hasErrors() const
    {
        return !lostFromSource.isEmpty() || !removedFromBefore.isEmpty() || !notMergedFromSource.isEmpty();
    }
    bool hasWarnings() const { return !updateMissed.isEmpty(); }
    static TableDiff fromJson(const Json &j);
    bool operator==(const TableDiff &) const = default;
};

// One import: its three snapshots and the per-table differences, with what
// the archive promised and the import could not take: pictures listed but
// absent from it, and rows refused for an identifier that cannot be trusted
// ("<table> « <uuid> » : <reason>"). Either makes a warning.
struct ImportReport
{
    QString id;
    QDateTime importedAt;
    DbSnapshot source, before, after;
    QList<TableDiff> diffs;
    QStringList missingPictures;
    QStringList refusedRows;
    // "<table> « <name> » : …" for each row matched by name whose newer
    // values were taken under the local uuid.
    QStringList takenByName;

    // The findings of the before snapshot count for neither flag.
    bool hasErrors() const;
    bool hasWarnings() const;
    // Rows kept out because deleted here, and older versions discarded that
    // differed: neither is a fault, but neither is "nothing lost" either.
    qsizetype deletedHereCount() const;
    qsizetype discardedCount() const;
    // Compact JSON text, keys in their fixed order.
    QByteArray toJson() const;
    // The same text handed to `put` piece by piece, so that a report of a
    // large collection is written without being built whole in memory.
    void writeJson(const std::function<void(const QByteArray &piece)> &put) const;
    // Reads a report file's text; a file truncated or edited by hand throws
    // AppError rather than yield a half report.
    static ImportReport fromJson(const QByteArray &text);
    bool operator==(const ImportReport &) const = default;
};

} // namespace ormelune
