/*
 * Builds two small widgets for the sheets, a title row and a one-pixel rule; colours and font
 * sizes come from AppTheme, and each widget belongs to the `parent` passed in.
 */
#include "screens/library/articles_look.h"
#include "widgets/app_theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace ormelune {

namespace ArticlesLook {

QWidget *sheetHeader(const QIcon &icon, const QString &title, QWidget *trailing, QWidget *parent)
{
    auto *header = new QWidget(parent);
    header->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(16, 12, 8, 8);
    auto *iconLabel = new QLabel(header);
    iconLabel->setPixmap(icon.pixmap(18, 18));
    row->addWidget(iconLabel);
    auto *text = new QLabel(title, header);
    text->setStyleSheet(AppTheme::css(QStringLiteral("font-size: @fontBodyLarge; font-weight: bold;")));
    row->addWidget(text);
    // The stretch takes all spare width, so `trailing` ends up at the right edge; adding it to the
    // row also makes it a child of the header.
    row->addStretch(1);
    row->addWidget(trailing);
    return header;
}

QFrame *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setStyleSheet(AppTheme::css(QStringLiteral("background: @divider;")));
    return line;
}

} // namespace ArticlesLook

} // namespace ormelune
