#pragma once

#include "utils/row.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

namespace ormelune {

class SqliteDatabase;

// The deletions made in this collection, as a merge must honour them: an
// archive row whose uuid was deleted here at or after the row's own time is
// not inserted again, nor a row that belongs to a deleted owner (a tree's
// works, pictures, mix lines and programme links, a work's pictures and mix
// lines, a species' attachments and pictures, a programme's steps, a library
// document's topics, a tree's or a work's reminders) unless it is itself
// newer than that deletion. A row
// edited elsewhere after its deletion here does come back, and is told.
class DeletedHere
{
public:
    // Reads this collection's tombstones; call it before the archive's own
    // are stored, which are no deletion made here.
    explicit DeletedHere(SqliteDatabase &live);

    enum class Verdict
    {
        Take,     // nothing deleted here stands in its way
        KeepOut,  // deleted here, or its owner was, after its last change
        Returned, // deleted here, but changed elsewhere since: it comes back
    };
    // What becomes of the archive row `remote` of `table`, whose uuid the
    // collection does not hold, changed last at `remoteTime`. The rows kept
    // out and returned are remembered (per table, their uuids), and the rows
    // kept out stand for deleted owners of the tables merged after them.
    Verdict judge(const QString &table, const QString &uuid, const Row &remote, qint64 remoteTime);

    const QHash<QString, QStringList> &keptOut() const { return m_keptOutList; }
    const QHash<QString, QStringList> &returned() const { return m_returned; }
    bool any() const { return !m_tombstones.isEmpty(); }

private:
    // When the row `uuid` of `table` was deleted here, as an owner: kept out
    // by this merge, or tombstoned and absent; 0 when it was not.
    qint64 ownerDeletedAt(const QString &table, const QString &uuid);

    SqliteDatabase &m_live;
    QHash<QString, qint64> m_tombstones; // "<type>\n<uuid>" → deleted_at
    QHash<QString, qint64> m_keptOut;    // "<table>\n<uuid>" → the deletion that kept it out
    QHash<QString, bool> m_absent;       // "<table>\n<uuid>" → owner missing here
    QHash<QString, QStringList> m_keptOutList;
    QHash<QString, QStringList> m_returned;
};

} // namespace ormelune
