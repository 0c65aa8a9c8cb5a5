#pragma once

#include <QString>
#include <optional>

namespace ormelune {

class SqliteDatabase;

// The writes of the works' tables that another family's use case runs
// inside its own transaction: a tree's works going with the tree, a work's
// cover chosen or cleared from the photos side.
class WorkRows
{
public:
    // The tree's works and their mix lines.
    static void deleteForBonsai(SqliteDatabase &db, const QString &bonsaiUuid);
    // Makes `path` the work's cover; the work keeps its former cover uuid
    // when `photoUuid` is empty.
    static void setCoverPath(SqliteDatabase &db, const QString &travailUuid, const QString &path,
                             const QString &photoUuid, qint64 now);
    // Clears the covers that name the deleted picture, by path and by uuid.
    static void clearCoversNaming(SqliteDatabase &db, const QString &path, const std::optional<QString> &photoUuid,
                                  qint64 now);
};

} // namespace ormelune
