#include "storage/settings_service.h"

#include "platform/known_folders.h"
#include "storage/app_file.h"
#include "utils/errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSettings>
#include <QTemporaryDir>
#include <algorithm>
#include <functional>

namespace ormelune {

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

// A value as the INI file gives it back: numbers come back as text, a
// one-item list as its item, an empty list as nothing.
QString asStored(const QVariant &value)
{
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QChar(0x1f));
    return value.toString();
}

QMap<QString, QString> contentOf(const QSettings &s)
{
    QMap<QString, QString> content;
    for (const QString &key : s.allKeys())
        content.insert(key, asStored(s.value(key)));
    return content;
}

void writeStore(const QMap<QString, QVariant> &changes)
{
    QTemporaryDir work;
    if (!work.isValid())
        throw AppError(work.errorString());
    const QString path = SettingsService::storePath();
    const QString copy = work.filePath(QStringLiteral("settings.ini"));
    QMap<QString, QString> expected;
    if (QFileInfo(path).isFile()) {
        AppFile::copyFileAtomically(path, copy);
        expected = contentOf(QSettings(copy, QSettings::IniFormat));
    }
    {
        QSettings edited(copy, QSettings::IniFormat);
        for (auto it = changes.begin(); it != changes.end(); ++it) {
            edited.setValue(it.key(), it.value());
            expected.insert(it.key(), asStored(it.value()));
        }
        edited.sync();
        if (edited.status() != QSettings::NoError)
            throw AppError(QStringLiteral("écriture refusée (disque plein ou protégé)"));
    }
    const QSettings readBack(copy, QSettings::IniFormat);
    if (readBack.status() != QSettings::NoError || contentOf(readBack) != expected)
        throw AppError(QStringLiteral("écriture incomplète (disque plein ?)"));
    QFile written(copy);
    if (!written.open(QIODevice::ReadOnly))
        throw AppError(written.errorString());
    const QByteArray bytes = written.readAll();
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        throw AppError(QStringLiteral("dossier « %1 » impossible à créer").arg(QFileInfo(path).absolutePath()));
    AppFile::writeFileAtomically(path, bytes);
}

// QSettings writes its file through a buffered temporary file that it
// renames over the store even when the last bytes could not be written (a
// full disk): the store would be cut and the change reported as saved. The
// change is therefore made on a private copy, read back whole, and only
// then put in place by the checked atomic writer. `failure` starts the
// message of the error thrown otherwise.
void updateStore(const QMap<QString, QVariant> &changes, const QString &failure)
{
    try {
        writeStore(changes);
    } catch (const std::exception &e) {
        throw AppError::forGrower(failure + reasonText(e));
    }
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
    updateStore({{QStringLiteral("notif_hour"), time.hour()}, {QStringLiteral("notif_minute"), time.minute()}},
                QStringLiteral("L’heure des rappels n’a pas été enregistrée : "));
}

QStringList SettingsService::hiddenTacheTypeUuids()
{
    return store().value(QStringLiteral("hidden_tache_type_uuids")).toStringList();
}

void SettingsService::setHiddenTacheTypeUuids(const QStringList &uuids)
{
    updateStore({{QStringLiteral("hidden_tache_type_uuids"), uuids}},
                QStringLiteral("Le choix des types masqués n’a pas été enregistré : "));
}

QString SettingsService::lastPickerFolder(const QString &kind)
{
    return store().value(QStringLiteral("picker_folder_") + kind).toString();
}

void SettingsService::setLastPickerFolder(const QString &kind, const QString &folder)
{
    updateStore({{QStringLiteral("picker_folder_") + kind, folder}},
                QStringLiteral("Le dernier dossier choisi n’a pas été enregistré : "));
}

QByteArray SettingsService::windowGeometry()
{
    // Kept as Base64 text: the store is read back and compared as text.
    return QByteArray::fromBase64(store().value(QStringLiteral("window_geometry")).toString().toLatin1());
}

void SettingsService::setWindowGeometry(const QByteArray &geometry)
{
    updateStore({{QStringLiteral("window_geometry"), QString::fromLatin1(geometry.toBase64())}},
                QStringLiteral("La taille de la fenêtre n’a pas été enregistrée : "));
}

QString SettingsService::dismissedBackupFailure()
{
    return store().value(QStringLiteral("dismissed_backup_failure")).toString();
}

void SettingsService::setDismissedBackupFailure(const QString &message)
{
    updateStore({{QStringLiteral("dismissed_backup_failure"), message}},
                QStringLiteral("Le message de la copie automatique n’a pas été noté comme lu : "));
}

} // namespace ormelune
