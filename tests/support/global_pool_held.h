#pragma once

#include <QSemaphore>
#include <QThreadPool>

namespace ormelune {

// Every thread of Qt's global pool taken, as the raster engine takes them
// for the pieces of a large fill: work of the program that queued there
// would wait until the fill is over, and the fill behind it.
class GlobalPoolHeld
{
public:
    GlobalPoolHeld()
    {
        QThreadPool *global = QThreadPool::globalInstance();
        m_max = global->maxThreadCount();
        global->waitForDone();
        global->setMaxThreadCount(1);
        global->start([this] {
            m_started.release();
            m_release.acquire();
        });
        m_started.acquire();
    }
    ~GlobalPoolHeld()
    {
        m_release.release();
        QThreadPool::globalInstance()->waitForDone();
        QThreadPool::globalInstance()->setMaxThreadCount(m_max);
    }
    // Nothing but the holder runs there.
    static bool onlyHolderRuns() { return QThreadPool::globalInstance()->activeThreadCount() == 1; }

private:
    int m_max = 0;
    QSemaphore m_started;
    QSemaphore m_release;
};

} // namespace ormelune
