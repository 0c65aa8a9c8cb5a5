#pragma once

#include <QList>
#include <QWidget>

namespace ormelune {

// How the children of a row or column share its length: coloured segments
// with their percentages and a handle between neighbours. Dragging a handle
// reports whole-number flexes that add up to a fixed total (at least 1000),
// so fine proportions survive as integers. From the keyboard each handle is
// a Tab stop of its own: the arrows along the bar move it by 1 %, PageUp and
// PageDown by 10 %.
class FlexProportionBar : public QWidget
{
    Q_OBJECT

public:
    explicit FlexProportionBar(Qt::Orientation axis, QWidget *parent = nullptr);

    // Flexes of 0 or less count as 1; always resynchronises the weights.
    void setFlexes(const QList<int> &flexes);
    QList<double> weights() const { return m_w; }
    int targetSum() const { return m_targetSum; }
    // Moves handle k by d pixels along a bar `length` pixels long; returns
    // whether the weights changed (and `changed` was sent).
    bool dragDivider(int k, double d, double length);
    // Moves handle k by `percent` of the whole; as dragDivider.
    bool stepDivider(int k, double percent);
    // Whole numbers adding up to `targetSum` by largest remainder.
    static QList<int> toIntFlexes(const QList<double> &weights, int targetSum);

    QSize sizeHint() const override;

Q_SIGNALS:
    void changed(const QList<int> &flexes);
    void dragFinished(const QList<int> &flexes);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    double length() const;
    double handlePos(int k) const;
    bool moveDivider(int k, double delta);
    void placeHandles();

    Qt::Orientation m_axis;
    QList<double> m_w;
    int m_targetSum = 1000;
    QList<QWidget *> m_handles;
    int m_dragHandle = -1;
    double m_lastPos = 0;
};

} // namespace ormelune
