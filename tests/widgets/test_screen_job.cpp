#include "platform/clock.h"
#include "utils/errors.h"
#include "widgets/screen_job.h"

#include <QEventLoop>
#include <QScopeGuard>
#include <QSemaphore>
#include <QThread>
#include <QTimer>
#include <QtTest>
#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>

namespace ormelune {

namespace {

enum class Thrown
{
    Nothing,
    ForGrower,
    ForProgram,
    Standard,
    Other
};

// What the screen should hear.
struct Told
{
    bool failed = false;
    bool ours = false;
    QString error;
    QString reason;
};

int work(Thrown thrown)
{
    switch (thrown) {
    case Thrown::Nothing: return 7;
    case Thrown::ForGrower: throw AppError::forGrower(QStringLiteral("Le disque est plein. "));
    case Thrown::ForProgram: throw AppError(QStringLiteral("colonne inconnue : nom2"));
    case Thrown::Standard: throw std::runtime_error("vector::at");
    case Thrown::Other: throw 42;
    }
    return 0;
}

} // namespace

} // namespace ormelune

Q_DECLARE_METATYPE(ormelune::Told)

namespace ormelune {

class TestScreenJob : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Whatever the work throws, on a worker or here, the screen hears one
    // outcome that says whose failure it is and why, without the mark.
    void outcomeTellsTheFailureByKind_data()
    {
        QTest::addColumn<bool>("here");
        QTest::addColumn<int>("thrown");
        QTest::addColumn<Told>("told");
        for (const bool here : {false, true}) {
            const char *where = here ? "here" : "worker";
            QTest::addRow("%s, value", where) << here << int(Thrown::Nothing) << Told{};
            QTest::addRow("%s, for the grower", where)
                << here << int(Thrown::ForGrower)
                << Told{true, true, "❌ Le disque est plein. ", "Le disque est plein."};
            QTest::addRow("%s, for the log", where)
                << here << int(Thrown::ForProgram)
                << Told{true, true, "colonne inconnue : nom2", "colonne inconnue : nom2"};
            QTest::addRow("%s, standard", where)
                << here << int(Thrown::Standard) << Told{true, false, "vector::at", "vector::at"};
            QTest::addRow("%s, anything else", where)
                << here << int(Thrown::Other) << Told{true, false, "erreur inconnue", "erreur inconnue"};
        }
    }
    void outcomeTellsTheFailureByKind()
    {
        QFETCH(bool, here);
        QFETCH(int, thrown);
        QFETCH(Told, told);
        QObject owner;
        std::optional<ScreenJob::Outcome<int>> got;
        QThread *ranOn = nullptr;
        const auto run = [thrown, &ranOn] {
            ranOn = QThread::currentThread();
            return work(Thrown(thrown));
        };
        const auto done = [&got](ScreenJob::Outcome<int> outcome) { got = std::move(outcome); };
        if (here)
            ScreenJob::startHere<int>(&owner, run, done);
        else
            ScreenJob::start<int>(&owner, run, done);
        // Told from the event loop, never from within the call.
        QVERIFY(!got);
        QTRY_VERIFY(got);
        QCOMPARE(ranOn == QThread::currentThread(), here);
        QCOMPARE(got->failed(), told.failed);
        QCOMPARE(got->value.value_or(0), told.failed ? 0 : 7);
        QCOMPARE(got->ours, told.ours);
        QCOMPARE(got->error, told.error);
        QCOMPARE(got->reason, told.reason);
    }

    // A screen closed while its job runs hears nothing of it; one closed
    // before a job on the interface thread started does not start it.
    void aGoneOwnerHearsNothing_data()
    {
        QTest::addColumn<bool>("here");
        QTest::newRow("worker") << false;
        QTest::newRow("here") << true;
    }
    void aGoneOwnerHearsNothing()
    {
        QFETCH(bool, here);
        auto owner = std::make_unique<QObject>();
        auto gate = std::make_shared<QSemaphore>();
        auto ran = std::make_shared<std::atomic_bool>(false);
        bool told = false;
        const auto run = [gate, ran, here] {
            if (!here)
                gate->acquire();
            *ran = true;
            return 1;
        };
        const auto done = [&told](const ScreenJob::Outcome<int> &) { told = true; };
        if (here)
            ScreenJob::startHere<int>(owner.get(), run, done);
        else
            ScreenJob::start<int>(owner.get(), run, done);
        owner.reset();
        gate->release();
        if (!here)
            QTRY_VERIFY(ran->load());
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QVERIFY(!told);
        QCOMPARE(ran->load(), !here);
    }

    // A work on the interface thread that runs an event loop of its own (a
    // file picker, a question) may see its page closed meanwhile: the page
    // is not told of it afterwards.
    void aPageClosedDuringItsWorkHereHearsNothing()
    {
        auto owner = std::make_unique<QObject>();
        bool ran = false;
        bool told = false;
        ScreenJob::startHere<int>(
            owner.get(),
            [&owner, &ran] {
                ran = true;
                QEventLoop picker;
                QTimer::singleShot(0, &picker, [&owner] { owner.reset(); });
                QTimer::singleShot(0, &picker, &QEventLoop::quit);
                picker.exec();
                return 1;
            },
            // A page's callback uses the page: it must not run once the page
            // is gone.
            [&told](const ScreenJob::Outcome<int> &) { told = true; });
        QTRY_VERIFY(ran);
        QCoreApplication::processEvents();
        QVERIFY(!owner);
        QVERIFY(!told);
    }

