#pragma once

#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace ormelune {

// The editor of a planned work's reminder days: one field per reminder
// ("Rappel 1", "Rappel 2"…, each the number of days before the planned
// moment), a red button removing a row, and "Ajouter un rappel" adding an
// empty one. Rows are renumbered after a removal.
//
// What it reports: after every edit of a field and every removal, the
// callback receives the whole numbers above 0 typed in the rows, in row
// order, repeats kept (empty, "abc", "0", "-2" or "1.5" count for nothing;
// " 3 " counts as 3). Adding a row reports nothing, and a dialog closed
// without touching the fields never hears from it: keep the initial list
// until the callback says otherwise. The rebuild of the work's reminders
// drops repeats and sorts (WorkReminderBuilder).
//
// Usage, in a work dialog:
//   QList<int> days = ReminderFields::daysFromJson(travail.remindersJson);
//   auto *fields = new ReminderFields(days, [&days](const QList<int> &now) { days = now; }, panel);
//   layout->addWidget(fields);
//   ... on save: travail.remindersJson = ReminderFields::toJson(days);   // "[1,7]"
//
// The initial list is read once; later calls change nothing shown. Object
// names: "reminderField1"…, "reminderRemove1"…, "reminderAdd".
class ReminderFields : public QWidget
{
    Q_OBJECT

public:
    using ChangeCallback = std::function<void(const QList<int> &days)>;

    explicit ReminderFields(const QList<int> &initialDays, ChangeCallback onChanged, QWidget *parent = nullptr);

    // What the callback would receive now.
    QList<int> days() const;
    int rowCount() const { return int(m_rows.size()); }
    QLineEdit *field(int row) const;

    // A stored `reminders_json` read for the fields: its whole numbers in
    // order (fractions cut), anything else left out; none when it is not a
    // JSON array.
    static QList<int> daysFromJson(const std::optional<QString> &remindersJson);
    // The list as stored in `reminders_json`, e.g. "[1,7]".
    static QString toJson(const QList<int> &days);
    // A row's text as a reported day: its trimmed whole number above 0.
    static std::optional<int> dayOf(const QString &text);

private:
    struct RowWidgets
    {
        QWidget *row;
        QLineEdit *edit;
    };

    void addRow(const QString &text);
    void removeRow(QWidget *row);
    void renumber();
    void notifyParent();

    ChangeCallback m_onChanged;
    QVBoxLayout *m_rowsLayout = nullptr;
    QPushButton *m_add = nullptr;
    QList<RowWidgets> m_rows;
};

} // namespace ormelune
