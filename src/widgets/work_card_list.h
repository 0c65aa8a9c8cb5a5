#pragma once

#include "widgets/card_list_view.h"

#include <QColor>
#include <QIcon>
#include <QList>
#include <QString>
#include <QStringList>

class QTimer;

namespace ormelune {

class WorkCardDelegate;
class WorkCardModel;
struct WorkCard;

// The works of a list screen as cards drawn by one view over a
// WorkCardModel: only the cards on screen are drawn, so tens of thousands of
// works open and scroll at once. A card shows its thumbnail, its tree's name
// with the work's status, its task type, its date and its comment (two lines
// on a wide card, three on a narrow one), then its buttons: "Ouvrir bonsaï",
// the substrate (for a type that has one), the editor and the deletion.
// Wide, the card is a row; narrow (a window of 600 px or less), a column:
// the picture across the card, no taller than a fifth of a tall window,
// and a short band with the placeholder when the work has no picture.
//
// Thumbnails are decoded at the size they are drawn, through
// AppImageProvider on the pictures' pool, and drawn as they come.
//
// The parts of a card (its thumbnail and its buttons) are reached as
// controls are: Tab and Shift+Tab walk them card after card and leave the
// list after the last; the arrows move between cards (up and down) and
// between a card's parts (left and right); Return, Enter or Space press the
// part the ring marks; a click presses the part under the pointer. The
// card itself does nothing. A screen reader reads each card with its parts
// as buttons (WorkCardAccessible).
class WorkCardList : public CardListView
{
    Q_OBJECT

public:
    enum class Part
    {
        Picture,
        Tree,
        Substrat,
        Edit,
        Delete,
    };

    // What tells the cards of one screen apart: the names of the parts (by
    // Part order), the icons and tool tips of the buttons, and the colour of
    // the date.
    struct Look
    {
        QStringList partNames;
        QIcon openIcon;
        QIcon substratIcon;
        QString substratTip;
        QIcon editIcon;
        QIcon deleteIcon;
        QColor dateColor;
        bool largeName = false;
    };

    explicit WorkCardList(WorkCardModel *model, Look look, QWidget *parent = nullptr);
    ~WorkCardList() override;

    void setNarrow(bool narrow);
    bool isNarrow() const { return m_narrow; }

    // The parts of the card on `row`, in their order.
    QList<Part> partsOf(int row) const;
    Part currentPart() const { return m_part; }
    // The name the look gives the part the keyboard is on; empty without
    // a current card.
    QString currentPartName() const;
    QString partName(Part part) const;
    // What a part does, in the grower's words: its tooltip, and what a
    // screen reader calls it ("Ouvrir bonsaï", "Modifier"…).
    QString partWords(Part part) const;
    void setCurrent(int row, Part part);
    // Presses a part of the card on `row` as a click does (a screen
    // reader's press); nothing when the card has no such part.
    void pressPart(int row, Part part);
    // Where a part of a card stands in the viewport; empty when the card
    // has no such part.
    QRect partRect(int row, Part part) const;
    // The tree's name as the card draws it (cut with "…" when it has to).
    QString shownName(int row) const;
    // The comment's lines as the card draws them.
    QStringList shownComment(int row) const;
    // hoveredStop() gives the part under the pointer (a Part), or -1.
    // The card on `row` is drawn without knowing its thumbnail: its photos
    // are read with those of the other cards drawn in the same turn.
    void wantPicture(int row);

Q_SIGNALS:
    void partActivated(int row, ormelune::WorkCardList::Part part);

protected:
    bool focusNextPrevChild(bool next) override;
    void focusInEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end) override;

    Hit hitAt(const QPoint &viewportPos) const override;
    void stopPressed(int row, int stop) override;
    void stopClicked(int row, int stop) override;
    QString toolTipAt(const QPoint &viewportPos) const override;

private:
    void moveTo(int row, Part part);
    void keepScroll();

    WorkCardModel *m_model;
    WorkCardDelegate *m_delegate;
    bool m_narrow = false;
    Part m_part = Part::Picture;
    // Across a reset (a reload, a filter): the card the keyboard was on and
    // the place the list was scrolled to.
    QString m_keptUuid;
    int m_keptScroll = 0;
    QList<int> m_wantedPictures;
    QTimer *m_askPictures;
};

} // namespace ormelune

Q_DECLARE_METATYPE(ormelune::WorkCardList::Part)
