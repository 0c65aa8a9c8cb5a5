#pragma once

#include <QString>
#include <QStringList>

namespace ormelune {

// The tables of a version-21 database as the creation of a new file makes
// them. The creation, the repair pass and the upgrade steps all build tables
// from these texts, so a table created by any of them has the same form.
class DatabaseSchema
{
public:
    static constexpr int kVersion = 21;

    // The eighteen tables in creation order.
    static const QStringList &tables();
    // The eight collection tables stamped at creation and given an
    // idx_<table>_updated_at index, in that order.
    static const QStringList &stampedTables();

    // "CREATE TABLE [IF NOT EXISTS] <table> (…)" in its creation form; throws
    // AppError for a table that is not one of ours.
    static QString createTableSql(const QString &table, bool ifNotExists);
    // Creation statements of the eight non-timestamp indexes, in order.
    static const QStringList &creationIndexSql();
};

} // namespace ormelune
