/*
 * Runs the form that edits one work, holding the edits in members rather than in the widgets,
 * apart from the comment, which is read from its field. The constructor copies the work into those
 * members and builds only the rows its state and options call for; the pickers and the done switch
 * then change the members and call showState where dates or visibility are affected. Saving goes
 * through confirmCompositionLoss, which emits saveRequested at once, after a confirmation, or not
 * at all. The receiver then reads editedTravail, which rebuilds the work from the members and the
 * untouched parts of the original.
 */
#include "widgets/travail_edit_dialog.h"

#include "storage/text_bounds.h"
#include "widgets/bounded_line_edit.h"

#include "models/tache_categorie.h"
#include "platform/clock.h"
#include "repositories/substrat_repository.h"
#include "services/care/notification_service.h"
#include "utils/color_text.h"
#include "utils/french_dates.h"
#include "widgets/confirm_dialog.h"
#include "widgets/french_date_dialog.h"
#include "widgets/line_icons.h"
#include "widgets/reminder_fields.h"
#include "widgets/search_picker_sheet.h"
#include "widgets/tache_type_selector_field.h"
#include "widgets/toggle_switch.h"
#include "widgets/ui_helpers.h"
#include "widgets/work_date_row.h"
#include "widgets/work_dialog_parts.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace ormelune {

namespace {

const QColor kGrey(0x9E, 0x9E, 0x9E);
constexpr int kDialogWidth = 560;

} // namespace

using namespace WorkDialogParts;

TravailEditDialog::TravailEditDialog(QWidget *context, const Travail &travail, const QList<TacheType> &types,
                                     const Options &options)
    : EntryDialog(context, options.title, kDialogWidth), m_travail(travail), m_types(types), m_options(options)
{
    setObjectName(QStringLiteral("editTravailDialog"));
    if (const TacheType *t = loadedType(m_types, travail.tacheTypeUuid())) {
        m_type = *t;
    } else {
        m_placeholder = true;
        m_type = TacheType(QStringLiteral("Travail"), {.categorie = QStringLiteral("divers")});
    }
    m_planned = QDateTime::fromMSecsSinceEpoch(travail.plannedDate);
    // m_doneDate holds a usable date even for a work not done; editedTravail writes it only when
    // m_done is set. A done work without a recorded date starts from now.
    m_doneDate = travail.doneDate ? QDateTime::fromMSecsSinceEpoch(*travail.doneDate) : Clock::now();
    // Only the value 1 counts as done. m_wasDone keeps the opening state, while m_done follows the
    // switch.
    m_done = m_wasDone = travail.done == 1;
    m_days = NotificationService::reminderDays(travail.remindersJson);

    QWidget *host = contentWidget();
    // The callback needs the field's own pointer, so the field is created with an empty one and
    // given the real one two lines below.
    auto *typeField = new TacheTypeSelectorField(QStringLiteral("Type d’intervention"), {}, host);
    typeField->setShown(m_type);
    typeField->setOnClick([this, typeField](const QString &typed) { pickType(typeField, typed); });
    content()->addWidget(typeField);
    m_comment = addBoundedField(QStringLiteral("Commentaire"), QStringLiteral("workCommentField"),
                                TextBounds::of(QStringLiteral("travail"), QStringLiteral("commentaire")),
                                travail.commentaire().value_or(QString()));

    // When this is false, m_plannedRow and m_reminders stay null, which showState checks for. The
    // planned date is still saved, unchanged, from m_planned.
    const bool wholeForm = !m_wasDone || m_options.plannedDateWhenDone;
    if (wholeForm) {
        m_plannedRow = new WorkDateRow(host, QStringLiteral("plannedDateLabel"));
        connect(m_plannedRow->changeButton(), &QPushButton::clicked, this, [this] { pickDay(true); });
        content()->addWidget(m_plannedRow);
    }
    QCheckBox *doneSwitch = nullptr;
    if (!m_wasDone) {
        doneSwitch = new ToggleSwitch(QStringLiteral("Marquer comme réalisée"), host);
        doneSwitch->setObjectName(QStringLiteral("markDoneSwitch"));
        content()->addWidget(doneSwitch);
    }
    m_doneRow = new WorkDateRow(host, QStringLiteral("doneDateLabel"));
    connect(m_doneRow->changeButton(), &QPushButton::clicked, this, [this] { pickDay(false); });
    content()->addWidget(m_doneRow);
    if (wholeForm) {
        m_reminders = new QWidget(host);
        m_reminders->setObjectName(QStringLiteral("remindersSection"));
        m_remindersLayout = new QVBoxLayout(m_reminders);
        m_remindersLayout->setContentsMargins(0, 4, 0, 0);
        m_remindersLayout->addWidget(boldText(QStringLiteral("Rappels personnalisés (jours avant)"), m_reminders));
        addReminderFields();
        content()->addWidget(m_reminders);
    }
    // Needs m_doneRow to exist, so it runs after the rows are built; it sets the first labels and
    // hides what does not apply.
    showState();

    if (doneSwitch)
        connect(doneSwitch, &QCheckBox::toggled, this, [this](bool on) {
            // The switch exists only for a work that was not done, which makes wholeForm true, so
            // m_reminders and its layout are not null here.
            m_done = on;
            if (on) {
                // Marking the work done restarts the date at now, replacing a day picked during an
                // earlier switch to done.
                m_doneDate = Clock::now();
                m_days.clear();
                // Unmarked again, the work shows the (now empty) days.
                if (auto *old = m_reminders->findChild<ReminderFields *>()) {
                    m_remindersLayout->removeWidget(old);
                    old->deleteLater();
                }
                // The new fields are built from m_days, so the list has to be cleared first.
                addReminderFields();
            }
            showState();
            refit();
        });

    addButton(QStringLiteral("Annuler"), QStringLiteral("workCancelButton"), EntryDialog::Style::Flat,
              [this] { reject(); });
    addButton(QStringLiteral("Enregistrer"), QStringLiteral("workSaveButton"), EntryDialog::Style::Raised,
              [this] { confirmCompositionLoss(); });
}

