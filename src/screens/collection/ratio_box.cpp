/*
 * Derives its height from whatever width the layout gives, and stretches the picture over the
 * whole area.
 */
#include "screens/collection/ratio_box.h"

#include "screens/collection/bonsai_detail_look.h"
#include "widgets/image_box.h"

RatioBox::RatioBox(double ratio, QWidget *parent) : TapArea(parent), m_ratio(ratio)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    image = new ImageBox(this);
    image->setObjectName(QStringLiteral("cardImage"));
    image->setGround(BonsaiDetailLook::kPanelGrey);
    image->setCornerRadius(8);
    image->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void RatioBox::resizeEvent(QResizeEvent *event)
{
    TapArea::resizeEvent(event);
    // At a ratio of 1.5, a width of 300 gives 200. The test below ends the nested resize that
    // setFixedHeight() may set off.
    const int h = qMax(1, int(width() / m_ratio));
    if (height() != h)
        setFixedHeight(h);
    image->setGeometry(rect());
}
