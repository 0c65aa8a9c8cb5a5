/*
 * Filters the events of the whole application so that the wheel leaves combo boxes, spin boxes,
 * sliders and tab bars alone unless they have the focus. Polish events, sent before a widget is
 * first shown, serve to take away focus by wheel. Wheel events are then either left to the focused
 * control or sent again to the viewport of the scroll area around it.
 */
#include "widgets/wheel_guard.h"

#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QPointer>
#include <QScrollBar>
#include <QTabBar>
#include <QWheelEvent>

namespace ormelune {

namespace {

QPointer<WheelGuard> &installedGuard()
{
    // The pointer clears itself when the application deletes the guard, so install() can then make
    // another.
    static QPointer<WheelGuard> guard;
    return guard;
}

bool holdsAValue(const QObject *o)
{
    // A scroll bar is a QAbstractSlider too, so it has to be ruled out first; it must keep
    // answering the wheel.
    if (qobject_cast<const QScrollBar *>(o))
        return false;
    return qobject_cast<const QComboBox *>(o) || qobject_cast<const QAbstractSpinBox *>(o)
        || qobject_cast<const QAbstractSlider *>(o) || qobject_cast<const QTabBar *>(o);
}

// The scrolling area around `w`, if any.
QAbstractScrollArea *scrollAreaAround(QWidget *w)
{
    for (QWidget *p = w->parentWidget(); p; p = p->parentWidget()) {
        if (auto *area = qobject_cast<QAbstractScrollArea *>(p))
            return area;
        // The search ends at the window: a control in a dialog or popup never scrolls the page
        // behind it.
        if (p->isWindow())
            return nullptr;
    }
    return nullptr;
}

} // namespace

void WheelGuard::install(QApplication &app)
{
    if (!installedGuard())
        installedGuard() = new WheelGuard(app);
}

WheelGuard::WheelGuard(QApplication &app) : QObject(&app)
{
    app.installEventFilter(this);
}

bool WheelGuard::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Polish && holdsAValue(watched)) {
        // The wheel would otherwise give them the focus before asking them.
        auto *w = static_cast<QWidget *>(watched);
        if (w->focusPolicy() == Qt::WheelFocus)
            w->setFocusPolicy(Qt::StrongFocus);
        return false;
    }
    if (event->type() != QEvent::Wheel || !holdsAValue(watched))
        return false;
    auto *w = static_cast<QWidget *>(watched);
    if (w->hasFocus())
        return false;
    if (QAbstractScrollArea *area = scrollAreaAround(w)) {
        auto *wheel = static_cast<QWheelEvent *>(event);
        QWidget *viewport = area->viewport();
        // The event's position is relative to the control, while the viewport expects one in its
        // own coordinates.
        const QPointF at = w->mapTo(viewport, wheel->position());
        QWheelEvent passed(at, wheel->globalPosition(), wheel->pixelDelta(), wheel->angleDelta(), wheel->buttons(),
                           wheel->modifiers(), wheel->phase(), wheel->inverted(), wheel->source());
        QCoreApplication::sendEvent(viewport, &passed);
    }
    // Eaten here: the value under the pointer stays as it is.
    event->accept();
    return true;
}

} // namespace ormelune