Travail TravailEditDialog::editedTravail() const
{
    // A type never loaded stays the work's own reference until one is chosen.
    const std::optional<QString> typeUuid =
        m_placeholder ? m_travail.tacheTypeUuid() : std::optional<QString>(m_type.uuid());
    // A comment the field reports as still the stored text is written back untrimmed, so saving
    // another change does not alter its blanks.
    return Travail(m_travail.bonsaiUuid(), typeUuid,
                   (m_comment->keepsStoredText() ? m_comment->value() : m_comment->value().trimmed()), m_done ? 1 : 0,
                   m_planned.toMSecsSinceEpoch(),
                   {.uuid = m_travail.uuid(),
                    .doneDate = m_done ? std::optional<qint64>(m_doneDate.toMSecsSinceEpoch()) : std::nullopt,
                    .coverPhotoPath = m_travail.coverPhotoPath(),
                    .coverPhotoUuid = m_travail.coverPhotoUuid(),
                    // No days, or a done work: written as none, so old days never come back.
                    .remindersJson = !m_done && !m_days.isEmpty()
                        ? std::optional<QString>(ReminderFields::toJson(m_days))
                        : std::nullopt,
                    // A programme work stays on its programme day, whose reminder
                    // follows what is left to do there.
                    .groupUuid = m_travail.groupUuid(),
                    .templateStepUuid = m_travail.templateStepUuid(),
                    .createdAt = m_travail.createdAt()});
}

void TravailEditDialog::askBeforeDroppingComposition(std::function<void(const std::exception &)> onReadError)
{
    m_asksBeforeDroppingComposition = true;
    m_onCompositionReadError = std::move(onReadError);
}

