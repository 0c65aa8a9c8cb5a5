#include "widgets/focus_ring.h"

#include "widgets/app_theme.h"
#include "widgets/screen_page.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace ormelune {

namespace {

QPointer<FocusRing> &installedRing()
{
    static QPointer<FocusRing> ring;
    return ring;
}

// Drawn inside the control's own rectangle, above its content: it moves,
// scrolls and hides with the control and is never cut by a neighbour.
class RingWidget : public QWidget
{
public:
    explicit RingWidget(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("focusRing"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        // A `QWidget { background: … }` rule of the control's style sheet
        // would otherwise paint over the control.
        setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        FocusRing::paint(p, QRectF(rect()), qMin<qreal>(10, qMin(width(), height()) / 2.0));
    }
};

constexpr char kMarkedInside[] = "focusMarkedInside";

bool outlinedByStyleSheet(const QWidget *w)
{
    return qobject_cast<const QLineEdit *>(w) || qobject_cast<const QAbstractSpinBox *>(w)
           || qobject_cast<const QTextEdit *>(w) || qobject_cast<const QPlainTextEdit *>(w)
           || qobject_cast<const QComboBox *>(w);
}

bool wantsRing(const QWidget *w)
{
    return w && !w->isWindow() && !qobject_cast<const ScreenPage *>(w) && !outlinedByStyleSheet(w)
           && !FocusRing::isMarkedInside(w) && w->objectName() != QLatin1String("focusRing");
}

} // namespace

void FocusRing::install(QApplication &app)
{
    if (!installedRing())
        installedRing() = new FocusRing(app);
}

QWidget *FocusRing::visibleRing()
{
    FocusRing *ring = installedRing();
    return ring && ring->m_ring && ring->m_ring->isVisible() ? ring->m_ring.data() : nullptr;
}

void FocusRing::setMarkedInside(QWidget *view)
{
    if (view)
        view->setProperty(kMarkedInside, true);
}

bool FocusRing::isMarkedInside(const QWidget *widget)
{
    return widget && widget->property(kMarkedInside).toBool();
}

void FocusRing::paint(QPainter &p, const QRectF &rect, qreal radius)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // A dark ring with a light inner band reads on white cards, on the
    // sand ground and on the olive app bar, and on a dark picture alike.
    const QRectF outer = rect.adjusted(1, 1, -1, -1);
    p.setPen(QPen(AppTheme::secondaryDark, 2));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(outer, radius, radius);
    const qreal inner = qMax<qreal>(0, radius - 2);
    p.setPen(QPen(AppTheme::card, 2));
    p.drawRoundedRect(outer.adjusted(2, 2, -2, -2), inner, inner);
    p.restore();
}

FocusRing::FocusRing(QApplication &app) : QObject(&app)
{
    app.installEventFilter(this);
    connect(&app, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) { follow(now); });
}

bool FocusRing::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::FocusIn: {
        // Tab may be taken by an earlier filter before it is seen as a key.
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason)
            m_keyboard = true;
        break;
    }
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress:
        if (!m_keyboard) {
            m_keyboard = true;
            follow(QApplication::focusWidget());
        }
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        // A click sent by the keys that open a card leaves the keyboard in
        // charge.
        if (m_keyboard && event->spontaneous()) {
            m_keyboard = false;
            follow(nullptr);
        }
        break;
    case QEvent::Resize:
        if (watched == m_target)
            place();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void FocusRing::follow(QWidget *target)
{
    if (!m_keyboard || !wantsRing(target))
        target = nullptr;
    m_target = target;
    if (!target) {
        if (m_ring)
            m_ring->hide();
        return;
    }
    if (!m_ring)
        m_ring = new RingWidget(target);
    else if (m_ring->parentWidget() != target)
        m_ring->setParent(target);
    place();
    m_ring->raise();
    m_ring->show();
}

void FocusRing::place()
{
    if (m_ring && m_target)
        m_ring->setGeometry(m_target->rect());
}

} // namespace ormelune
