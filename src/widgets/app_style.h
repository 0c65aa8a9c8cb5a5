#pragma once

#include <QProxyStyle>

namespace ormelune {

// The platform style, but the box of a check box or radio button looks the
// same with the focus as without: the focus ring around the control is the
// one mark of the keyboard, and a box outlined anew beside it read as a
// second one.
//
// Usage: AppTheme::apply(app) installs it.
class AppStyle : public QProxyStyle
{
    Q_OBJECT

public:
    AppStyle();

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;
};

} // namespace ormelune
