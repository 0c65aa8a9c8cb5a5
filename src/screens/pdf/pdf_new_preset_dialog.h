#pragma once

#include "widgets/overlay_dialog.h"

class QLineEdit;

namespace ormelune {

// Asks the name of a new PDF preset; "Créer" accepts, whatever the name
// (the caller ignores a blank one).
class PdfNewPresetDialog : public OverlayDialog
{
    Q_OBJECT

public:
    explicit PdfNewPresetDialog(QWidget *context);

    QString name() const;
    // Opens with the cursor in the name field.
    void open() override;

private:
    QLineEdit *m_field = nullptr;
};

} // namespace ormelune
