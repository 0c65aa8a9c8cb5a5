#include "support/background_work.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <QtTest>

namespace ormelune {

void waitForBackgroundWork()
{
    QThreadPool *pool = QThreadPool::globalInstance();
    if (!QCoreApplication::instance()) {
        pool->waitForDone();
        return;
    }
    // A result delivered may start another task (a picture asked by the
    // repaint it caused): wait again until a round starts none.
    do {
        pool->waitForDone();
        QTest::qWait(0);
    } while (pool->activeThreadCount() > 0);
}

} // namespace ormelune
