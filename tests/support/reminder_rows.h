#pragma once

#include "platform/sqlite_database.h"

#include <QDateTime>
#include <QVariant>

namespace ormelune {

// Writes a reminder row as it may stand in the table (NULL columns, imported
// shapes), bypassing the rules NotificationService applies when it records one.
inline void insertReminderRow(SqliteDatabase &db, qint64 id, const QString &uuid, const QDateTime &due,
                              const QVariant &payload, const QVariant &isCustom, const QVariant &repeat = {},
                              const QVariant &tree = {}, const QVariant &travail = {})
{
    db.insert("notifications",
              Row{{"id", id},
                  {"uuid", uuid},
                  {"groupUuid", "g-" + uuid},
                  {"bonsai_uuid", tree},
                  {"travail_uuid", travail},
                  {"title", "t"},
                  {"dateTime", due.toMSecsSinceEpoch()},
                  {"payload", payload},
                  {"isCustom", isCustom},
                  {"repeatEveryMs", repeat}});
}

} // namespace ormelune
