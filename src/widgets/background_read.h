#pragma once

#include "utils/errors.h"

#include <QFutureWatcher>
#include <QObject>
#include <QString>
#include <QtConcurrent/QtConcurrentRun>
#include <optional>
#include <utility>

namespace ormelune {

// Reads a screen needs that may take longer than a frame run on a worker of
// the global thread pool, so that the window keeps answering meanwhile.
//
//   BackgroundRead::start<QList<Bonsai>>(this, [] { return repo.fetchAll(); },
//       [this](BackgroundRead::Outcome<QList<Bonsai>> got) { ... });
//
// `done` runs on the interface thread, and only while `owner` lives: a
// screen closed meanwhile never hears of its read. The read must hold
// nothing of the screen, since it may end after it.
namespace BackgroundRead {

// What the read gave, or the text of what it threw.
template <typename T>
struct Outcome
{
    std::optional<T> value;
    QString error;
};

template <typename T, typename Read, typename Done>
void start(QObject *owner, Read read, Done done)
{
    auto *watcher = new QFutureWatcher<Outcome<T>>(owner);
    QObject::connect(watcher, &QFutureWatcherBase::finished, owner, [watcher, done = std::move(done)]() mutable {
        watcher->deleteLater();
        done(watcher->future().takeResult());
    });
    watcher->setFuture(QtConcurrent::run([read = std::move(read)]() mutable -> Outcome<T> {
        try {
            return {read(), {}};
        } catch (const std::exception &e) {
            return {std::nullopt, errorText(e)};
        }
    }));
}

} // namespace BackgroundRead

} // namespace ormelune
