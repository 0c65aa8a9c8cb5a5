#pragma once

#include "widgets/overlay_dialog.h"

#include <QColor>

class QColorDialog;

namespace ormelune {

// Picks the colour of the PDF's titles, starting from the current one.
class PdfTitleColorDialog : public OverlayDialog
{
    Q_OBJECT

public:
    PdfTitleColorDialog(const QColor &opened, QWidget *context);

    // The colour chosen, always opaque.
    QColor chosenColor() const;

private:
    QColorDialog *m_picker = nullptr;
};

} // namespace ormelune
