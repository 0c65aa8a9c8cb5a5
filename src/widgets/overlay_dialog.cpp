#include "widgets/overlay_dialog.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {

constexpr int kHandleStrip = 32;   // top strip of a sheet that drags it

QString panelStyle(OverlayDialog::Placement placement)
{
    if (placement == OverlayDialog::Placement::BottomSheet)
        return QStringLiteral("#overlayPanel { background: white; border-top-left-radius: 16px;"
                              " border-top-right-radius: 16px; }");
    return QStringLiteral("#overlayPanel { background: white; border-radius: 16px; }");
}

} // namespace

OverlayDialog::OverlayDialog(QWidget *context)
    : QDialog(context ? context->window() : nullptr), m_window(context ? context->window() : nullptr)
{
    // A child of the window rather than a window of its own: it is drawn
    // with the page (screenshots and grabs included) and follows its size.
    if (m_window) {
        setWindowFlags(Qt::Widget);
        m_window->installEventFilter(this);
    }
    setObjectName(QStringLiteral("overlayDialog"));
    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("overlayPanel"));
    m_panel->setAttribute(Qt::WA_StyledBackground);
    m_panel->setStyleSheet(panelStyle(m_placement));
    m_sizer = [](QSize window) { return QSize(qMin(480, window.width() - 48), qMin(400, window.height() - 48)); };
    connect(this, &QDialog::finished, this, &QObject::deleteLater);
}

void OverlayDialog::setPlacement(Placement placement)
{
    m_placement = placement;
    m_panel->setStyleSheet(panelStyle(placement));
    place();
}

void OverlayDialog::setPanelSizer(PanelSizer sizer)
{
    m_sizer = std::move(sizer);
    place();
}

void OverlayDialog::setPlacementChooser(std::function<Placement(QSize window)> chooser)
{
    m_chooser = std::move(chooser);
    place();
}

QRect OverlayDialog::panelGeometry() const { return m_panel->geometry(); }

void OverlayDialog::setVisible(bool visible)
{
    if (visible) {
        place();
        raise();
    }
    QDialog::setVisible(visible);
    if (visible && !m_panel->isAncestorOf(focusWidget())) {
        if (QWidget *proxy = focusProxy())
            proxy->setFocus(Qt::PopupFocusReason);
        else
            focusNextPrevChild(true);
    }
}

void OverlayDialog::place()
{
    if (!m_window)
        return;
    const QSize window = m_window->size();
    setGeometry(QRect(QPoint(0, 0), window));
    if (m_chooser) {
        const Placement chosen = m_chooser(window);
        if (chosen != m_placement) {
            m_placement = chosen;
            m_panel->setStyleSheet(panelStyle(chosen));
        }
    }
    const QSize wanted = m_sizer ? m_sizer(window) : QSize(400, 300);
    QRect r;
    if (m_placement == Placement::BottomSheet) {
        const int h = qBound(0, wanted.height(), window.height());
        r = QRect(0, window.height() - h, window.width(), h);
    } else {
        const int w = qBound(0, wanted.width(), window.width());
        const int h = qBound(0, wanted.height(), window.height());
        r = QRect((window.width() - w) / 2, (window.height() - h) / 2, w, h);
    }
    r.translate(0, m_dragOffset);
    m_panel->setGeometry(r);
}

bool OverlayDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::Resize)
        place();
    return QDialog::eventFilter(watched, event);
}

void OverlayDialog::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, 100));
}

void OverlayDialog::mousePressEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    const QRect panelRect = m_panel->geometry();
    if (!panelRect.contains(pos)) {
        event->accept();
        reject();
        return;
    }
    if (m_placement == Placement::BottomSheet && event->button() == Qt::LeftButton
        && pos.y() < panelRect.top() + kHandleStrip)
        m_dragStartY = pos.y() - m_dragOffset;
    event->accept();
}

void OverlayDialog::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragStartY < 0)
        return;
    m_dragOffset = qMax(0, int(event->position().y()) - m_dragStartY);
    place();
}

void OverlayDialog::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_dragStartY < 0)
        return;
    const bool close = m_dragOffset > kDragCloseDistance;
    m_dragStartY = -1;
    m_dragOffset = 0;
    place();
    if (close)
        reject();
    event->accept();
}

bool OverlayDialog::focusNextPrevChild(bool next)
{
    // Tab walks the dialog's own controls only, never the page below.
    QList<QWidget *> chain;
    for (QWidget *w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain()) {
        if (isAncestorOf(w) && w->isVisibleTo(this) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus))
            chain.append(w);
    }
    if (chain.isEmpty())
        return false;
    const int at = chain.indexOf(focusWidget());
    int target = 0;
    if (at >= 0)
        target = (at + (next ? 1 : chain.size() - 1)) % chain.size();
    else if (!next)
        target = chain.size() - 1;
    chain[target]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}
