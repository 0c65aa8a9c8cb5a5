/*
 * Installs one filter on the application object that sees resize events before the widgets do, and
 * counts them per scroll-area content. A zero-delay timer empties the counts once the event loop
 * runs, so a count grows only within one uninterrupted run of resizes.
 */
#include "widgets/scroll_settle.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>

namespace ormelune {

namespace {

// Far more than a layout pass needs, far less than the stack holds.
constexpr int kResizesBeforeSettling = 16;

} // namespace

void ScrollSettle::install()
{
    static QPointer<ScrollSettle> one;
    if (!one)
        one = new ScrollSettle;
}

ScrollSettle::ScrollSettle() : QObject(QCoreApplication::instance())
{
    QCoreApplication::instance()->installEventFilter(this);
}

bool ScrollSettle::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Resize || !watched->isWidgetType())
        return false;
    auto *content = static_cast<QWidget *>(watched);
    QWidget *viewport = content->parentWidget();
    auto *area = viewport ? qobject_cast<QScrollArea *>(viewport->parentWidget()) : nullptr;
    if (!area || area->widget() != content || !area->widgetResizable()
        || area->verticalScrollBarPolicy() != Qt::ScrollBarAsNeeded)
        return false;
    if (m_resizes.isEmpty())
        QTimer::singleShot(0, this, [this] { m_resizes.clear(); });
    // The 17th resize pins the bar; the policy test above then skips this area while the bar stays
    // pinned.
    if (++m_resizes[content] > kResizesBeforeSettling)
        area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    return false;
}

} // namespace ormelune
