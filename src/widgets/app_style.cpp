/*
 * Draws the marks of check boxes and radio buttons from an option without its focus flag, and
 * passes other primitives to the underlying style unchanged.
 */
#include "widgets/app_style.h"

#include <QStyleOption>

namespace ormelune {

AppStyle::AppStyle()
{
    setObjectName(QStringLiteral("ormeluneStyle"));
}

void AppStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                             const QWidget *widget) const
{
    if ((element == PE_IndicatorCheckBox || element == PE_IndicatorRadioButton) && (option->state & State_HasFocus)) {
        if (const auto *button = qstyleoption_cast<const QStyleOptionButton *>(option)) {
            // The option is const and belongs to the caller, so the flag is cleared on a copy.
            QStyleOptionButton plain(*button);
            plain.state &= ~State_HasFocus;
            QProxyStyle::drawPrimitive(element, &plain, painter, widget);
            return;
        }
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

} // namespace ormelune
