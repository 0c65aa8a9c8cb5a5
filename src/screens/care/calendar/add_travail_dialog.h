#pragma once

#include "models/bonsai.h"
#include "models/tache_type.h"
#include "screens/care/calendar/calendar_work_dialog.h"

#include <QDateTime>
#include <QList>
#include <optional>

class QLineEdit;

namespace ormelune {

// The form of a new work of the calendar on `day`, which it names: its
// task type (where the keyboard starts) and tree picked from lists, a
// comment, whether it is already done (and on which day, today by default)
// and the days of its reminders. What "Enregistrer" records is up to the
// caller.
class AddTravailDialog : public CalendarWorkDialog
{
public:
    // `tree` is the one chosen beforehand, if any.
    AddTravailDialog(QWidget *context, const QDate &day, const QList<TacheType> &types, const QList<Bonsai> &trees,
                     std::optional<Bonsai> tree);

    std::optional<TacheType> type() const { return m_type; }
    std::optional<Bonsai> tree() const { return m_tree; }
    QString comment() const;
    bool isDone() const { return m_done; }
    QDateTime doneDate() const { return m_doneDate; }
    // The reminder days as entered.
    QList<int> days() const { return m_days; }

private:
    void showChoices();
    void showDoneDate();

    std::optional<TacheType> m_type;
    std::optional<Bonsai> m_tree;
    QList<int> m_days;
    bool m_done = false;
    QDateTime m_doneDate;
    QPushButton *m_typeField = nullptr;
    QPushButton *m_treeField = nullptr;
    QLineEdit *m_comment = nullptr;
    QPushButton *m_doneDateButton = nullptr;
};

} // namespace ormelune