    // A long work tells its page how far it is, and stops when the page
    // cancels it or closes; a cancelled job still gives its outcome.
    void progressAndCancellation_data()
    {
        QTest::addColumn<bool>("closePage");
        QTest::newRow("cancelled") << false;
        QTest::newRow("page closed") << true;
    }
    void progressAndCancellation()
    {
        QFETCH(bool, closePage);
        Clock::setNow(QDateTime(QDate(2026, 5, 1), QTime(9, 0)));
        const auto unfreeze = qScopeGuard([] { Clock::reset(); });
        auto owner = std::make_unique<QObject>();
        auto stopped = std::make_shared<std::atomic_int>(-1);
        std::optional<ScreenJob::Outcome<int>> got;
        QList<int> values;
        QStringList texts;
        std::pair<int, int> range;
        const ScreenJob::Job job = ScreenJob::start<int>(
            owner.get(),
            [stopped](ScreenJob::Progress &progress) {
                progress.setRange(0, 1000);
                int step = 0;
                while (!progress.cancelled()) {
                    ++step;
                    if (step <= 3) {
                        progress.setValue(step, QStringLiteral("étape %1").arg(step));
                        // Far enough apart on the program's clock for each
                        // step to be told.
                        Clock::advanceMs(ScreenJob::ProgressChannel::kIntervalMs);
                    }
                    QThread::yieldCurrentThread();
                }
                *stopped = step;
                return step;
            },
            [&got](ScreenJob::Outcome<int> outcome) { got = std::move(outcome); });
        job.onRange(owner.get(), [&range](int minimum, int maximum) { range = {minimum, maximum}; });
        job.onProgress(owner.get(), [&values, &texts](int value, const QString &text) {
            values.append(value);
            texts.append(text);
        });
        QVERIFY(job.running());
        QTRY_COMPARE(values.isEmpty() ? 0 : values.last(), 3);
        QCOMPARE(texts.last(), QStringLiteral("étape 3"));
        QVERIFY(std::is_sorted(values.cbegin(), values.cend()));
        QCOMPARE(range, std::make_pair(0, 1000));
        if (closePage)
            owner.reset();
        else
            job.cancel();
        QTRY_VERIFY(stopped->load() >= 3);
        if (closePage) {
            QCoreApplication::processEvents();
            QVERIFY(!got);
        } else {
            QTRY_VERIFY(got);
            QCOMPARE(got->value.value_or(0), stopped->load());
            QVERIFY(!job.running());
        }
    }

    // A work telling a thousand steps within one second of the program's
    // clock: its page hears at most 25 of them, in order, the last one
    // before the outcome.
    void progressIsToldAtMost25TimesASecond()
    {
        Clock::setNow(QDateTime(QDate(2026, 5, 1), QTime(9, 0)));
        const auto unfreeze = qScopeGuard([] { Clock::reset(); });
        auto owner = std::make_unique<QObject>();
        QList<int> values;
        QString lastText;
        qsizetype heardBeforeOutcome = -1;
        const ScreenJob::Job job = ScreenJob::start<int>(
            owner.get(),
            [](ScreenJob::Progress &progress) {
                for (int step = 1; step <= 1000; ++step) {
                    Clock::advanceMs(1);
                    progress.setValue(step, QStringLiteral("étape %1").arg(step));
                }
                return 0;
            },
            [&](const ScreenJob::Outcome<int> &) { heardBeforeOutcome = values.size(); });
        job.onProgress(owner.get(), [&](int value, const QString &text) {
            values.append(value);
            lastText = text;
        });
        QTRY_VERIFY(heardBeforeOutcome >= 0);
        QCoreApplication::processEvents();
        QCOMPARE(values.size(), heardBeforeOutcome);
        QVERIFY2(values.size() <= 1000 / ScreenJob::ProgressChannel::kIntervalMs + 2,
                 qPrintable(QString::number(values.size())));
        QCOMPARE(values.last(), 1000);
        QCOMPARE(lastText, QStringLiteral("étape 1000"));
        QVERIFY(std::adjacent_find(values.cbegin(), values.cend(), std::greater_equal<int>()) == values.cend());
    }

    // A step told just after another waits for its turn, and still reaches
    // the page while the work goes on: the page never shows a stale step
    // for as long as the work is busy elsewhere.
    void waitingStepReachesThePageWhileTheWorkGoesOn()
    {
        Clock::setNow(QDateTime(QDate(2026, 5, 1), QTime(9, 0)));
        const auto unfreeze = qScopeGuard([] { Clock::reset(); });
        auto owner = std::make_unique<QObject>();
        auto release = std::make_shared<QSemaphore>();
        QStringList texts;
        bool done = false;
        const ScreenJob::Job job = ScreenJob::start<int>(
            owner.get(),
            [release](ScreenJob::Progress &progress) {
                progress.setValue(1, QStringLiteral("Lecture des photos…"));
                progress.setValue(2, QStringLiteral("Vérification des fichiers…"));
                release->acquire();
                return 0;
            },
            [&done](const ScreenJob::Outcome<int> &) { done = true; });
        job.onProgress(owner.get(), [&texts](int, const QString &text) { texts.append(text); });
        QTRY_VERIFY(!texts.isEmpty());
        Clock::advanceMs(ScreenJob::ProgressChannel::kIntervalMs);
        QTRY_COMPARE(texts.last(), QStringLiteral("Vérification des fichiers…"));
        QVERIFY(!done);
        release->release();
        QTRY_VERIFY(done);
    }
};

} // namespace ormelune

QTEST_MAIN(ormelune::TestScreenJob)
#include "test_screen_job.moc"
