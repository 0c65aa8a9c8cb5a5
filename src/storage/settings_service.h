#pragma once

#include <QStringList>
#include <QTime>

// The time of day at which reminders fall, and the other per-user keys of the
// key-value store (an INI file in the per-user application folder).
class SettingsService
{
public:
    static QTime getNotifTime();          // 09:00 by default
    static void setNotifTime(const QTime &time);

    static QStringList hiddenTacheTypeUuids();
    static void setHiddenTacheTypeUuids(const QStringList &uuids);

    static QString storePath();
};
