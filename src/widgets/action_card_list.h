#pragma once

#include "widgets/card_list_view.h"

#include <QElapsedTimer>
#include <QIcon>
#include <QList>
#include <QString>
#include <QStyledItemDelegate>

namespace ormelune {

class ActionCardList;

// A button drawn on a card: where it stands in the list's viewport, what it
// does in the grower's words (its tool tip, and its name for a screen
// reader), and its mark.
struct ActionCardPart
{
    int id = 0;
    QRect rect;
    QString words;
    QIcon icon;
    QString glyph; // drawn when there is no icon
    bool enabled = true;
};

// Draws the cards of an ActionCardList: a page says how tall a card is,
// what it shows and where its buttons stand; the ground of the card, its
// buttons and the keyboard's ring are drawn here alike for every page.
class ActionCardDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    // The room under each card.
    static constexpr int kGap = 8;
    static constexpr int kButton = 36;

    using QStyledItemDelegate::QStyledItemDelegate;

    // The buttons of the card standing in `card` (viewport coordinates), in
    // the order the keyboard walks them.
    virtual QList<ActionCardPart> partsOf(const QModelIndex &index, const QRect &card) const = 0;
    // A card's height, without the room under it.
    virtual int cardHeight(const QModelIndex &index, const QStyleOptionViewItem &option) const = 0;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const final;
    static QRect cardOf(const QRect &item) { return item.adjusted(0, 0, 0, -kGap); }
    // `count` buttons of kButton side, right-aligned in `card`, `top` pixels
    // below its top (centred on its height when negative).
    static QList<QRect> buttonRects(const QRect &card, int count, int top = -1, int right = 8);

protected:
    // The white ground of the card with its border, and the ring when the
    // card itself holds the keyboard.
    void paintCard(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index,
                   const QColor &border, int radius = 12) const;
    // Its buttons, lit under the pointer, ringed when the keyboard is on one.
    void paintParts(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const;
};

// A list of cards drawn by one view over a model (a CardRowsModel), each
// with its buttons, so that a page of hundreds of rows builds no widget per
// row. The list is as tall as its cards, to scroll with the page around it.
//
// The keyboard reaches the card itself (when a card opens something) and
// its buttons as controls are reached: Tab and Shift+Tab walk them card
// after card and leave the list after the last; the arrows move between
// cards (up and down) and between a card's stops (left and right); Return,
// Enter or Space press the stop the ring marks; typing a name's first
// letters goes to the next card whose name starts with them, accents
// aside; Delete asks the page to delete the current card's row, when the
// page listens. A click presses the button under the pointer, or the card.
// A screen reader reads each card by its name and description, holding its
// buttons named by their words.
class ActionCardList : public CardListView
{
    Q_OBJECT

public:
    // The stop that is the card itself.
    static constexpr int kCard = -1;

    explicit ActionCardList(ActionCardDelegate *delegate, QWidget *parent = nullptr);

    void setCardActivates(bool activates) { m_cardActivates = activates; }
    bool cardActivates() const { return m_cardActivates; }

    // The buttons of the card on `row`.
    QList<ActionCardPart> partsOf(int row) const;
    // What the keyboard stops on in the card on `row`: the card itself (when
    // it opens something), then its enabled buttons, by id.
    QList<int> stopsOf(int row) const;
    int currentStop() const { return m_stop; }
    // The keyboard on `stop` of the card on `row` (the card's first stop when
    // it has no such one), brought into sight.
    void setCurrent(int row, int stop);
    // Presses a stop as a click does (a screen reader's press); nothing when
    // the card has no such stop.
    void pressStop(int row, int stop);
    // Where the card on `row` stands in the viewport.
    QRect cardRect(int row) const;
    // hoveredStop() gives kCard - 1 when the pointer is on none of a card's stops.
    // The keyboard is in the list, on `stop` of the card on `row`.
    bool holdsKeyboard(int row, int stop) const;

    void setModel(QAbstractItemModel *model) override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    void keyboardSearch(const QString &search) override;
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;

Q_SIGNALS:
    void partActivated(int row, int id);
    void cardActivated(int row);
    void deleteRequested(int row);

protected:
    bool focusNextPrevChild(bool next) override;
    void focusInEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    Hit hitAt(const QPoint &viewportPos) const override;
    void stopPressed(int row, int stop) override;
    void stopClicked(int row, int stop) override;
    QString toolTipAt(const QPoint &viewportPos) const override;

private:
    static constexpr int kNone = kCard - 1;
    void moveTo(int row, int stop);
    void press(int row, int stop);
    void keepCurrent();

    ActionCardDelegate *m_delegate;
    bool m_cardActivates = false;
    int m_stop = kCard;
    QString m_keptKey;
    QString m_typed;
    QElapsedTimer m_typedAt;
};

} // namespace ormelune
