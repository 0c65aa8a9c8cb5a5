/*
 * Keeps a row of buttons in the bottom right corner of a host widget and enlarges the bottom
 * margin of the host's layout so that its content ends above them. Everything goes through
 * place(), which sets that margin, then sizes, moves and raises the stack. It runs at
 * construction, after each added button, and from the event filter when the host changes or a
 * button is shown or hidden. The host's own bottom margin is remembered the first time and the
 * strip is always added to that value.
 */
#include "widgets/floating_button_stack.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <algorithm>

namespace ormelune {

namespace {

constexpr int kShadow = 6; // the stack's own margin, where the shadow is drawn

} // namespace

FloatingButtonStack::FloatingButtonStack(QWidget *host) : QWidget(host), m_host(host)
{
    setObjectName(QStringLiteral("floatingButtons"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(kShadow, kShadow, kShadow, kShadow);
    layout->setSpacing(kGap);
    if (host)
        host->installEventFilter(this);
    // If the host already has its layout, this first call records its bottom margin; a margin the
    // page sets at the bottom later is replaced by the next place().
    place();
}

QPushButton *FloatingButtonStack::addButton(const QIcon &icon, const QString &toolTip, const QColor &color,
                                            const QString &text)
{
    auto *button = new QPushButton(icon, text, this);
    button->setToolTip(toolTip);
    // A round button shows only an icon, so its tooltip also serves as the name a screen reader
    // gives.
    button->setAccessibleName(toolTip);
    button->setCursor(Qt::PointingHandCursor);
    button->setIconSize(QSize(24, 24));
    const bool extended = !text.isEmpty();
    const int height = extended ? kExtendedHeight : kRoundSide;
    button->setFixedHeight(height);
    if (!extended)
        button->setFixedWidth(kRoundSide);
    // A radius of half of kRoundSide (28) makes the round button a circle; the wide one uses 16,
    // the same value paintEvent gives its shadow.
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border-radius: %2px;"
                                         " padding: 0 %3px; font-weight: 600; }"
                                         "QPushButton:hover { background: %4; }"
                                         "QPushButton:pressed { background: %5; }")
                              .arg(color.name())
                              .arg(extended ? 16 : kRoundSide / 2)
                              .arg(extended ? 20 : 0)
                              .arg(color.darker(110).name(), color.darker(125).name()));
    // The cast holds because the constructor installs a QHBoxLayout. Bottom alignment puts a
    // 48-high button on the same base line as a 56-high one.
    static_cast<QHBoxLayout *>(layout())->addWidget(button, 0, Qt::AlignBottom);
    // Added to the list before place(), since reservedHeight() reads it.
    m_buttons.append(button);
    // Shown or hidden, a button gives the strip its height or takes it back.
    button->installEventFilter(this);
    place();
    return button;
}

void FloatingButtonStack::paintEvent(QPaintEvent *)
{
    // A soft shadow under each button, drawn here rather than through a
    // graphics effect, which would paint the buttons above any dialog.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    for (const QPushButton *button : std::as_const(m_buttons)) {
        if (!button->isVisible())
            continue;
        const QRectF r = QRectF(button->geometry()).translated(0, 2);
        const qreal radius = button->width() == button->height() ? r.height() / 2 : 16;
        // Four faint layers overlap, so the shadow is darkest near the button. The largest reaches
        // 2 + 4 = 6 pixels below it, exactly kShadow: a larger offset or spread would be cut at
        // the stack's edge.
        for (int i = 4; i >= 1; --i) {
            QPainterPath path;
            path.addRoundedRect(r.adjusted(-i, -i + 1, i, i), radius + i, radius + i);
            p.fillPath(path, QColor(0, 0, 0, 14));
        }
    }
}

int FloatingButtonStack::reservedHeight() const
{
    // isHidden() rather than isVisible(): a button whose page is not on screen still counts, and
    // the strip does not come and go with the page.
    const bool anyShown =
        std::any_of(m_buttons.cbegin(), m_buttons.cend(), [](const QPushButton *b) { return !b->isHidden(); });
    // The shadow margin is taken off and kMargin added above and below: with a round button, 68 -
    // 12 + 32 = 88.
    return anyShown ? sizeHint().height() - 2 * kShadow + 2 * kMargin : 0;
}

bool FloatingButtonStack::eventFilter(QObject *watched, QEvent *event)
{
    // ChildAdded matters for the stacking order: place() ends by raising the stack above the
    // newcomer.
    const QEvent::Type type = event->type();
    const bool hostChanged =
        watched == m_host && (type == QEvent::Resize || type == QEvent::LayoutRequest || type == QEvent::ChildAdded);
    const bool buttonShownOrHidden =
        watched != m_host && (type == QEvent::ShowToParent || type == QEvent::HideToParent);
    if (hostChanged || buttonShownOrHidden)
        place();
    // The event is only observed, so the host and the buttons still handle it.
    return QWidget::eventFilter(watched, event);
}

void FloatingButtonStack::place()
{
    // The QPointer is null when no host was given or once it is destroyed.
    if (!m_host)
        return;
    // The strip: the host's layout ends above it (its own bottom margin kept).
    if (QLayout *hostLayout = m_host->layout()) {
        QMargins margins = hostLayout->contentsMargins();
        // Read once, while still -1. Reading it again later would count the strip twice: 10 would
        // become 98, then 186.
        if (m_hostBottomMargin < 0)
            m_hostBottomMargin = margins.bottom();
        const int bottom = m_hostBottomMargin + reservedHeight();
        // A new margin makes the layout send a LayoutRequest, which comes back here through the
        // event filter; the second pass finds the margin equal and the exchange ends.
        if (margins.bottom() != bottom) {
            margins.setBottom(bottom);
            hostLayout->setContentsMargins(margins);
        }
    }
    adjustSize();
    // In a host 800 wide, one round button gives a stack 68 wide at x = 800 - 68 - 16 + 6 = 722,
    // so the button itself ends at 784, 16 from the edge.
    const QSize size = sizeHint();
    // The stack's margin holds the shadow; the buttons themselves sit kMargin
    // from the host's edges.
    move(m_host->width() - size.width() - kMargin + kShadow, m_host->height() - size.height() - kMargin + kShadow);
    resize(size);
    raise();
}

} // namespace ormelune
