#pragma once

#include <QList>
#include <optional>
#include <utility>

class QWidget;

namespace ormelune {

// The keyboard's walk through a list of cards whose stops (the card itself,
// its buttons) Tab visits one by one, shared by every such list.
namespace CardStops {

// Where Tab (`next`) or Shift+Tab goes from `stop` of `row`'s card: the
// next (previous) stop of the same card, else the first (last) stop of the
// next (previous) card; nothing past either end of the list's `rowCount`
// cards. `stopsOf(row)` lists a card's stops in their order.
template <typename Stop, typename StopsOf>
std::optional<std::pair<int, Stop>> tabStep(int row, const Stop &stop, bool next, int rowCount, StopsOf stopsOf)
{
    const QList<Stop> stops = stopsOf(row);
    const qsizetype at = stops.indexOf(stop);
    if (next && at + 1 < stops.size())
        return std::make_pair(row, stops.at(at + 1));
    if (!next && at > 0)
        return std::make_pair(row, stops.at(at - 1));
    const int other = row + (next ? 1 : -1);
    if (other < 0 || other >= rowCount)
        return std::nullopt;
    const QList<Stop> others = stopsOf(other);
    if (others.isEmpty())
        return std::nullopt;
    return std::make_pair(other, next ? others.first() : others.last());
}

// Tab past a list's first or last stop: the keyboard goes to the next (or
// previous) control of the page that holds `list`, as the page's own Tab
// would (of its window when no page holds it).
bool leave(QWidget *list, bool next);

} // namespace CardStops

} // namespace ormelune
