#pragma once

#include "widgets/tree_check_model.h"
#include "widgets/tree_tick_view.h"

namespace ormelune {

// The trees of group entry as a list of lines to tick (TreeCheckModel): a
// box, the tree's cover in a small round (or its first letter), its name and
// its species. A line is drawn only while it is on screen, so thousands of
// trees open at once. The list is as tall as its lines so that it scrolls
// with the page around it. A click anywhere on a line, or Space on the
// current one, ticks it.
class TreeCheckList : public TreeTickView
{
    Q_OBJECT

public:
    static constexpr int kLineHeight = 52;

    explicit TreeCheckList(TreeCheckModel *model, QWidget *parent = nullptr);

private:
    class Delegate;
};

} // namespace ormelune
