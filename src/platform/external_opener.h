#pragma once

#include <QString>
#include <QStringList>

namespace ormelune {

// Opening a web address in the browser or a file with its default
// application. Tests switch to recording mode and read what was asked.
class ExternalOpener
{
public:
    static bool openUrl(const QString &url);
    static bool openFile(const QString &absPath);
    // Opens the folder that holds `absPath` in the file manager. Selecting
    // the file there has no portable way; the folder is what every desktop
    // can show.
    static bool showInFolder(const QString &absPath);

    static void setRecordingForTesting(bool recording);
    // The program started in place of xdg-open (empty: xdg-open).
    static void setOpenerProgramForTesting(const QString &path);
    static QStringList recordedForTesting();
};

// The request to re-scan a folder for a media library. Nothing on the desktop
// answers it; the call exists so callers keep their place for it.
class MediaScanner
{
public:
    static void scanFolder(const QString &absPath) { Q_UNUSED(absPath); }
};

} // namespace ormelune
