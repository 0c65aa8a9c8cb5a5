#pragma once

#include "widgets/tree_tick_view.h"

namespace ormelune {

// The trees a programme is applied to, as lines to tick: a box, the tree's
// name with its species under it, and its cover in a round at the end (or
// its first letter). One view over a TreeCheckModel: a line is drawn only
// while it is on screen, so thousands of trees open at once. The list is as
// tall as its lines, so that it scrolls with the page around it. A click on
// a line, or Space on the current one, ticks it or unticks it; the arrows
// move from line to line.
class ApplyTreeList : public TreeTickView
{
    Q_OBJECT

public:
    static constexpr int kLineHeight = 50;

    explicit ApplyTreeList(TreeCheckModel *model, QWidget *parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    class Delegate;
};

} // namespace ormelune
