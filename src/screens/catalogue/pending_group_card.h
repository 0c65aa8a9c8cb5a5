#pragma once

#include "screens/catalogue/group_entry_screen.h"

#include <QFrame>

// One pending programme day of the group entry. A click on its head
// chooses it (or lets it go); a chosen card opens on its works, each with
// the box that keeps it in the validation.
class PendingGroupCard : public QFrame
{
    Q_OBJECT

public:
    PendingGroupCard(const GroupEntryScreen::PendingGroup &group, bool chosen, QWidget *parent);

Q_SIGNALS:
    void headerClicked();
    // `item` indexes the group's items.
    void itemToggled(int item, bool checked);

private:
    QWidget *buildItemTile(const GroupEntryScreen::PendingItem &it, int item);
};
