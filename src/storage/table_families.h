#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace ormelune {

// Which family each table of the schema belongs to, and which repository
// files may write a family's tables. A repository writes only the tables of
// its own family; a use case that changes several families' rows is a
// service's, which calls each family's repository inside one transaction.
// The floors test holds the repositories' SQL to this map.
class TableFamilies
{
public:
    struct Table
    {
        QString table;
        QString family;
    };
    struct Family
    {
        QString family;
        // Paths under src/ of the repository files that write the family's
        // tables; none for a table that storage alone writes.
        QStringList writers;
    };
    // A service that writes some tables with its own SQL rather than through
    // their repositories, and why. Every other service writes through the
    // repositories; the floors test holds the services to this list.
    struct ServiceWriter
    {
        QString service; // its path under src/
        // The tables it writes; "*" for any (it writes a copy of the
        // collection, not the collection).
        QStringList tables;
        QString reason;
    };

    // One entry for each table of the schema.
    static const QList<Table> &tables();
    static const QList<Family> &families();
    static const QList<ServiceWriter> &serviceWriters();

    // The family of `table`; empty for a table that has none.
    static QString familyOf(const QString &table);
};

} // namespace ormelune