// Decides whether a save may go ahead. It saves directly unless asking is enabled, the type really
// changed, the new type has no substrate and the work has recorded lines; only then does the user
// have to confirm.
void TravailEditDialog::confirmCompositionLoss()
{
    // Reset at each press: the dialog can stay open after a failed save, and an earlier agreement
    // must not carry over to a different type.
    m_dropsMix = false;
    const auto go = [this] { Q_EMIT saveRequested(); };
    // Only a move to a type without substrate can lose the mix, whatever the
    // old type's mode (a type from before the modes may carry one).
    const bool typeChanged = !m_placeholder && std::optional<QString>(m_type.uuid()) != m_travail.tacheTypeUuid();
    // These tests come before the repository read, so a save that cannot lose a mix does not
    // depend on that read succeeding.
    if (!m_asksBeforeDroppingComposition || !typeChanged || m_type.hasSubstrat())
        return go();
    bool hasLines = false;
    try {
        hasLines = !SubstratRepository::instance().fetchTravauxSubstratsForTravail(m_travail.uuid()).isEmpty();
    } catch (const std::exception &e) {
        // Returning without go() leaves the dialog open with its edits, since an unreadable mix
        // cannot be assumed empty.
        if (m_onCompositionReadError)
            m_onCompositionReadError(e);
        return;
    }
    if (!hasLines)
        return go();
    ConfirmDialog::confirm(this,
                           {QStringLiteral("Composition de substrat perdue"),
                            QStringLiteral("Ce changement de type supprimera la composition de substrat "
                                           "enregistrée pour cette intervention.\n\nCette action est "
                                           "irréversible. Continuer ?"),
                            QStringLiteral("Supprimer et continuer"), QStringLiteral("Annuler"),
                            ConfirmDialog::Tone::Destructive},
                           [this, go] {
                               // Set before the signal, because the receiver may read dropsMix()
                               // while handling saveRequested.
                               m_dropsMix = true;
                               go();
                           });
}

void TravailEditDialog::pickType(TacheTypeSelectorField *field, const QString &typed)
{
    // The choice arrives through a callback after this method has returned, when the dialog or the
    // field may be gone; the guarded pointers turn null in that case.
    QPointer<TravailEditDialog> self(this);
    QPointer<TacheTypeSelectorField> guard(field);
    SearchPickerSheet *sheet = SearchPickerSheet::show<TacheType>(
        field, m_types, [](const TacheType &t) { return t.libelle(); },
        [](const TacheType &t) { return TacheCategorie::label(t.categorie()); }, m_options.typePickerTitle,
        [self, guard](const std::optional<TacheType> &picked) {
            // Closed without a choice: nothing changes.
            if (!picked || !self || !guard)
                return;
            self->m_type = *picked;
            // From here on editedTravail saves the chosen type's uuid, even if the work's original
            // type was unknown.
            self->m_placeholder = false;
            guard->setShown(*picked);
        },
        {.leadingBuilder = [](const TacheType &t) { return LineIcons::disc(colorFromText(t.couleur(), kGrey)); },
         .selected = m_type,
         .showAllOption = false});
    // A character typed on the field becomes the start of the search, so the keystroke that opened
    // the sheet is not lost.
    sheet->searchField()->setText(typed);
}

void TravailEditDialog::pickDay(bool planned)
{
    QPointer<TravailEditDialog> self(this);
    const QDateTime &shown = planned ? m_planned : m_doneDate;
    // A work is done today at the latest.
    const QDate last = planned ? QDate(2100, 1, 1) : Clock::today();
    FrenchDateDialog::pick(this, shown.date(), QDate(2000, 1, 1), last, [self, planned](std::optional<QDate> picked) {
        if (!picked || !self)
            return;
        // With 12 March 14:30 shown, picking 15 March gives 15 March 14:30 when keepTimeOfDay is
        // set, and 15 March 00:00 otherwise.
        QDateTime &date = planned ? self->m_planned : self->m_doneDate;
        if (self->m_options.keepTimeOfDay)
            date.setDate(*picked);
        else
            date = QDateTime(*picked, QTime(0, 0));
        self->showState();
    });
}

void TravailEditDialog::addReminderFields()
{
    // Each edit is copied into m_days straight away, so saving does not have to read the reminder
    // widgets.
    m_remindersLayout->addWidget(new ReminderFields(
        m_days, [this](const QList<int> &days) { m_days = distinctAscending(days); }, m_reminders));
}

// Brings labels and visibility in line with m_done and the two dates. Call it after changing any
// of these; optional rows may be null, but m_doneRow must exist.
void TravailEditDialog::showState()
{
    if (m_plannedRow) {
        m_plannedRow->label()->setText(QStringLiteral("Date prévue : ") + FrenchDates::day(m_planned));
        m_plannedRow->setVisible(!m_done || m_options.plannedDateWhenDone);
    }
    m_doneRow->label()->setText(QStringLiteral("Date réalisée : ") + FrenchDates::day(m_doneDate));
    m_doneRow->setVisible(m_done);
    if (m_reminders)
        m_reminders->setVisible(!m_done);
}

} // namespace ormelune
