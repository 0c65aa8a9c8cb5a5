#pragma once

#include <QWidget>

#include <functional>

// Keeps its one child at a width-to-height proportion: the layout gives the
// width and the height follows. The child fills the box. When `onTap` is set,
// a left click on the box calls it (after the click's events are done, so
// the handler may replace the box).
class RatioBox : public QWidget
{
    Q_OBJECT

public:
    RatioBox(QWidget *child, double widthOverHeight, QWidget *parent = nullptr);

    QWidget *child() const { return m_child; }
    std::function<void()> onTap;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QWidget *m_child;
    double m_ratio;
};
