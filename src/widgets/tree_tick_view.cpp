/*
 * Shows the ticking model as a list with the full height of its rows, leaving scrolling to the
 * page around it. Each model reset or row change runs fit, which recomputes that height as row
 * count times the fixed line height, so the delegate must draw lines of that height.
 */
#include "widgets/tree_tick_view.h"

#include "widgets/card_view_setup.h"
#include "widgets/cropped_pictures.h"
#include "widgets/tree_check_model.h"

namespace ormelune {

TreeTickView::TreeTickView(TreeCheckModel *model, int lineHeight, QWidget *parent)
    : QListView(parent), m_model(model), m_pictures(new CroppedPictures(this)), m_lineHeight(lineHeight)
{
    setModel(model);
    setUniformItemSizes(true);
    setUpGrowingCardView(this);
    viewport()->setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(model, &QAbstractItemModel::modelReset, this, &TreeTickView::fit);
    connect(model, &QAbstractItemModel::rowsInserted, this, &TreeTickView::fit);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &TreeTickView::fit);
    // The model may already hold trees, whose reset happened before these connections existed.
    fit();
    // A cover cut round on a worker thread: draw the lines again.
    connect(m_pictures, &CroppedPictures::ready, viewport(), qOverload<>(&QWidget::update));
}

void TreeTickView::fit()
{
    // The page around scrolls; the list takes the height of its lines.
    setFixedHeight(qMax(0, m_model->rowCount() * m_lineHeight));
    updateGeometry();
}

QSize TreeTickView::sizeHint() const
{
    return {QListView::sizeHint().width(), m_model->rowCount() * m_lineHeight};
}

QSize TreeTickView::minimumSizeHint() const
{
    return {0, m_model->rowCount() * m_lineHeight};
}

QRect TreeTickView::lineRect(const QString &uuid) const
{
    // Scans the shown rows only, so a tree hidden by the search is not found.
    for (int row = 0; row < m_model->rowCount(); ++row)
        if (m_model->index(row).data(TreeCheckModel::UuidRole).toString() == uuid)
            return visualRect(m_model->index(row)).translated(viewport()->pos());
    return {};
}

void TreeTickView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QListView::currentChanged(current, previous);
    // visualRect answers in viewport coordinates; adding the viewport's position converts the
    // rectangle to this view's own, as lineRect does.
    if (current.isValid())
        Q_EMIT currentLineMoved(visualRect(current).translated(viewport()->pos()));
}

} // namespace ormelune
