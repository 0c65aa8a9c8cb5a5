#include "widgets/focus_ring.h"

#include "widgets/app_style.h"
#include "widgets/app_theme.h"
#include "widgets/screen_page.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStyle>
#include <QTabBar>
#include <QTextDocument>
#include <QTextEdit>
#include <QtMath>

namespace ormelune {

namespace {

QPointer<FocusRing> &installedRing()
{
    static QPointer<FocusRing> ring;
    return ring;
}

// Drawn inside the control's own rectangle, along its edge where the control
// keeps room for it: it moves, scrolls and hides with the control and is
// never cut by a neighbour. A link's ring lives in the label's parent.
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
// Between a link's words and the ring around them, the ring's own width
// included.
constexpr int kLinkMargin = 8;

bool isLinkLabel(const QWidget *w)
{
    const auto *label = qobject_cast<const QLabel *>(w);
    return label && (label->textInteractionFlags() & Qt::LinksAccessibleByKeyboard);
}

// Where the label draws its words, in its own coordinates.
QRect labelTextRect(const QLabel *label)
{
    const int margin = label->margin();
    const QRect box = label->contentsRect().adjusted(margin, margin, -margin, -margin);
    QTextDocument doc;
    doc.setDefaultFont(label->font());
    doc.setDocumentMargin(0);
    const bool rich = label->textFormat() == Qt::RichText
        || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
    if (rich)
        doc.setHtml(label->text());
    else
        doc.setPlainText(label->text());
    if (label->wordWrap())
        doc.setTextWidth(box.width());
    const QSize size = QSize(qCeil(doc.idealWidth()), qCeil(doc.size().height())).boundedTo(box.size());
    const Qt::Alignment align = QStyle::visualAlignment(label->layoutDirection(), label->alignment());
    return QStyle::alignedRect(label->layoutDirection(), align, size, box);
}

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

void FocusRing::showFromNow()
{
    FocusRing *ring = installedRing();
    if (!ring)
        return;
    ring->m_keyboard = true;
    ring->follow(QApplication::focusWidget());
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
    case QEvent::Move:
        if (watched == m_target)
            place();
        break;
    default: break;
    }
    return QObject::eventFilter(watched, event);
}

void FocusRing::follow(QWidget *target)
{
    if (!m_keyboard || !wantsRing(target))
        target = nullptr;
    disconnect(m_tabChange);
    m_target = target;
    if (!target) {
        if (m_ring)
            m_ring->hide();
        return;
    }
    // A link's label is as tall as its words: the ring goes around them, in
    // the label's parent.
    QWidget *host = isLinkLabel(target) && target->parentWidget() ? target->parentWidget() : target;
    if (!m_ring)
        m_ring = new RingWidget(host);
    else if (m_ring->parentWidget() != host)
        m_ring->setParent(host);
    if (auto *tabs = qobject_cast<QTabBar *>(target))
        m_tabChange = connect(tabs, &QTabBar::currentChanged, this, &FocusRing::place);
    place();
    m_ring->raise();
    m_ring->show();
}

void FocusRing::place()
{
    if (!m_ring || !m_target)
        return;
    QRect area = m_target->rect();
    if (auto *tabs = qobject_cast<QTabBar *>(m_target.data())) {
        // The focused tab is the current one: the ring goes around it and
        // stops short of its underline.
        if (tabs->currentIndex() >= 0)
            area = tabs->tabRect(tabs->currentIndex()).adjusted(0, 0, 0, -(AppStyle::kTabUnderline + 1));
    } else if (m_ring->parentWidget() != m_target) {
        const QRect words = labelTextRect(static_cast<QLabel *>(m_target.data()));
        area = words.translated(m_target->pos())
                   .adjusted(-kLinkMargin, -kLinkMargin, kLinkMargin, kLinkMargin)
                   .intersected(m_ring->parentWidget()->rect());
    }
    m_ring->setGeometry(area);
}

} // namespace ormelune
