#include "platform/termination_signals.h"

#include <QtTest>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <thread>

namespace ormelune {

class TestTerminationSignals : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A signal may come in the middle of any call: the code it interrupted
    // finds errno as it left it, and a burst of signals faster than the event
    // loop reads them never blocks the thread that takes them.
    void theHandlerKeepsErrnoAndNeverBlocks()
    {
        TerminationSignals::quitApplicationOnSignal();
        std::atomic_int kept = 0;
        std::atomic_bool done = false;
        std::thread burst([&] {
            for (int i = 0; i < 20000; ++i) {
                errno = EILSEQ;
                std::raise(SIGTERM);
                kept += errno == EILSEQ;
            }
            done = true;
        });
        // Nothing is read meanwhile: the loop is not running.
        for (int waited = 0; !done.load() && waited < 20000; waited += 10)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!done.load()) {
            burst.detach(); // stuck in the handler for good
            QFAIL("the signal handler blocked");
        }
        burst.join();
        QCOMPARE(kept.load(), 20000);
        QTRY_VERIFY(TerminationSignals::requested());
    }
};

} // namespace ormelune

QTEST_GUILESS_MAIN(ormelune::TestTerminationSignals)
#include "test_termination_signals.moc"
