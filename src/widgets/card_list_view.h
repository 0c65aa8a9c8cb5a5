#pragma once

#include <QListView>
#include <QString>

namespace ormelune {

// What the pointer does on a list of painted cards whose parts (the card
// itself, its buttons) are stops: the stop under it is lit and shows a
// pointing hand, a press puts the keyboard on it, a release on the same stop
// presses it (the second press of a double click presses nothing again), and
// a pause over it shows its tool tip. A list says where its stops stand,
// what a press and a click do and what the tips say.
class CardListView : public QListView
{
    Q_OBJECT

public:
    // The stop under the pointer on the card on `row`, or the list's no-stop
    // value when the pointer is on none of that card's.
    int hoveredStop(int row) const;

protected:
    // `noStop` is the value that means "on no stop" in this list.
    explicit CardListView(int noStop, QWidget *parent = nullptr);

    struct Hit
    {
        int row = -1;
        int stop = 0;
        bool operator==(const Hit &) const = default;
    };
    // Nothing under the pointer.
    Hit noHit() const { return {-1, m_noStop}; }
    int noStop() const { return m_noStop; }

    // The card and the stop at `viewportPos`: a row with no stop when it is
    // on a card but on none of its stops.
    virtual Hit hitAt(const QPoint &viewportPos) const = 0;
    // The pointer went down on `stop` of the card on `row`.
    virtual void stopPressed(int row, int stop) = 0;
    // The pointer went down and up on that same stop.
    virtual void stopClicked(int row, int stop) = 0;
    // The tip shown at `viewportPos`; none when empty.
    virtual QString toolTipAt(const QPoint &viewportPos) const = 0;

    // The rows are given anew: what the pointer was on is gone.
    void forgetPointer();

    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    bool viewportEvent(QEvent *event) override;

private:
    const int m_noStop;
    Hit m_pressed;
    Hit m_hover;
};

} // namespace ormelune
