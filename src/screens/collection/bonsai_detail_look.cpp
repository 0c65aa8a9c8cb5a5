/*
 * Makes the small widgets shared by the parts of the tree page, and turns a missing text into an
 * empty one. The factories return a widget that belongs to the given parent; placing it and
 * connecting its signals is left to the caller. Some widgets carry a style sheet of their own,
 * while iconButton() only sets a property that the page's sheet selects on.
 */
#include "screens/collection/bonsai_detail_look.h"

#include "widgets/line_icons.h"
#include "widgets/tool_buttons.h"

#include <QFrame>
#include <QToolButton>

namespace ormelune {

namespace BonsaiDetailLook {

QString text(const std::optional<QString> &value)
{
    return value.value_or(QString());
}

QToolButton *smallTextButton(const QString &label, const QIcon &icon, const QColor &color, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setText(label);
    button->setIcon(icon);
    button->setIconSize(QSize(16, 16));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setCursor(Qt::PointingHandCursor);
    // QColor::name() gives #rrggbb, so any transparency in `color` is lost.
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; color: %1;"
                                         " font-weight: 600; padding: 4px 6px; border-radius: 8px; }"
                                         "QToolButton:hover { background: rgba(0, 0, 0, 20); }")
                              .arg(color.name()));
    return button;
}

QToolButton *iconButton(const QIcon &icon, const QString &tip, QWidget *parent, int side)
{
    QToolButton *button = ToolButtons::iconButton({}, icon, tip, parent, 20);
    button->setAutoRaise(false);
    // The page's sheet rounds by half the side: 18 pixels in general, for the default 36, and 20
    // for a side of 40. Another side needs its own rule there to look round.
    button->setFixedSize(side, side);
    // Styled by the page's one style sheet: a thousand cards must not parse
    // one sheet per button.
    button->setProperty("roundIcon", side);
    return button;
}

QFrame *divider(QWidget *parent, Qt::Orientation orientation)
{
    auto *line = new QFrame(parent);
    line->setObjectName(QStringLiteral("divider"));
    line->setFixedHeight(orientation == Qt::Horizontal ? 1 : QWIDGETSIZE_MAX);
    line->setStyleSheet(QStringLiteral("background: rgba(0, 0, 0, 30);"));
    return line;
}

QToolButton *cameraBadge(QWidget *parent)
{
    auto *badge = new QToolButton(parent);
    badge->setIcon(LineIcons::camera(Qt::white));
    badge->setIconSize(QSize(18, 18));
    // The 17 pixel radius below is half of this side, which makes the badge a disc; change both
    // together.
    badge->setFixedSize(34, 34);
    badge->setCursor(Qt::PointingHandCursor);
    badge->setStyleSheet(
        QStringLiteral("QToolButton { background: rgba(0, 0, 0, 120); border: none; border-radius: 17px; }"
                       "QToolButton:hover { background: rgba(0, 0, 0, 170); }"));
    return badge;
}

} // namespace BonsaiDetailLook

} // namespace ormelune
