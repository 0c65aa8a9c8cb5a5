#pragma once

#include "screens/collection/tap_area.h"

class ImageBox;

// A picture area of the tree page kept at a width-to-height proportion.
class RatioBox : public TapArea
{
public:
    RatioBox(double ratio, QWidget *parent);
    ImageBox *image = nullptr;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    double m_ratio;
};
