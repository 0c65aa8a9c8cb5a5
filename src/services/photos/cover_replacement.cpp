#include "services/photos/cover_replacement.h"

#include "platform/sqlite_database.h"
#include "repositories/photo_repository.h"
#include "services/photos/photo_record_service.h"
#include "storage/database_core.h"
#include "storage/deletion_log_service.h"
#include "storage/photo_file_guard.h"
#include "utils/errors.h"
#include "utils/log.h"

namespace ormelune {

void CoverReplacement::removeOldCover(const QString &kind, const QString &ownerUuid, const QString &oldPath,
                                      const QString &newPath, const QString &doneLine, const QString &failureLine)
{
    if (oldPath.isEmpty() || oldPath == newPath)
        return;
    try {
        const QString ownerColumn =
            kind == QLatin1String("pot") ? QStringLiteral("pot_uuid") : QStringLiteral("bonsai_uuid");
        const QStringList coverTypes = kind == QLatin1String("pot")
            ? QStringList{QStringLiteral("cover"), QStringLiteral("pot_cover")}
            : QStringList{QStringLiteral("cover"), QStringLiteral("bonsai_cover")};
        auto db = DatabaseCore::instance().database();
        bool othersName = false;
        bool ownCover = false;
        for (const Row &row : db->queryTable(QStringLiteral("photo"), {QStringLiteral("type"), ownerColumn},
                                             QStringLiteral("path = ?"), {oldPath})) {
            const QString type = row.value(QStringLiteral("type")).toString();
            const bool mine =
                row.value(ownerColumn).toString() == ownerUuid && (type.isEmpty() || coverTypes.contains(type));
            (mine ? ownCover : othersName) = true;
        }
        if (othersName)
            return; // another picture row still stands for this file
        if (ownCover)
            PhotoRecordService::instance().deletePhotoByPath(oldPath);
        PhotoFileGuard::deleteIfUnreferenced(oldPath);
        Log::console(doneLine + oldPath);
    } catch (const std::exception &e) {
        Log::console(failureLine + errorText(e));
    }
}

QStringList CoverReplacement::removeReplacedRows(SqliteDatabase &db, const QString &where, const QVariantList &args)
{
    return db.transaction([&] {
        QStringList paths;
        for (const Row &old :
             db.queryTable(QStringLiteral("photo"), {QStringLiteral("uuid"), QStringLiteral("path")}, where, args)) {
            const QVariant uuid = old.value(QStringLiteral("uuid"));
            if (uuid.isValid() && !uuid.isNull())
                DeletionLogService::instance().log(db, uuid.toString(), QStringLiteral("photo"));
            const QVariant path = old.value(QStringLiteral("path"));
            paths.append(path.isValid() && !path.isNull() ? path.toString() : QString());
        }
        db.remove(QStringLiteral("photo"), where, args);
        return paths;
    });
}

} // namespace ormelune
