#pragma once

#include <QList>
#include <QString>
#include <QWidget>
#include <optional>

class QGridLayout;

namespace ormelune {

// The pack's and the local values side by side under "Pack" and "Local";
// in a narrow tile, where a uuid would not fit half the width, each value
// takes a line of its own below its label.
class CompareGrid : public QWidget
{
public:
    struct Line
    {
        QString label;
        std::optional<QString> packValue, localValue;
    };

    CompareGrid(QList<Line> lines, QWidget *parent);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // Side by side needs room for the longest word of any value (a uuid
    // cannot wrap) in each half.
    int sideBySideWidth() const;
    void relayout(bool stacked);

    QList<Line> m_lines;
    QGridLayout *m_grid = nullptr;
    int m_sideBySideWidth = 0;
    std::optional<bool> m_stacked;
};

} // namespace ormelune
