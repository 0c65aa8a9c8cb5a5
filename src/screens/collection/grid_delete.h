#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace ormelune {

// What a collection grid says when one of its cards is deleted: the question,
// the card's name, and the console line and message shown when the deletion
// fails (each grid keeps its own wording).
struct GridDeleteTexts
{
    QString title;
    QString name;
    QString failureLog;
    QString failureMessage;
};

// Asks before deleting a card of a collection grid, then runs `remove`.
// True once it ran through; false when the grower said no or it failed (the
// reason logged, the message shown), so the grid keeps what it lists: a
// deletion that did not happen must not pass for one.
bool confirmGridDelete(QWidget *screen, const GridDeleteTexts &texts, const std::function<void()> &remove);

} // namespace ormelune
