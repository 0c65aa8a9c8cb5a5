#pragma once

#include <QWidget>

#include <functional>

namespace ormelune {

// Keeps its one child at a width-to-height proportion: the layout gives the
// width and the height follows (fixed at each resize rather than through
// height-for-width, so that a list of a thousand cards is not measured again
// at every change). The child fills the box. When `onTap` is set,
// a left click on the box calls it (after the click's events are done, so
// the handler may replace the box).
class RatioBox : public QWidget
{
    Q_OBJECT

public:
    RatioBox(QWidget *child, double widthOverHeight, QWidget *parent = nullptr);

    QWidget *child() const { return m_child; }
    std::function<void()> onTap;
    // The box is never taller than `px`, whatever its width.
    void setHeightCap(int px) { m_heightCap = qMax(1, px); }

    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QWidget *m_child;
    double m_ratio;
    int m_heightCap = QWIDGETSIZE_MAX;
};

} // namespace ormelune
