/*
 * Builds a foldable block: a clickable head above a body whose content may be made late. A left
 * click on the head flips the state through setOpen, which runs the filler if one is waiting,
 * shows or hides the body and turns the chevron. The body's own hidden flag is the only record of
 * open or closed.
 */
#include "screens/care/reminders/expander.h"

#include "widgets/clickable_card.h"
#include "widgets/line_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace ormelune {

namespace {

const QColor kInk(0x4D, 0x60, 0x4B);
const QColor kGreen(0x4C, 0xAF, 0x50);

// The clickable head of an expanding block.
class BlockHeader : public QFrame
{
public:
    using QFrame::QFrame;
    std::function<void()> onClick;

protected:
    // The header still receives the release when the pointer was dragged off it with the button
    // down, so the position is checked: sliding away cancels the click.
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onClick)
            onClick();
        else
            QFrame::mouseReleaseEvent(event);
    }
};

} // namespace

Expander::Expander(const QString &name, bool open, QWidget *parent) : QFrame(parent)
{
    setObjectName(name);
    setProperty("expander", true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *header = new BlockHeader(this);
    m_header = header;
    m_header->setObjectName(name + QStringLiteral("Header"));
    m_header->setCursor(Qt::PointingHandCursor);
    auto *headRow = new QHBoxLayout(m_header);
    headRow->setContentsMargins(14, 10, 10, 10);
    headRow->setSpacing(8);
    m_head = new QVBoxLayout;
    m_head->setSpacing(2);
    headRow->addLayout(m_head, 1);
    m_chevron = new QLabel(m_header);
    m_chevron->setFixedSize(20, 20);
    headRow->addWidget(m_chevron, 0, Qt::AlignVCenter);
    header->onClick = [this] { setOpen(!isOpen()); };
    ClickableCard::install(header);

    m_body = new QWidget(this);
    m_body->setObjectName(name + QStringLiteral("Body"));
    m_content = new QVBoxLayout(m_body);
    m_content->setContentsMargins(14, 0, 10, 10);
    m_content->setSpacing(6);

    layout->addWidget(m_header);
    layout->addWidget(m_body);
    // Comes last because setOpen touches the body, the header and the chevron.
    setOpen(open);
}

void Expander::setFiller(std::function<void(QVBoxLayout *)> fill)
{
    m_filler = std::move(fill);
    // A block built open has already had its setOpen call, before any filler existed, so it is
    // filled here.
    if (isOpen())
        fillOnce();
}

void Expander::setOpen(bool open)
{
    if (open)
        fillOnce();
    m_body->setHidden(!open);
    m_header->setAccessibleDescription(open ? QStringLiteral("Ouvert") : QStringLiteral("Fermé"));
    m_chevron->setPixmap(
        LineIcons::chevron(false, kInk).pixmap(16, 16).transformed(QTransform().rotate(open ? 90 : 0)));
}

void Expander::setHighlighted(bool on)
{
    m_highlighted = on;
    setProperty("highlighted", on);
    update();
}

void Expander::paintEvent(QPaintEvent *event)
{
    if (m_highlighted) {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor tint(0x8B, 0xC3, 0x4A);
        tint.setAlphaF(0.16);
        p.setBrush(tint);
        p.setPen(QPen(kGreen, 1.4));
        // Half of the 1.4 pen width is 0.7: inset by that much, the border stays inside the
        // widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.7, 0.7, -0.7, -0.7), 12, 12);
    }
    QFrame::paintEvent(event);
}

void Expander::fillOnce()
{
    if (!m_filler)
        return;
    // The filler is taken out before it runs, so a later opening, or a setOpen made from inside
    // it, finds nothing to run and the content is not added twice.
    const auto fill = std::move(m_filler);
    m_filler = nullptr;
    fill(m_content);
}

} // namespace ormelune
