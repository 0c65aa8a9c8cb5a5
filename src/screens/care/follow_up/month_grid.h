#pragma once

#include "screens/care/follow_up/suivi_look.h"

#include <QWidget>
#include <functional>
#include <utility>

namespace ormelune {

// The twelve month columns of a care table, drawn rather than built from
// cell widgets: thirty years of a busy tree would otherwise be tens of
// thousands of widgets. A tap on an enabled cell reports its row and month;
// from the keyboard, the arrows move between enabled cells (the focus ring
// marks the current one) and Enter or Space tap it.
class MonthGrid : public QWidget
{
public:
    using Tap = std::function<void(const SuiviLook::GridRow &row, int month)>;

    MonthGrid(QList<SuiviLook::GridRow> rows, int highlightedMonth, Tap onTap, QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    std::pair<const SuiviLook::GridRow *, int> hit(const QPoint &pos) const;
    QRect cellRect(int row, int month) const;
    bool enabled(int row, int month) const;
    // Makes the cell current and scrolls it into view.
    void setCurrent(int row, int month);
    static void paintCell(QPainter &p, const SuiviLook::GridRow &r, const QRect &cell, int count);

    QList<SuiviLook::GridRow> m_rows;
    int m_highlighted;
    Tap m_onTap;
    int m_currentRow = -1; // the keyboard's cell (-1: none yet)
    int m_currentMonth = 0;
};

} // namespace ormelune
