#include "platform/pickers.h"

#include <QList>
#include <QMutex>
#include <QMutexLocker>

namespace {

struct PickerState
{
    QMutex mutex;
    Pickers::Provider provider;
    QList<std::optional<QStringList>> queued;
    QList<Pickers::Request> seen;
};

PickerState &state()
{
    static PickerState s;
    return s;
}

} // namespace

std::optional<QStringList> Pickers::ask(const Request &request)
{
    Provider provider;
    {
        QMutexLocker lock(&state().mutex);
        state().seen.append(request);
        if (!state().queued.isEmpty())
            return state().queued.takeFirst();
        provider = state().provider;
    }
    return provider ? provider(request) : std::nullopt;
}

std::optional<QString> Pickers::pickFolder(const QString &title)
{
    auto answer = ask({Request::Kind::Folder, title, {}, false});
    if (!answer || answer->isEmpty() || answer->first().isEmpty())
        return std::nullopt;
    return answer->first();
}

QStringList Pickers::pickFiles(const QString &title, const QStringList &extensions, bool multiple)
{
    auto answer = ask({Request::Kind::Files, title, extensions, multiple});
    if (!answer)
        return {};
    return multiple ? *answer : answer->mid(0, 1);
}

QStringList Pickers::pickImages(bool multiple)
{
    auto answer = ask({Request::Kind::Images, QString(), {"jpg", "jpeg", "png", "webp", "heic", "bmp", "gif"}, multiple});
    if (!answer)
        return {};
    return multiple ? *answer : answer->mid(0, 1);
}

void Pickers::setProvider(Provider provider)
{
    QMutexLocker lock(&state().mutex);
    state().provider = std::move(provider);
}

void Pickers::queueAnswer(std::optional<QStringList> answer)
{
    QMutexLocker lock(&state().mutex);
    state().queued.append(std::move(answer));
}

void Pickers::clearQueuedAnswers()
{
    QMutexLocker lock(&state().mutex);
    state().queued.clear();
    state().seen.clear();
}

QList<Pickers::Request> Pickers::requestsSeen()
{
    QMutexLocker lock(&state().mutex);
    return state().seen;
}
