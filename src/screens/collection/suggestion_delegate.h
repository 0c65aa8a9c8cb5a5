#pragma once

#include <QStyledItemDelegate>

namespace ormelune {

// One species suggestion of the tree form: the species' name, and under it
// its scientific name (the item's `kScientificRole` data) in small italics
// when it has one.
class SuggestionDelegate : public QStyledItemDelegate
{
public:
    static constexpr int kRowHeight = 44;
    static constexpr int kScientificRole = Qt::UserRole + 1;

    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

} // namespace ormelune
