#include "platform/external_opener.h"

#include "platform/child_process.h"

#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

namespace ormelune {

namespace {

QString &openerOverride()
{
    static QString path;
    return path;
}

// The desktop's opener started as a child of ours like any other: with its
// standard streams and nothing more, in a session of its own. Where there is
// none, Qt's own way (a portal, another launcher) is tried.
bool openWithDesktop(const QUrl &url)
{
    const QString opener =
        !openerOverride().isEmpty() ? openerOverride() : QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (!opener.isEmpty()) {
        const QByteArray program = QFile::encodeName(opener);
        if (ChildProcess::startDetached(program, {program, url.toEncoded()}) > 0)
            return true;
    }
    return QDesktopServices::openUrl(url);
}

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
    return openWithDesktop(QUrl(url));
}

bool ExternalOpener::openFile(const QString &absPath)
{
    if (recording()) {
        recorded().append(absPath);
        return true;
    }
    return openWithDesktop(QUrl::fromLocalFile(absPath));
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

void ExternalOpener::setOpenerProgramForTesting(const QString &path)
{
    openerOverride() = path;
}

QStringList ExternalOpener::recordedForTesting()
{
    return recorded();
}

} // namespace ormelune
