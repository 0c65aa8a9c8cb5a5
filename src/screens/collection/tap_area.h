#pragma once

#include <QColor>
#include <QWidget>
#include <functional>

namespace ormelune {

// A plain area of the tree page that answers a left click, for pictures and
// cards; Tab reaches it and Enter or Space open it as a click does.
class TapArea : public QWidget
{
public:
    explicit TapArea(QWidget *parent = nullptr);
    std::function<void()> onTap;
    // A rounded ground drawn under the children (none by default).
    QColor ground;
    qreal radius = 0;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
};

} // namespace ormelune
