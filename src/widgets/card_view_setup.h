#pragma once

#include <QAbstractItemView>
#include <QFrame>
#include <QListView>

namespace ormelune {

// A list of painted cards that grows to its content inside a page's own
// scroll area: nothing selected or edited, no frame, no scroll bar of its
// own, and the pointer followed so a card's buttons can light up.
inline void setUpGrowingCardView(QListView *view)
{
    view->setSelectionMode(QAbstractItemView::NoSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setFrameShape(QFrame::NoFrame);
    view->setMouseTracking(true);
}

} // namespace ormelune
