#pragma once

#include <QWidget>
#include <memory>

namespace ormelune {

class OverlayDialog;

// The grip of the hidden-types sheet: dragged, it sets the sheet's height
// between 40 % and 90 % of the window; let go well below 40 %, it closes it.
// `fraction` is the sheet's height as a share of the window, shared with the
// sheet's sizer.
class SheetGrip : public QWidget
{
public:
    static constexpr double kMin = 0.4;
    static constexpr double kMax = 0.9;

    SheetGrip(OverlayDialog *sheet, std::shared_ptr<double> fraction, QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    OverlayDialog *m_sheet;
    std::shared_ptr<double> m_fraction;
    double m_startY = -1;
    double m_startFraction = 0.6;
    int m_below = 0;
};

} // namespace ormelune
