#include "platform/external_opener.h"

#include "platform/child_process.h"
#include "utils/seam.h"

#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

namespace ormelune {

namespace {

ORMELUNE_SEAM(OpenerProgram, QString);
// While set, what would be opened is only noted here.
ORMELUNE_SEAM(Recorded, QStringList);

// The desktop's opener started as a child of ours like any other: with its
// standard streams and nothing more, in a session of its own. Where there is
// none, Qt's own way (a portal, another launcher) is tried.
bool openWithDesktop(const QUrl &url)
{
    QString opener = OpenerProgram::valueOr({});
    if (opener.isEmpty())
        opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (!opener.isEmpty()) {
        const QByteArray program = QFile::encodeName(opener);
        if (ChildProcess::startDetached(program, {program, url.toEncoded()}) > 0)
            return true;
    }
    return QDesktopServices::openUrl(url);
}

// True when the opening was only noted, for a test.
bool noted(const QString &what)
{
    return Recorded::update([&what](std::optional<QStringList> &list) {
        if (list)
            list->append(what);
        return list.has_value();
    });
}

} // namespace

bool ExternalOpener::openUrl(const QString &url)
{
    if (noted(url))
        return true;
    return openWithDesktop(QUrl(url));
}

bool ExternalOpener::openFile(const QString &absPath)
{
    if (noted(absPath))
        return true;
    return openWithDesktop(QUrl::fromLocalFile(absPath));
}

bool ExternalOpener::showInFolder(const QString &absPath)
{
    return openFile(QFileInfo(absPath).absolutePath());
}

void ExternalOpener::setRecordingForTesting(bool on)
{
    if (on)
        Recorded::set(QStringList());
    else
        Recorded::reset();
}

void ExternalOpener::setOpenerProgramForTesting(const QString &path)
{
    OpenerProgram::set(path);
}

QStringList ExternalOpener::recordedForTesting()
{
    return Recorded::valueOr({});
}

} // namespace ormelune
