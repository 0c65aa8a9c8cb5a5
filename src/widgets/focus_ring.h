#pragma once

#include <QObject>
#include <QPointer>

class QApplication;
class QPainter;
class QRectF;
class QWidget;

namespace ormelune {

// The one focus mark of the application: a ring along the edge of the
// control that holds the keyboard focus (buttons, app-bar icons, tiles,
// chips, lists…), never over its words, box or arrows: around the words of
// a link, around the current tab and above its underline. It is shown once
// the keyboard is in use and hidden again at the next click, so that a
// pointer user sees no ring on what they just clicked. Text fields, drop-down
// lists and time fields are left out: the style sheet outlines them while
// they have focus.
//
// Usage: FocusRing::install(app);   // once, before the first window
class FocusRing : public QObject
{
    Q_OBJECT

public:
    static void install(QApplication &app);
    // The keyboard is taken to be in use from now on (a window that opens
    // on its harmless choice, before any key is pressed): the ring shows on
    // the control that holds the focus, now or once it gets it. Nothing
    // before install().
    static void showFromNow();
    // The ring widget while it is shown, else null (for tests).
    static QWidget *visibleRing();

    // A grid or list whose cards are drawn, not widgets: it draws the ring
    // itself on its current card (with paint() below) while it has the
    // focus, instead of a ring around the whole view.
    static void setMarkedInside(QWidget *view);
    static bool isMarkedInside(const QWidget *widget);
    // The ring's look inside `rect`, for those views.
    static void paint(QPainter &painter, const QRectF &rect, qreal radius);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit FocusRing(QApplication &app);
    void follow(QWidget *target);
    void place();

    bool m_keyboard = false;
    QPointer<QWidget> m_target;
    QPointer<QWidget> m_ring;
    QMetaObject::Connection m_tabChange;
};

} // namespace ormelune
