#include "screens/catalogue/group_entry_widgets.h"

#include "widgets/app_theme.h"
#include "widgets/image_box.h"
#include "widgets/clickable_card.h"

#include <QLabel>
#include <QMouseEvent>

namespace ormelune {

namespace GroupEntryWidgets {


QString colourStyle(const QColor &c) { return QStringLiteral("color: %1;").arg(c.name()); }

QLabel *plain(const QString &text, QWidget *parent, const QString &style)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    if (!style.isEmpty())
        label->setStyleSheet(style);
    return label;
}

QWidget *avatar(const std::optional<QString> &coverPath, const QString &letter, QWidget *parent)
{
    if (coverPath && !coverPath->isEmpty()) {
        auto *box = new ImageBox(parent);
        box->setObjectName(QStringLiteral("avatarPicture"));
        box->setFixedSize(32, 32);
        box->setCornerRadius(16);
        box->setGround(kLightGrey);
        box->setPath(*coverPath);
        return box;
    }
    auto *label = plain(letter, parent,
                        AppTheme::css(QStringLiteral("background: @indigoPale; color: @indigoDark; border-radius: @cardRadius; font-weight: bold;")));
    label->setObjectName(QStringLiteral("avatarLetter"));
    label->setFixedSize(32, 32);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

ClickRow::ClickRow(QWidget *parent) : QWidget(parent)
{
    setCursor(Qt::PointingHandCursor);
    ClickableCard::install(this);
    setAttribute(Qt::WA_StyledBackground, true);
}

void ClickRow::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onClick)
        m_onClick();
}

} // namespace GroupEntryWidgets

} // namespace ormelune
