#pragma once

#include "screens/care/suivi_look.h"

#include <QWidget>
#include <functional>
#include <utility>

// The twelve month columns of a care table, drawn rather than built from
// cell widgets: thirty years of a busy tree would otherwise be tens of
// thousands of widgets. A tap on an enabled cell reports its row and month.
class MonthGrid : public QWidget
{
public:
    using Tap = std::function<void(const SuiviLook::GridRow &row, int month)>;

    MonthGrid(QList<SuiviLook::GridRow> rows, int highlightedMonth, Tap onTap, QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::pair<const SuiviLook::GridRow *, int> hit(const QPoint &pos) const;
    static void paintCell(QPainter &p, const SuiviLook::GridRow &r, const QRect &cell, int count);

    QList<SuiviLook::GridRow> m_rows;
    int m_highlighted;
    Tap m_onTap;
};
