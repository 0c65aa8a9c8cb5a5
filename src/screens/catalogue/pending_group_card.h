#pragma once

#include "screens/catalogue/group_entry_screen.h"

#include <QFrame>

namespace ormelune {

// One pending programme day of the group entry. A click on its head
// chooses it (or lets it go); a chosen card opens on its works, each with
// the box that keeps it in the validation.
class PendingGroupCard : public QFrame
{
    Q_OBJECT

public:
    // The head alone: a chosen card's works are added by appendItem, so that
    // a day of thousands of works is laid out a slice at a time.
    PendingGroupCard(const GroupEntryScreen::PendingGroup &group, bool chosen, QWidget *parent);

    // Adds the line of the group's next work; false when every work has its.
    bool appendItem();

Q_SIGNALS:
    void headerClicked();
    // `item` indexes the group's items.
    void itemToggled(int item, bool checked);

private:
    QWidget *buildItemTile(const GroupEntryScreen::PendingItem &it, int item);

    const GroupEntryScreen::PendingGroup &m_group;
    bool m_chosen;
    int m_itemsShown = 0;
};

} // namespace ormelune
