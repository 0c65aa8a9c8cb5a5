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
// document's topics, a tree's or a work's reminders). A row edited elsewhere
// after its deletion here does come back, and is told; so does an owner to
// which a row was added or changed elsewhere after its deletion here, so that
// no row is stored without its owner and no later work of the grower is
// dropped. Such a row whose owner the archive does not hold stays out, told
// with the deletion that keeps it out.
class DeletedHere
{
public:
    // Reads this collection's tombstones; call it before the archive's own
    // are stored, which are no deletion made here.
    explicit DeletedHere(SqliteDatabase &live);

    // Finds the owners deleted here that the archive brings back: those to
    // which it adds, or changes, a row after their deletion. Call it once,
    // before the first `judge` on rows of that archive.
    void weighArchive(SqliteDatabase &archive);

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
    // Whether the archive's row `uuid` of `table` can come back with the
    // owners it needs; those that can are remembered as brought back.
    bool bringBack(SqliteDatabase &archive, const QString &table, const QString &uuid, int depth);

    SqliteDatabase &m_live;
    QHash<QString, qint64> m_tombstones; // "<type>\n<uuid>" → deleted_at
    QHash<QString, qint64> m_keptOut;    // "<table>\n<uuid>" → the deletion that kept it out
    QHash<QString, bool> m_absent;       // "<table>\n<uuid>" → owner missing here
    QHash<QString, bool> m_broughtBack;  // "<table>\n<uuid>" → deleted owner that comes back, or cannot
    QHash<QString, QStringList> m_keptOutList;
    QHash<QString, QStringList> m_returned;
};

} // namespace ormelune
