#pragma once

#include "models/tache_type.h"
#include "models/travail.h"
#include "widgets/entry_dialog.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <exception>
#include <functional>

class QLineEdit;
class QVBoxLayout;

namespace ormelune {

class BoundedLineEdit;

class TacheTypeSelectorField;
class WorkDateRow;

// "Modifier l'intervention": the form that edits one work — its task type,
// comment, planned date, whether it is done and when, and the reminder days
// of a work not done yet. The dialog writes nothing: "Enregistrer" emits
// `saveRequested`, and the screen that opened it stores `editedTravail()`,
// rebuilds what follows from it and closes the dialog (or leaves it open on
// a failure). The screens differ in a few words and in how much of the form
// a done work keeps; `Options` carries those differences.
class TravailEditDialog : public EntryDialog
{
    Q_OBJECT

public:
    struct Options
    {
        QString title = QStringLiteral("Modifier l’intervention");
        // The title of the list the type field opens.
        QString typePickerTitle = QStringLiteral("Choisir un type");
        // The planned date stays on the form once the work is done (and the
        // reminder days, hidden, under it). Otherwise a work marked done
        // shows its done date only, and an already done work has no planned
        // date or reminder days at all.
        bool plannedDateWhenDone = false;
        // A day picked keeps the time of day of the date it replaces;
        // otherwise the date moves to midnight of that day.
        bool keepTimeOfDay = false;
    };

    // `types` are the task types the field offers; a work whose type is not
    // among them shows the stand-in "Travail" and keeps its own reference
    // until another type is chosen.
    TravailEditDialog(QWidget *context, const Travail &travail, const QList<TacheType> &types, const Options &options);

    // The work as it was when the dialog opened.
    const Travail &travail() const { return m_travail; }
    bool wasDone() const { return m_wasDone; }
    // The type chosen, or the stand-in while the work's own type is unknown.
    const TacheType &chosenType() const { return m_type; }
    // The work as the form reads now: comment trimmed, no done date unless
    // done, no reminder days once done, cover kept.
    Travail editedTravail() const;

    // Moving a work from a type with a substrate to one without drops the
    // mix recorded for it: with this set, "Enregistrer" asks first, and
    // saveRequested comes only when there is no mix to lose or the user
    // agreed to lose it; when the mix cannot be read nothing is saved and
    // `onReadError` hears why.
    void askBeforeDroppingComposition(std::function<void(const std::exception &)> onReadError);
    // The grower agreed to lose the work's mix at this save. Without that,
    // a save keeps the mix.
    bool dropsMix() const { return m_dropsMix; }

Q_SIGNALS:
    // "Enregistrer" was pressed (and the loss of a mix agreed to, when asked).
    void saveRequested();

private:
    void confirmCompositionLoss();
    void pickType(TacheTypeSelectorField *field, const QString &typed);
    void pickDay(bool planned);
    void addReminderFields();
    void showState();

    Travail m_travail;
    QList<TacheType> m_types;
    Options m_options;
    TacheType m_type{QStringLiteral("Travail")};
    bool m_placeholder = false;
    QDateTime m_planned;
    QDateTime m_doneDate;
    bool m_done = false;
    bool m_wasDone = false;
    QList<int> m_days;
    std::function<void(const std::exception &)> m_onCompositionReadError;
    bool m_asksBeforeDroppingComposition = false;
    bool m_dropsMix = false;

    BoundedLineEdit *m_comment = nullptr;
    WorkDateRow *m_plannedRow = nullptr;
    WorkDateRow *m_doneRow = nullptr;
    QWidget *m_reminders = nullptr;
    QVBoxLayout *m_remindersLayout = nullptr;
};

} // namespace ormelune
