/*
 * Answers two questions about Qt events: whether a type counts as the user acting, and which
 * widget stands for an arbitrary object.
 */
#include "widgets/input_events.h"

#include <QObject>
#include <QWidget>

namespace ormelune {

namespace InputEvents {

bool isUserInput(QEvent::Type type)
{
    // MouseMove is not listed and falls to the default, so a pointer that merely moves counts as
    // no input.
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
    case QEvent::NativeGesture: return true;
    default: return false;
    }
}

QWidget *owningWidget(QObject *object)
{
    QObject *o = object;
    // The loop stops on a widget or on null, so the cast below holds in both cases.
    while (o && !o->isWidgetType())
        o = o->parent();
    return static_cast<QWidget *>(o);
}

} // namespace InputEvents

} // namespace ormelune
