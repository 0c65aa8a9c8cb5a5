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
    // The selected tab's underline, which the focus ring leaves whole.
    static constexpr int kTabUnderline = 3;
    // The band the focus ring takes inside a control's edge; check boxes and
    // radio buttons keep it free of their box and words.
    static constexpr int kFocusRingRoom = 6;

    AppStyle();

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;
};

} // namespace ormelune
