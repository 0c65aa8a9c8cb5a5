#pragma once

#include "services/care/custom_reminder_series.h"
#include "widgets/overlay_dialog.h"

#include <QDateTime>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace ormelune {

class BoundedLineEdit;
class BoundedTextEdit;

// The form of a new custom reminder: a title, a comment, the first moment
// (a day, then an hour) an hour from now by default, and the repetition.
// "Annuler" closes it; what "Créer" does is up to the caller.
class CustomReminderDialog : public OverlayDialog
{
public:
    explicit CustomReminderDialog(QWidget *context);

    QString titleText() const;
    QString commentText() const;
    QDateTime moment() const { return m_moment; }
    CustomReminderSeries::Repeat repeat() const { return m_repeat; }
    QPushButton *createButton() const { return m_create; }

private:
    void showMoment();
    void changeMoment();

    QDateTime m_moment;
    CustomReminderSeries::Repeat m_repeat = CustomReminderSeries::Repeat::None;
    BoundedLineEdit *m_title = nullptr;
    BoundedTextEdit *m_comment = nullptr;
    QLabel *m_dateLabel = nullptr;
    QLabel *m_untilLabel = nullptr;
    QPushButton *m_create = nullptr;
};

} // namespace ormelune
