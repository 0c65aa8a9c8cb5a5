#pragma once

#include "screens/collection/bonsai_detail_screen.h"

#include <QFrame>

namespace ormelune {

// The band under the tree's photos: what is known of the tree (name,
// species and the way to its sheet, age, sizes, notes), its current
// substrate mix, and its pot with the actions on it. A row of three above
// the page's wide width, stacked at or below. Built again whenever any of it
// changes.
class BonsaiDetailScreen::InfoBanner : public QFrame
{
public:
    InfoBanner(BonsaiDetailScreen *page, bool wide, QWidget *parent);

private:
    QWidget *buildBonsaiInfoSection();
    QWidget *buildSubstratSection();
    QWidget *buildPotSection();

    BonsaiDetailScreen *m_page;
};

} // namespace ormelune
