/*
 * Paints one row of fixed height, with the name alone or with the scientific name below it, each
 * elided to the row's width less its margins.
 */
#include "screens/collection/suggestion_delegate.h"
#include "widgets/app_theme.h"
#include "widgets/shown_text.h"

#include <QPainter>

namespace ormelune {

QSize SuggestionDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    // Only the height is asked for; painting takes its width from `option.rect`.
    return {0, kRowHeight};
}

void SuggestionDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The view's painter serves other rows too, so the pen and font set here must not stay on it.
    p->save();
    const QRect r = option.rect;
    if (option.state & (QStyle::State_Selected | QStyle::State_MouseOver))
        p->fillRect(r, AppTheme::tintLight);
    const QString name = index.data(Qt::DisplayRole).toString();
    const QString scientific = index.data(kScientificRole).toString();
    QFont font = option.font;
    p->setPen(Qt::black);
    p->setFont(font);
    const QRect text = r.adjusted(12, 4, -12, -4);
    if (scientific.isEmpty()) {
        p->drawText(text, Qt::AlignVCenter | Qt::AlignLeft, ShownText::elided(QFontMetrics(font), name, text.width()));
    } else {
        // A 44 px row leaves 36 for the text, so 18 a line; the lower line takes the remainder of
        // an odd height.
        const int half = text.height() / 2;
        p->drawText(QRect(text.left(), text.top(), text.width(), half), Qt::AlignBottom | Qt::AlignLeft,
                    ShownText::elided(QFontMetrics(font), name, text.width()));
        QFont small = font;
        small.setItalic(true);
        small.setPointSizeF(font.pointSizeF() * 0.85);
        p->setFont(small);
        p->setPen(AppTheme::textSecondary);
        p->drawText(QRect(text.left(), text.top() + half, text.width(), text.height() - half),
                    Qt::AlignTop | Qt::AlignLeft, ShownText::elided(QFontMetrics(small), scientific, text.width()));
    }
    p->restore();
}

} // namespace ormelune
