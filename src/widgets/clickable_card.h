#pragma once

#include <QObject>

class QWidget;

namespace ormelune {

// Makes a card, tile or row that opens on a click reachable from the
// keyboard: Tab stops on it (the focus ring marks it) and Enter, Return or
// Space do what a left click does, so the same signal opens the same page
// whatever way the grower chose.
//
// - A plain widget gets a left press and release in its middle: its own
//   mouse handling runs, nothing is written twice for the keys.
// - A button is clicked (Space already is; Enter is not outside a dialog).
// - An item view (a grid or list of cards) clicks its current item, brought
//   into view first; the view marks that item itself, so the ring is not
//   drawn around the whole view.
//
// Usage:
//   ClickableCard::install(card);   // once, where the card is made
class ClickableCard : public QObject
{
    Q_OBJECT

public:
    static void install(QWidget *card);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit ClickableCard(QWidget *card);
    void activate(QWidget *card);
};

} // namespace ormelune
