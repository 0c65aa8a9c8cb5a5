/*
 * Sends the three kinds of pick through one path, ask(), which fills in the start folder, logs the
 * request, takes a queued answer or else calls the installed provider, then remembers where the
 * answer was. Settings, queue, log and this run's folders live in one process-wide state behind
 * one mutex. The installed functions are copied out under that mutex and called after it is
 * released, so they can call back into this class without a deadlock.
 */
#include "platform/pickers.h"

#include "platform/known_folders.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QStandardPaths>

namespace ormelune {

namespace {

struct PickerState
{
    QMutex mutex;
    Pickers::Provider provider;
    Pickers::FolderReader readFolder;
    Pickers::FolderWriter writeFolder;
    QHash<QString, QString> folders; // this run's memory when none is installed
    QList<std::optional<QStringList>> queued;
    QList<Pickers::Request> seen;
};

PickerState &state()
{
    static PickerState s;
    return s;
}

// Files leaves the switch for the last return, so the function gives a key whatever value it gets.
QString keyOf(Pickers::Request::Kind kind)
{
    switch (kind) {
    case Pickers::Request::Kind::Folder: return QStringLiteral("folder");
    case Pickers::Request::Kind::Images: return QStringLiteral("images");
    case Pickers::Request::Kind::Files: break;
    }
    return QStringLiteral("files");
}

QString rememberedFolder(Pickers::Request::Kind kind)
{
    // Copied under the lock and called outside it: QMutex is not recursive, and a reader that came
    // back here would block for good.
    Pickers::FolderReader read;
    {
        QMutexLocker lock(&state().mutex);
        if (!state().readFolder)
            return state().folders.value(keyOf(kind));
        read = state().readFolder;
    }
    return read(keyOf(kind));
}

// Only the first path counts. A folder pick remembers that folder itself, a file pick the folder
// around it: /home/a/b.jpg leaves /home/a.
void rememberFolder(Pickers::Request::Kind kind, const QStringList &picked)
{
    // An empty pick leaves the folder remembered before as it was.
    if (picked.isEmpty() || picked.first().isEmpty())
        return;
    const QFileInfo first(picked.first());
    const QString folder = kind == Pickers::Request::Kind::Folder ? first.absoluteFilePath() : first.absolutePath();
    Pickers::FolderWriter write;
    {
        QMutexLocker lock(&state().mutex);
        if (!state().writeFolder) {
            state().folders.insert(keyOf(kind), folder);
            return;
        }
        write = state().writeFolder;
    }
    write(keyOf(kind), folder);
}

// A remembered folder may have been deleted or unmounted since, hence a look at the disk each
// time.
bool isFolder(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isDir();
}

} // namespace

QString Pickers::startFolder(Request::Kind kind)
{
    if (const QString last = rememberedFolder(kind); isFolder(last))
        return QDir::cleanPath(last);
    // Stays empty for a folder pick, which isFolder() refuses, so that kind falls through to the
    // home folder.
    QString usual;
    if (kind == Request::Kind::Images)
        usual = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    else if (kind == Request::Kind::Files)
        usual = KnownFolders::documentsDir();
    if (isFolder(usual))
        return QDir::cleanPath(usual);
    return QDir::homePath();
}

std::optional<QStringList> Pickers::ask(Request request)
{
    // Done before the lock is taken, because startFolder() locks the same mutex.
    request.startFolder = startFolder(request.kind);
    Provider provider;
    std::optional<QStringList> answer;
    bool answered = false;
    {
        QMutexLocker lock(&state().mutex);
        state().seen.append(request);
        if (!state().queued.isEmpty()) {
            answer = state().queued.takeFirst();
            // Tells a queued cancel from an empty queue: both leave `answer` absent, but only the
            // second may go on to the provider.
            answered = true;
        } else {
            provider = state().provider;
        }
    }
    if (!answered && provider)
        answer = provider(request);
    // Queued answers are remembered like real ones; a cancel changes nothing.
    if (answer)
        rememberFolder(request.kind, *answer);
    return answer;
}

std::optional<QString> Pickers::pickFolder(const QString &title)
{
    auto answer = ask({Request::Kind::Folder, title, {}, false, {}});
    if (!answer || answer->isEmpty() || answer->first().isEmpty())
        return std::nullopt;
    return answer->first();
}

QStringList Pickers::pickFiles(const QString &title, const QStringList &extensions, bool multiple)
{
    auto answer = ask({Request::Kind::Files, title, extensions, multiple, {}});
    if (!answer)
        return {};
    // A single pick keeps at most one path, even if the answer holds more; an empty answer stays
    // empty.
    return multiple ? *answer : answer->mid(0, 1);
}

QStringList Pickers::pickImages(bool multiple)
{
    const QString title = multiple ? QStringLiteral("Choisir des photos") : QStringLiteral("Choisir une photo");
    auto answer =
        ask({Request::Kind::Images, title, {"jpg", "jpeg", "png", "webp", "heic", "bmp", "gif"}, multiple, {}});
    if (!answer)
        return {};
    return multiple ? *answer : answer->mid(0, 1);
}

void Pickers::setProvider(Provider provider)
{
    QMutexLocker lock(&state().mutex);
    state().provider = std::move(provider);
}

void Pickers::setFolderMemory(FolderReader read, FolderWriter write)
{
    QMutexLocker lock(&state().mutex);
    // Reader and writer are tested separately when used; an empty function brings this run's own
    // memory back for its side.
    state().readFolder = std::move(read);
    state().writeFolder = std::move(write);
}

void Pickers::queueAnswer(std::optional<QStringList> answer)
{
    QMutexLocker lock(&state().mutex);
    state().queued.append(std::move(answer));
}

void Pickers::clearQueuedAnswers()
{
    QMutexLocker lock(&state().mutex);
    // The log and this run's folders go too, while the provider and the installed folder memory
    // stay.
    state().queued.clear();
    state().seen.clear();
    state().folders.clear();
}

QList<Pickers::Request> Pickers::requestsSeen()
{
    QMutexLocker lock(&state().mutex);
    return state().seen;
}

} // namespace ormelune
