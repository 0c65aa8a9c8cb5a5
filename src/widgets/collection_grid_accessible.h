#pragma once

class QWidget;

namespace ormelune {

// A screen reader's view of a CollectionGridView: a list whose items are
// its cards, each named by its title (its grey line as description), with
// its place on screen, whether it is the current one, and a press that opens
// it. Installed once by the first grid made.
namespace CollectionGridAccessible {

void install();
// Tells a screen reader that the keyboard is on card `index` of `grid`.
void announceCurrent(QWidget *grid, int index);

} // namespace CollectionGridAccessible

} // namespace ormelune
