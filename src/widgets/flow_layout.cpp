/*
 * Lays items out from left to right and starts a new row when the next one does not fit, each row
 * aligned left or right as a whole. doLayout does the work for both questions a parent asks:
 * heightForWidth runs it without moving anything, setGeometry runs it to place the items, so the
 * height announced and the placement follow the same rules. The items are held in m_items and
 * belong to the layout until takeAt gives one away.
 */
#include "widgets/flow_layout.h"

#include <QWidget>

namespace ormelune {

namespace {

// An item's size on a line `width` wide: never wider than the line; an item
// that breaks its words (a long chip) takes the height it needs there.
QSize fitted(const QLayoutItem *item, int width)
{
    const QSize hint = item->sizeHint();
    if (hint.width() <= width)
        return hint;
    if (width > 0 && item->hasHeightForWidth())
        return {width, qMax(hint.height(), item->heightForWidth(width))};
    return hint.boundedTo(QSize(width, QWIDGETSIZE_MAX));
}

} // namespace

FlowLayout::FlowLayout(QWidget *parent, int hSpacing, int vSpacing)
    : QLayout(parent), m_hSpacing(hSpacing), m_vSpacing(vSpacing)
{
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout()
{
    // takeAt returns null once the list is empty, which ends the loop. Deleting a widget's layout
    // item leaves the widget itself to its parent.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
}

QLayoutItem *FlowLayout::itemAt(int index) const
{
    // Qt walks a layout by raising the index until it gets null, so an index out of range must be
    // answered, not asserted.
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QLayoutItem *FlowLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    // From here the caller owns the item and has to delete it.
    QLayoutItem *item = m_items.takeAt(index);
    invalidate();
    return item;
}

int FlowLayout::heightForWidth(int width) const
{
    // The height of the rectangle plays no part in the result, so zero will do.
    return doLayout(QRect(0, 0, width, 0), false);
}

QSize FlowLayout::minimumSize() const
{
    // The largest single item is enough, because at that width the others can go onto rows of
    // their own.
    QSize size;
    for (const QLayoutItem *item : m_items)
        size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize FlowLayout::sizeHint() const
{
    // One row of everything: the width a parent should offer when it can.
    int width = 0;
    int height = 0;
    int shown = 0;
    for (const QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        // Spacing is counted only between shown items: widths of 80 and 60 with a spacing of 8
        // give 148.
        width += item->sizeHint().width() + (shown++ > 0 ? m_hSpacing : 0);
        height = qMax(height, item->sizeHint().height());
    }
    const QMargins m = contentsMargins();
    return QSize(width + m.left() + m.right(), height + m.top() + m.bottom()).expandedTo(minimumSize());
}

void FlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    doLayout(rect, true);
}

int FlowLayout::doLayout(const QRect &rect, bool apply) const
{
    const QMargins m = contentsMargins();
    const QRect area = rect.adjusted(m.left(), m.top(), -m.right(), -m.bottom());
    const bool toRight = alignment() & Qt::AlignRight;

    // Split into rows first, so that a row can be aligned as a whole.
    struct Row
    {
        QList<QLayoutItem *> items;
        int width = 0;
        int height = 0;
    };
    // Starts with one empty row so that last() is valid for the first item; with nothing to show
    // it stays empty and is skipped below.
    QList<Row> rows(1);
    for (QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        const QSize hint = fitted(item, area.width());
        Row &row = rows.last();
        const int needed = row.items.isEmpty() ? hint.width() : row.width + m_hSpacing + hint.width();
        // The first item of a row is accepted without this test; otherwise one too wide would
        // leave an empty row behind.
        if (!row.items.isEmpty() && needed > area.width()) {
            rows.append(Row{{item}, hint.width(), hint.height()});
            continue;
        }
        row.items.append(item);
        row.width = needed;
        row.height = qMax(row.height, hint.height());
    }

    int y = area.top();
    bool firstRow = true;
    for (const Row &row : rows) {
        if (row.items.isEmpty())
            continue;
        if (!firstRow)
            y += m_vSpacing;
        firstRow = false;
        // QRect::right() is the last pixel inside the rectangle, hence the + 1 to get the true
        // edge.
        int x = toRight ? area.right() + 1 - row.width : area.left();
        for (QLayoutItem *item : row.items) {
            // The same call as when the rows were split, so the sizes placed are those that were
            // counted. An item 24 high in a row of 40 is set 8 pixels down, in the middle.
            const QSize hint = fitted(item, area.width());
            if (apply)
                item->setGeometry(QRect(QPoint(x, y + (row.height - hint.height()) / 2), hint));
            x += hint.width() + m_hSpacing;
        }
        y += row.height;
    }
    // The total height with both margins: two rows of 30 with a spacing of 6 and no margins give
    // 66, and an empty layout gives its margins alone.
    return y - rect.top() + m.bottom();
}

} // namespace ormelune
