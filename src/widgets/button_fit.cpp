/*
 * Raises a button's minimum width by the extra room its label takes in a heavier font.
 */
#include "widgets/button_fit.h"

#include <QAbstractButton>
#include <QFontMetrics>

namespace ormelune {

namespace ButtonFit {

void reserveCheckedWeight(QAbstractButton *button, QFont::Weight weight)
{
    // Style sheet fonts apply on polish; measured earlier, font() could still be the default.
    button->ensurePolished();
    const QFont normal = button->font();
    QFont heavy = normal;
    heavy.setWeight(weight);
    const int extra =
        QFontMetrics(heavy).horizontalAdvance(button->text()) - QFontMetrics(normal).horizontalAdvance(button->text());
    if (extra > 0)
        button->setMinimumWidth(button->sizeHint().width() + extra);
}

} // namespace ButtonFit

} // namespace ormelune
