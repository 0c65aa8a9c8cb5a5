#include "widgets/window_input_block.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QHash>
#include <QWidget>

namespace {

QHash<const QWidget *, int> &blockedWindows()
{
    static QHash<const QWidget *, int> windows;
    return windows;
}

bool isInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::InputMethod:
    case QEvent::Gesture:
    case QEvent::NativeGesture:
        return true;
    default:
        return false;
    }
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

bool WindowInputBlock::isBlocked(const QWidget *window)
{
    return window && blockedWindows().contains(window);
}

bool WindowInputBlock::_inBlockedWindow(QObject *object) const
{
    QObject *o = object;
    while (o && !o->isWidgetType())
        o = o->parent();
    if (!o)
        return false;
    auto *widget = static_cast<QWidget *>(o);
    if (widget->window() != m_window)
        return false;
    for (QWidget *w = widget; w; w = w->parentWidget())
        if (qobject_cast<QDialog *>(w))
            return false;   // a question asked meanwhile must be answerable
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
    bool blocked = m_window && isInput(event->type()) && _inBlockedWindow(watched);
    if (shortcut && m_window && !blocked) {
        QObject *o = watched;
        while (o && !o->isWidgetType())
            o = o->parent();
        blocked = o == nullptr;
    }
    if (blocked) {
        event->accept();
        return true;
    }
    return QObject::eventFilter(watched, event);
}
