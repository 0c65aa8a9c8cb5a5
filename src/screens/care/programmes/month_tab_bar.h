#pragma once

#include <QColor>
#include <QList>
#include <QTabBar>

namespace ormelune {

// The twelve month tabs of a programme; a month holding a step carries a dot.
class MonthTabBar : public QTabBar
{
public:
    explicit MonthTabBar(QWidget *parent);
    void setMarks(const QColor &color, const QList<bool> &marked);
    bool isMarked(int month) const { return month >= 1 && month <= m_marked.size() && m_marked.at(month - 1); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color;
    QList<bool> m_marked;
};

} // namespace ormelune
