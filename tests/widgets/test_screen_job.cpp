#include "utils/errors.h"
#include "widgets/screen_job.h"

#include <QSemaphore>
#include <QThread>
#include <QtTest>
#include <atomic>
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
};

} // namespace ormelune

QTEST_MAIN(ormelune::TestScreenJob)
#include "test_screen_job.moc"
