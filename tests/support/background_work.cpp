#include "support/background_work.h"

#include "utils/background_pools.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <QtTest>

namespace ormelune {

void waitForBackgroundWork()
{
    QThreadPool *global = QThreadPool::globalInstance();
    if (!QCoreApplication::instance()) {
        BackgroundPools::waitForDone();
        global->waitForDone();
        return;
    }
    // A result delivered may start another task (a picture asked by the
    // repaint it caused): wait again until a round starts none.
    do {
        BackgroundPools::waitForDone();
        global->waitForDone();
        QTest::qWait(0);
    } while (BackgroundPools::activeThreadCount() > 0 || global->activeThreadCount() > 0);
}

} // namespace ormelune
