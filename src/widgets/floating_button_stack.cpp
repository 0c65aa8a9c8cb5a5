#include "widgets/floating_button_stack.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

FloatingButtonStack::FloatingButtonStack(QWidget *host) : QWidget(host), m_host(host)
{
    setObjectName(QStringLiteral("floatingButtons"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);   // room for the shadow
    layout->setSpacing(kGap);
    if (host)
        host->installEventFilter(this);
    place();
}

QPushButton *FloatingButtonStack::addButton(const QIcon &icon, const QString &toolTip, const QColor &color,
                                            const QString &text)
{
    auto *button = new QPushButton(icon, text, this);
    button->setToolTip(toolTip);
    button->setAccessibleName(toolTip);
    button->setAutoDefault(false);
    button->setCursor(Qt::PointingHandCursor);
    button->setIconSize(QSize(24, 24));
    const bool extended = !text.isEmpty();
    const int height = extended ? kExtendedHeight : kRoundSide;
    button->setFixedHeight(height);
    if (!extended)
        button->setFixedWidth(kRoundSide);
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border-radius: %2px;"
                                         " padding: 0 %3px; font-weight: 600; }"
                                         "QPushButton:hover { background: %4; }"
                                         "QPushButton:pressed { background: %5; }")
                              .arg(color.name())
                              .arg(extended ? 16 : kRoundSide / 2)
                              .arg(extended ? 20 : 0)
                              .arg(color.darker(110).name(), color.darker(125).name()));
    layout()->addWidget(button);
    layout()->setAlignment(button, Qt::AlignRight);
    m_buttons.append(button);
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
        for (int i = 4; i >= 1; --i) {
            QPainterPath path;
            path.addRoundedRect(r.adjusted(-i, -i + 1, i, i), radius + i, radius + i);
            p.fillPath(path, QColor(0, 0, 0, 14));
        }
    }
}

int FloatingButtonStack::reservedHeight() const
{
    return sizeHint().height() + kMargin;
}

bool FloatingButtonStack::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_host && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest
                              || event->type() == QEvent::ChildAdded))
        place();
    return QWidget::eventFilter(watched, event);
}

void FloatingButtonStack::place()
{
    if (!m_host)
        return;
    adjustSize();
    const QSize size = sizeHint();
    // The layout margin holds the shadow; the buttons themselves sit kMargin
    // from the host's edges.
    move(m_host->width() - size.width() - kMargin + 6, m_host->height() - size.height() - kMargin + 6);
    resize(size);
    raise();
}
