#pragma once

#include "screens/collection/bonsai_detail_screen.h"

#include <QList>
#include <QWidget>

class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace ormelune {

class FilterChipButton;

// The list of the tree's works on its page: the filter bar (task type,
// hidden types, order, done or planned) over the cards of the works shown.
// The first page of cards is built with the list; the next ones ahead of
// the scroll, a card or so at each turn of the event loop, so that a tree
// with hundreds of works scrolls without a pause. What it filters on is the
// page's state; the bar changes it and builds the list again.
class BonsaiDetailScreen::TravauxSection : public QWidget
{
public:
    explicit TravauxSection(BonsaiDetailScreen *page);

    // Shows the page's filters on the bar.
    void updateFilters();
    // Builds the cards again from the first page.
    void rebuildCards();
    // Builds the cards still missing within two screens below the view,
    // kCardsPerTurn at each turn of the event loop; called as the list
    // scrolls or the page is resized.
    void fillAhead();
    const QList<QWidget *> &cards() const { return m_cards; }
    // The card of that work, built now when the list shows it further down;
    // null when the list does not show it.
    QWidget *cardFor(const QString &travailUuid);
    bool hasMoreCards() const { return m_cards.size() < m_shown.size(); }

private:
    void addCards(int count);
    bool wantsMoreCards() const;

    void showTypeFilterPicker();
    void showTypeFilterSheet();

    BonsaiDetailScreen *m_page;
    FilterChipButton *m_typeChip = nullptr;
    QToolButton *m_hiddenTypesButton = nullptr;
    QWidget *m_hiddenDot = nullptr;
    QToolButton *m_sortButton = nullptr;
    QPushButton *m_doneToggle = nullptr;
    QPushButton *m_plannedToggle = nullptr;
    QVBoxLayout *m_cardsLayout = nullptr;
    QList<QWidget *> m_cards;
    QList<QWidget *> m_cardPages;
    QList<Travail> m_shown; // the list the cards are built from
    bool m_fillQueued = false;
};

} // namespace ormelune
