/*
 * Deletes a tree's works and sets or clears work covers on the connection the caller passes,
 * opening no transaction of its own, so that these writes stand or fall with the caller's.
 */
#include "repositories/work_rows.h"

#include "platform/sqlite_database.h"

namespace ormelune {

void WorkRows::deleteForBonsai(SqliteDatabase &db, const QString &bonsaiUuid)
{
    // The mix lines go first: their condition finds the works through `travail`, and would match
    // none once those rows were deleted.
    db.remove("travaux_substrat", "travail_uuid IN (SELECT uuid FROM travail WHERE bonsai_uuid = ?)", {bonsaiUuid});
    db.remove("travail", "bonsai_uuid = ?", {bonsaiUuid});
}

void WorkRows::setCoverPath(SqliteDatabase &db, const QString &travailUuid, const QString &path,
                            const QString &photoUuid, qint64 now)
{
    Row values{{QStringLiteral("cover_photo_path"), path}};
    if (!photoUuid.isEmpty())
        values.insert(QStringLiteral("cover_photo_uuid"), photoUuid);
    values.insert(QStringLiteral("updated_at"), now);
    db.update("travail", values, QStringLiteral("uuid = ?"), {travailUuid});
}

void WorkRows::clearCoversNaming(SqliteDatabase &db, const QString &path, const std::optional<QString> &photoUuid,
                                 qint64 now)
{
    // An empty path is skipped, as it would match every work whose stored path is empty.
    if (!path.isEmpty())
        db.update("travail",
                  Row{{"cover_photo_path", QVariant()}, {"cover_photo_uuid", QVariant()}, {"updated_at", now}},
                  "cover_photo_path = ?", {path});
    // Catches works that name the picture by uuid under another path: they lose the uuid and keep
    // their path. Those matched by path above already have a NULL uuid.
    if (photoUuid && !photoUuid->isEmpty())
        db.update("travail", Row{{"cover_photo_uuid", QVariant()}, {"updated_at", now}}, "cover_photo_uuid = ?",
                  {*photoUuid});
}

} // namespace ormelune
