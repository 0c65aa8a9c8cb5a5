#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// One table of one database at one moment: every row's uuid with its
// `updated_at` (0 when NULL), in the order the database gave them, and a
// readable name per uuid where the table has one.
struct TableSnapshot
{
    QString table;
    QList<QPair<QString, qint64>> rows;
    QHash<QString, QString> names;
};

// The main tables of one database, taken before or after an import
// ("source", "avant", "après").
struct DbSnapshot
{
    QString label;
    QDateTime capturedAt;
    QList<TableSnapshot> tables;
    QStringList integrityErrors;
    QStringList integrityWarnings;

    // Number of rows of `table` (0 for a table not captured).
    qsizetype rowCount(const QString &table) const
    {
        for (const TableSnapshot &t : tables)
            if (t.table == table)
                return t.rows.size();
        return 0;
    }
};
