/*
 * Lays buttons out in as many rows as the present width needs, and again when that width changes.
 * Adding a button and resizing both lead to relayout, which works out how many buttons go in each
 * row and rebuilds the row layouts only if the result differs from the one in place. The buttons
 * outlive each rebuild, as children of this widget.
 */
#include "screens/settings/button_rows.h"
#include "widgets/ui_helpers.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <algorithm>

namespace ormelune {

ButtonRows::ButtonRows(QWidget *parent) : QWidget(parent)
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(8);
    // The rows follow the width; they must never hold the card wider.
    m_layout->setSizeConstraint(QLayout::SetNoConstraint);
}

QSize ButtonRows::minimumSizeHint() const
{
    // Width 0 leaves the choice of width to the parent; only the height of the present rows is
    // asked for.
    return {0, m_layout->minimumSize().height()};
}
QSize ButtonRows::sizeHint() const
{
    return {0, m_layout->sizeHint().height()};
}

void ButtonRows::addButton(QPushButton *button)
{
    button->setParent(this);
    m_buttons.append(button);
    // No signature is ever -1, so relayout cannot take its early return after a button was added.
    m_columns = -1;
    relayout(width() > 0 ? width() : 800);
}

void ButtonRows::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout(event->size().width());
}

int ButtonRows::buttonWidth(QPushButton *b) const
{
    // The floor of 160 matches the minimum width set on the buttons in wide rows, so the sum
    // agrees with what is laid out.
    return std::max(160, b->sizeHint().width());
}

void ButtonRows::relayout(int width)
{
    // Rows as the width allows: one button per row when narrow.
    QList<int> rowSizes;
    if (width < 500) {
        rowSizes = QList<int>(m_buttons.size(), 1);
    } else {
        int used = 0, count = 0;
        for (QPushButton *b : m_buttons) {
            const int w = buttonWidth(b);
            // At width 500, three buttons of 160 take 160, 328, then 496; a fourth would need 664
            // and starts a new row. The test on count keeps a button wider than the whole row from
            // leaving an empty row before it.
            if (count > 0 && used + kGap + w > width) {
                rowSizes.append(count);
                used = 0;
                count = 0;
            }
            used += (count > 0 ? kGap : 0) + w;
            ++count;
        }
        if (count > 0)
            rowSizes.append(count);
    }
    // The 1000 tells stacked from wide when the row sizes are equal: two rows of one button give
    // 1002 when narrow and 2 when wide, and the size policies differ.
    const int signature = (width < 500 ? 1000 : 0) + int(rowSizes.size());
    if (signature == m_columns && m_rowSizes == rowSizes)
        return;
    m_columns = signature;
    m_rowSizes = rowSizes;
    // The buttons stay: they are laid out again below.
    UiHelpers::clearLayout(m_layout, UiHelpers::LayoutWidgets::Keep);
    // Runs on across the rows; the row sizes add up to the number of buttons, so at() stays in
    // range.
    int index = 0;
    for (int n : rowSizes) {
        auto *row = new QHBoxLayout;
        row->setSpacing(kGap);
        const bool stacked = width < 500;
        if (!stacked)
            row->addStretch(1);
        for (int i = 0; i < n; ++i) {
            QPushButton *b = m_buttons.at(index++);
            b->setMinimumWidth(stacked ? 0 : 160);
            b->setSizePolicy(stacked ? QSizePolicy::Expanding : QSizePolicy::Preferred, QSizePolicy::Fixed);
            row->addWidget(b);
        }
        if (!stacked)
            row->addStretch(1);
        m_layout->addLayout(row);
    }
}

} // namespace ormelune
