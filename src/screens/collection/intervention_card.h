#pragma once

#include "screens/collection/bonsai_detail_screen.h"

#include <QFrame>

namespace ormelune {

class ImageBox;

// One work of the tree page's list: its picture, task type, status, date,
// comment and actions; a row above 600 px of width, a column at or below.
class BonsaiDetailScreen::InterventionCard : public QFrame
{
public:
    // `parent`: the widget the card is shown in (the tree's page when none).
    InterventionCard(BonsaiDetailScreen *page, const Travail &travail, const TacheType &type, const QString &picture,
                     bool wide, QWidget *parent = nullptr);

    ImageBox *image() const { return m_image; }

private:
    ImageBox *m_image = nullptr;
};

} // namespace ormelune
