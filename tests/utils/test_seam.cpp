#include "support/test_env.h"
#include "utils/seam.h"

#include <QtTest>
#include <atomic>
#include <thread>
#include <vector>

namespace ormelune {

namespace {

ORMELUNE_SEAM(StepProbe, void(const char *step));
ORMELUNE_SEAM(LimitProbe, int);
ORMELUNE_SEAM(FailuresProbe, int);

} // namespace

class TestSeam : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A seam set while a test's environment lives is the program's own again
    // once it ends, whichever seam it is: no test function leaves one set
    // for the next.
    void theTestEnvironmentPutsEverySeamBack()
    {
        QStringList reached;
        {
            TestEnv env;
            StepProbe::set([&reached](const char *step) { reached << step; });
            LimitProbe::set(3);
            StepProbe::reached("copie");
            QCOMPARE(LimitProbe::valueOr(200), 3);
        }
        StepProbe::reached("après");
        QCOMPARE(reached, QStringList{"copie"});
        QVERIFY(!StepProbe::get());
        QCOMPARE(LimitProbe::valueOr(200), 200);
    }

    // Failures counted down from several workers at once: exactly as many
    // fail as were asked for.
    void countedFailuresAreTakenOnceEach()
    {
        TestEnv env;
        FailuresProbe::set(100);
        std::atomic<int> failed{0};
        std::vector<std::thread> workers;
        for (int w = 0; w < 4; ++w)
            workers.emplace_back([&failed] {
                for (int i = 0; i < 60; ++i)
                    if (FailuresProbe::takeOne())
                        ++failed;
            });
        for (std::thread &worker : workers)
            worker.join();
        QCOMPARE(failed.load(), 100);
        QVERIFY(!FailuresProbe::takeOne());
    }
};

} // namespace ormelune

QTEST_GUILESS_MAIN(ormelune::TestSeam)
#include "test_seam.moc"
