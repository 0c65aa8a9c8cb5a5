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

// Asks before deleting a card of a collection grid and returns at once; on
// "yes", while `screen` is still there, runs `remove`, then `done` once it ran
// through. When it fails (the reason logged, the message shown) `done` does
// not run, so the grid keeps what it lists: a deletion that did not happen
// must not pass for one.
void confirmGridDelete(QWidget *screen, const GridDeleteTexts &texts, std::function<void()> remove,
                       std::function<void()> done);

} // namespace ormelune
