/*
 * Fixes the height from the width at each resize, then lays the child over the whole box, and
 * turns a left press and release inside it into a deferred call.
 */
#include "widgets/ratio_box.h"

#include <QMouseEvent>
#include <QTimer>

namespace ormelune {

RatioBox::RatioBox(QWidget *child, double widthOverHeight, QWidget *parent)
    : QWidget(parent), m_child(child), m_ratio(widthOverHeight > 0 ? widthOverHeight : 1.0)
{
    child->setParent(this);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

int RatioBox::heightForWidth(int width) const
{
    // At a ratio of 1.5 a width of 400 gives 267, before the cap.
    return qMax(1, qMin(qRound(width / m_ratio), m_heightCap));
}

QSize RatioBox::sizeHint() const
{
    return {400, heightForWidth(400)};
}

void RatioBox::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int h = heightForWidth(width());
    // Fixing the height resizes the box again; the comparison stops the recursion, as the same
    // width gives the same height.
    if (height() != h)
        setFixedHeight(h);
    m_child->setGeometry(rect());
}

void RatioBox::mousePressEvent(QMouseEvent *event)
{
    if (onTap)
        event->accept();
    else
        QWidget::mousePressEvent(event);
}

void RatioBox::mouseReleaseEvent(QMouseEvent *event)
{
    if (!onTap || event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    event->accept();
    QTimer::singleShot(0, this, [this] {
        // Tested again because the handler may have been cleared since the release.
        if (onTap)
            onTap();
    });
}

} // namespace ormelune
