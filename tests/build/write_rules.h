#pragma once

#include "build/floor_rules.h"

#include <QHash>
#include <QSet>

namespace ormelune {

// The table → family map as the write rules read it.
struct TableFamilyMap
{
    QHash<QString, QString> familyOfTable;  // table → family
    QHash<QString, QString> familyOfWriter; // repositories/x.cpp → the family it writes
    // services/x.cpp → the tables it may write with its own SQL; "*" for
    // any, named or not.
    QHash<QString, QStringList> tablesOfService;
};

// One statement of a file that writes a table.
struct TableWrite
{
    int line = 0;
    QString function; // the function whose body holds it
    QString table;    // empty when the name cannot be told from the code
    QString how;      // the statement's head or the helper called, as written
    // Outside any function, the name its text is given: the functions that
    // name it run the write.
    QString holder;
};

// The writes of a file: SQL text that inserts, replaces, updates or deletes
// (the table named in the text, or by the constant or name the text is
// completed with), and the connection's helpers insert(), update() and
// remove() called on a database handle (db, m_db, database()…, or a name
// the file gives the connection by its type) with a literal or a constant as
// the table.
QList<TableWrite> tableWrites(const SourceFile &file);

// A repository that writes a table of another family, or a table it cannot
// name, or that keeps a write in a header: the use case spanning families is
// a service's, which calls each family's repository. The allow list names "file: table" pairs that pass
// for now, one a line (# starts a comment); a pair that no longer matches a
// write is a finding itself, so that the list only shrinks.
QList<FloorFinding> crossFamilyWrites(const QList<SourceFile> &files, const TableFamilyMap &map,
                                      const QString &allowListPath);

// A service that writes with its own SQL a table the map does not name it
// for: the row belongs to its family's repository, which the service calls.
// A table named for a service that no longer writes it is a finding too, so
// that the map says what the code does.
QList<FloorFinding> serviceWrites(const QList<SourceFile> &files, const TableFamilyMap &map);

} // namespace ormelune
