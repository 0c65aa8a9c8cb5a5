#include "support/screenshots.h"

#include "utils/background_pools.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QPixmap>
#include <QThreadPool>
#include <QWidget>
#include <QtTest>

namespace ormelune {

namespace {

QString folder()
{
    return qEnvironmentVariable("ORMELUNE_SCREENSHOTS");
}

// Nested layouts settle one level per turn of the event loop: an event
// posted while the queue is being sent waits for the next turn.
void letEventsRun()
{
    for (int turn = 0; turn < 10; ++turn)
        QTest::qWait(0);
}

// Pictures are decoded on the program's pools and drawn once delivered; the
// repaint may ask for more. A test may hold a worker on purpose (a run shown
// under way), so the wait is bounded rather than until the pool is idle.
void settle()
{
    const auto busy = [] {
        return BackgroundPools::activeThreadCount() > 0 || QThreadPool::globalInstance()->activeThreadCount() > 0;
    };
    const QDeadlineTimer deadline(3000);
    letEventsRun();
    while (busy()) {
        const int left = int(deadline.remainingTime());
        if (left <= 0 || !QTest::qWaitFor([&busy] { return !busy(); }, left))
            break;
        letEventsRun();
    }
}

} // namespace

bool screenshotsWanted()
{
    return !folder().isEmpty();
}

void saveScreenshot(QWidget *widget, const QString &name)
{
    const QString dir = folder();
    if (dir.isEmpty() || !widget)
        return;
    settle();
    QDir().mkpath(dir);
    const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
    if (!widget->grab().save(path))
        qWarning("screenshot not written: %s", qPrintable(path));
}

void saveScreenshotAtWidths(QWidget *window, const QString &name, const QList<int> &widths)
{
    if (!screenshotsWanted() || !window)
        return;
    const QSize size = window->size();
    for (int width : widths) {
        window->resize(width, size.height());
        saveScreenshot(window, name + QLatin1Char('_') + QString::number(width));
    }
    window->resize(size);
}

} // namespace ormelune
