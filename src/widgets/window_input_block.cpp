#include "widgets/window_input_block.h"

#include "widgets/input_events.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QHash>
#include <QWidget>

namespace ormelune {

namespace {

QHash<const QWidget *, int> &blockedWindows()
{
    static QHash<const QWidget *, int> windows;
    return windows;
}

} // namespace

WindowInputBlock::WindowInputBlock(QWidget *window) : QObject(window), m_window(window)
{
    if (!m_window)
        return;
    ++blockedWindows()[m_window.data()];
    qApp->installEventFilter(this);
}

WindowInputBlock::~WindowInputBlock()
{
    qApp->removeEventFilter(this);
    if (!m_window)
        return;
    auto it = blockedWindows().find(m_window.data());
    if (it != blockedWindows().end() && --it.value() <= 0)
        blockedWindows().erase(it);
}

bool WindowInputBlock::inBlockedWindow(QObject *object) const
{
    QWidget *widget = InputEvents::owningWidget(object);
    if (!widget || widget->window() != m_window)
        return false;
    for (QWidget *w = widget; w; w = w->parentWidget())
        if (qobject_cast<QDialog *>(w))
            return false; // a question asked meanwhile must be answerable
    return true;
}

bool WindowInputBlock::eventFilter(QObject *watched, QEvent *event)
{
    // Input reaches the window system's windows first and their widgets
    // next: the widget decides. Shortcuts and actions are plain objects: the
    // widget they belong to decides, and one of no widget runs nothing now.
    const bool shortcut = event->type() == QEvent::Shortcut;
    if (!watched->isWidgetType() && !shortcut)
        return QObject::eventFilter(watched, event);
    bool blocked = m_window && InputEvents::isUserInput(event->type()) && inBlockedWindow(watched);
    if (shortcut && m_window && !blocked)
        blocked = InputEvents::owningWidget(watched) == nullptr;
    if (blocked) {
        event->accept();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace ormelune
