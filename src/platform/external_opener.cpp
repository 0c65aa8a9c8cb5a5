#include "platform/external_opener.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace {

bool &recording()
{
    static bool r = false;
    return r;
}

QStringList &recorded()
{
    static QStringList r;
    return r;
}

} // namespace

bool ExternalOpener::openUrl(const QString &url)
{
    if (recording()) {
        recorded().append(url);
        return true;
    }
    return QDesktopServices::openUrl(QUrl(url));
}

bool ExternalOpener::openFile(const QString &absPath)
{
    if (recording()) {
        recorded().append(absPath);
        return true;
    }
    return QDesktopServices::openUrl(QUrl::fromLocalFile(absPath));
}

bool ExternalOpener::showInFolder(const QString &absPath)
{
    return openFile(QFileInfo(absPath).absolutePath());
}

void ExternalOpener::setRecordingForTesting(bool on)
{
    recording() = on;
    recorded().clear();
}

QStringList ExternalOpener::recordedForTesting()
{
    return recorded();
}
