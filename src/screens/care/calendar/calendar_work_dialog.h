#pragma once

#include "widgets/overlay_dialog.h"

class QPushButton;
class QVBoxLayout;

namespace ormelune {

// The frame of the calendar's work dialogs: a title, a scrolling white
// content to fill, and "Annuler" (which closes it) beside "Enregistrer"
// (which is the caller's to connect).
class CalendarWorkDialog : public OverlayDialog
{
public:
    CalendarWorkDialog(QWidget *context, const QString &title, const QString &name);

    QVBoxLayout *content() const { return m_content; }
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *saveButton() const { return m_save; }

private:
    QVBoxLayout *m_content = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_save = nullptr;
};

} // namespace ormelune
