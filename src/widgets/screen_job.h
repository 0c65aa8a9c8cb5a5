#pragma once

#include "utils/background_pools.h"
#include "utils/errors.h"

#include <QFutureWatcher>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <optional>
#include <utility>

namespace ormelune {

// Work a screen starts and hears back from later: a read that may take
// longer than a frame, an export, an import, a step of a pack import. The
// screen shows its busy state, starts the job and gets one Outcome back on
// the interface thread, whatever the work threw.
//
//   ScreenJob::start<QList<Bonsai>>(this, [] { return repo.fetchAll(); },
//       [this](ScreenJob::Outcome<QList<Bonsai>> got) { ... });
//
// `start` runs the work on a worker of the program's reads pool (never Qt's
// global pool, which painting uses), so that the window keeps answering
// meanwhile; the work must hold nothing of the screen, since it may end after
// it. `startHere` runs it on the interface thread once
// the event loop has drawn the busy state: for work that must not share the
// one database connection with whatever the window does meanwhile.
//
// `done` runs only while `owner` lives: a screen closed meanwhile never hears
// of its job (and `startHere` does not even start it).
namespace ScreenJob {

// What the work gave, or what it threw.
template <typename T>
struct Outcome
{
    std::optional<T> value;
    // The readable text of the failure (errorText), empty when there is a value.
    QString error;
    // The failure is one of the program's own (AppError), and `reason` is its
    // text without the "❌" a failure for the grower carries.
    bool ours = false;
    QString reason;

    bool failed() const { return !value.has_value(); }
};

// Runs `work` and keeps what it gave or threw.
template <typename T, typename Work>
Outcome<T> capture(Work &work)
{
    Outcome<T> outcome;
    try {
        outcome.value.emplace(work());
    } catch (const AppError &e) {
        outcome.error = e.message();
        outcome.ours = true;
        outcome.reason = e.reason().trimmed();
    } catch (const std::exception &e) {
        outcome.error = QString::fromUtf8(e.what());
        outcome.reason = outcome.error;
    } catch (...) {
        outcome.error = QStringLiteral("erreur inconnue");
        outcome.reason = outcome.error;
    }
    return outcome;
}

template <typename T, typename Work, typename Done>
void start(QObject *owner, Work work, Done done)
{
    auto *watcher = new QFutureWatcher<Outcome<T>>(owner);
    QObject::connect(watcher, &QFutureWatcherBase::finished, owner, [watcher, done = std::move(done)]() mutable {
        watcher->deleteLater();
        done(watcher->future().takeResult());
    });
    watcher->setFuture(
        QtConcurrent::run(BackgroundPools::reads(), [work = std::move(work)]() mutable { return capture<T>(work); }));
}

template <typename T, typename Work, typename Done>
void startHere(QObject *owner, Work work, Done done)
{
    QTimer::singleShot(0, owner,
                       [work = std::move(work), done = std::move(done)]() mutable { done(capture<T>(work)); });
}

} // namespace ScreenJob

} // namespace ormelune
