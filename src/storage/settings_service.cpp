#include "storage/settings_service.h"

#include "platform/known_folders.h"

#include <QDir>
#include <QSettings>
#include <algorithm>

namespace {

QSettings store()
{
    return QSettings(SettingsService::storePath(), QSettings::IniFormat);
}

int readInt(const QSettings &s, const char *key, int fallback)
{
    bool ok = false;
    const int v = s.value(QLatin1String(key)).toInt(&ok);
    return ok ? v : fallback;
}

} // namespace

QString SettingsService::storePath()
{
    return QDir(KnownFolders::appSupportDir()).filePath(QStringLiteral("settings.ini"));
}

QTime SettingsService::getNotifTime()
{
    const QSettings s = store();
    // A hand-edited value out of range is clamped so a planned day never moves.
    const int hour = std::clamp(readInt(s, "notif_hour", 9), 0, 23);
    const int minute = std::clamp(readInt(s, "notif_minute", 0), 0, 59);
    return QTime(hour, minute);
}

void SettingsService::setNotifTime(const QTime &time)
{
    QSettings s = store();
    s.setValue(QStringLiteral("notif_hour"), time.hour());
    s.setValue(QStringLiteral("notif_minute"), time.minute());
    s.sync();
}

QStringList SettingsService::hiddenTacheTypeUuids()
{
    return store().value(QStringLiteral("hidden_tache_type_uuids")).toStringList();
}

void SettingsService::setHiddenTacheTypeUuids(const QStringList &uuids)
{
    QSettings s = store();
    s.setValue(QStringLiteral("hidden_tache_type_uuids"), uuids);
    s.sync();
}
