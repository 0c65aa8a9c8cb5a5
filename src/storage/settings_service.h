#pragma once

#include <QStringList>
#include <QTime>

namespace ormelune {

// The time of day at which reminders fall, and the other per-user keys of the
// key-value store (an INI file in the per-user application folder).
class SettingsService
{
public:
    static QTime getNotifTime(); // 09:00 by default
    static void setNotifTime(const QTime &time);

    static QStringList hiddenTacheTypeUuids();
    static void setHiddenTacheTypeUuids(const QStringList &uuids);

    // The folder the last file or picture was picked in, by kind of pick
    // ("folder", "files", "images"); empty when none was kept.
    static QString lastPickerFolder(const QString &kind);
    static void setLastPickerFolder(const QString &kind, const QString &folder);

    // The main window's size and place as QWidget::saveGeometry gives them;
    // empty when none was kept.
    static QByteArray windowGeometry();
    static void setWindowGeometry(const QByteArray &geometry);

    // The failure of the start-up copy that the grower read and dismissed,
    // as it was told; empty when there is none. The same failure is not told
    // again at each start until something changes.
    static QString dismissedBackupFailure();
    static void setDismissedBackupFailure(const QString &message);

    static QString storePath();
};

} // namespace ormelune
