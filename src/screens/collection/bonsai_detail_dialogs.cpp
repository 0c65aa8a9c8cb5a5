/*
 * Builds the dialogs behind a tree's works: recording a done one, planning one, editing, deleting,
 * adding pictures and asking for a substrate mix. The first two share one path: newWorkForm()
 * builds the fields, addNewWorkButtons() checks the type and calls the dialog's own save step,
 * storeNewWork() writes, and showNewWork() turns the page's list to the result. The functions keep
 * no state of their own; they read and change the page's members directly. Many callbacks hold the
 * page through a QPointer, because it may be closed while a dialog, a picker or a follow-up is
 * open.
 */
#include "screens/collection/bonsai_detail_dialogs.h"

#include "models/tache_categorie.h"
#include "platform/clock.h"
#include "platform/pickers.h"
#include "repositories/photo_repository.h"
#include "repositories/travail_repository.h"
#include "screens/collection/bonsai_detail_screen.h"
#include "services/care/work_actions.h"
#include "services/photos/photo_service.h"
#include "storage/text_bounds.h"
#include "utils/color_text.h"
#include "utils/count_text.h"
#include "utils/errors.h"
#include "utils/french_dates.h"
#include "utils/log.h"
#include "widgets/app_theme.h"
#include "widgets/bounded_line_edit.h"
#include "widgets/confirm_dialog.h"
#include "widgets/edited_work_save.h"
#include "widgets/entry_dialog.h"
#include "widgets/failure_boundary.h"
#include "widgets/failure_text.h"
#include "widgets/french_date_dialog.h"
#include "widgets/line_icons.h"
#include "widgets/reminder_fields.h"
#include "widgets/search_picker_sheet.h"
#include "widgets/snack_bar.h"
#include "widgets/travail_edit_dialog.h"
#include "widgets/ui_helpers.h"
#include "widgets/work_date_row.h"
#include "widgets/work_dialog_parts.h"
#include "widgets/work_follow_up.h"

#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

namespace ormelune {

namespace {

// Handed to colorFromText() as the colour to fall back on for a type's disc in the picker.
const QColor kGrey(0x9E, 0x9E, 0x9E);
constexpr int kDialogWidth = 560;

} // namespace

using namespace WorkDialogParts;

// ------------------------------------------------------------ type field

TacheTypeSelectorField *
BonsaiDetailDialogs::buildTacheTypeSelectorField(BonsaiDetailScreen *page, QWidget *parent,
                                                 std::function<void(const TacheType &)> onChosen,
                                                 const std::optional<TacheType> &shown, const QString &label)
{
    auto *field = new TacheTypeSelectorField(label, {}, parent);
    field->setShown(shown);
    // A new work starts with its type, the one thing it cannot be stored without.
    field->setProperty("initialFocus", !shown.has_value());
    // On the heap because the click handler and the picker's callback both run after this function
    // has returned. Sharing it lets a second opening of the picker mark the last choice, not the
    // one the field was built with.
    auto current = std::make_shared<std::optional<TacheType>>(shown);
    QPointer<TacheTypeSelectorField> guard(field);
    QPointer<BonsaiDetailScreen> self(page);
    // `typed` is the text the field hands over with the click; it travels on to the sheet's search
    // field, so the user need not type it again there.
    field->setOnClick([self, guard, current, onChosen](const QString &typed) {
        if (!self || !guard)
            return;
        // The field is tested once more inside the callback: the sheet stays open for as long as
        // the user likes, and the field may go with its dialog in the meantime.
        showTacheTypePickerSheet(self, guard, *current, typed, [guard, current, onChosen](const TacheType &chosen) {
            if (!guard)
                return;
            *current = chosen;
            // The shared choice and the field are brought up to date before `onChosen` runs, so
            // whatever it does finds the field already showing the new type.
            guard->setShown(chosen);
            if (onChosen)
                onChosen(chosen);
        });
    });
    return field;
}

// Lists the types the page has loaded, each with its label, its category and a disc in its colour.
// `onChosen` is called with a real choice only; closing the sheet leaves the caller untouched.
void BonsaiDetailDialogs::showTacheTypePickerSheet(BonsaiDetailScreen *page, QWidget *context,
                                                   const std::optional<TacheType> &shown, const QString &typed,
                                                   std::function<void(const TacheType &)> onChosen)
{
    // There is no "all" entry: this sheet gives a work its one type and does not filter a list.
    SearchPickerSheet *sheet = SearchPickerSheet::show<TacheType>(
        context, page->m_tacheTypes, [](const TacheType &t) { return t.libelle(); },
        [](const TacheType &t) { return TacheCategorie::label(t.categorie()); }, QStringLiteral("Choisir un type"),
        [onChosen](const std::optional<TacheType> &picked) {
            // Closed without a choice: nothing changes.
            if (picked && onChosen)
                onChosen(*picked);
        },
        {.leadingBuilder = [](const TacheType &t) { return LineIcons::disc(colorFromText(t.couleur(), kGrey)); },
         .selected = shown,
         .showAllOption = false});
    // The search field belongs to the sheet, so it can be filled only once show() has returned. An
    // empty `typed` leaves the search empty.
    sheet->searchField()->setText(typed);
}

// ------------------------------------------------------ new work's form

BonsaiDetailDialogs::NewWorkForm BonsaiDetailDialogs::newWorkForm(BonsaiDetailScreen *page, const QString &title,
                                                                  const QString &objectName, const QDateTime &start,
                                                                  std::function<QDate()> lastDay)
{
    // The form is a handful of plain pointers and one shared_ptr. Copies of it, such as those in
    // the save callbacks, therefore speak of the same widgets and the same choice.
    NewWorkForm form;
    form.choice = std::make_shared<NewWorkChoice>();
    // Only the date has a starting value. The type stays empty until the picker sets it, which is
    // what "Enregistrer" tests.
    form.choice->date = start;
    form.dialog = new EntryDialog(page, title, kDialogWidth);
    form.dialog->setObjectName(objectName);
    form.content = form.dialog->contentWidget();
    // A separate copy, so that the callbacks below capture the shared choice alone and not the
    // whole form.
    const auto choice = form.choice;
    // Said under the field when "Enregistrer" finds no type; gone once one is chosen.
    auto *typeError = new QLabel(QStringLiteral("Type requis"), form.content);
    typeError->setObjectName(QStringLiteral("workTypeError"));
    typeError->setStyleSheet(AppTheme::css(QStringLiteral("color: @errorDark; font-size: @fontSmall;")));
    typeError->hide();
    // The error label can be captured as a plain pointer: it has the same parent as the field, and
    // the callback runs only while the field exists.
    form.type = buildTacheTypeSelectorField(
        page, form.content,
        [choice, typeError](const TacheType &t) {
            choice->type = t;
            typeError->hide();
        },
        std::nullopt, QStringLiteral("Type"));
    form.typeError = typeError;
    form.dialog->content()->addWidget(form.type);
    form.dialog->content()->addWidget(typeError);
    // The length limit is looked up under the names of the table and the column rather than
    // written here, so it follows a change made there.
    form.comment =
        form.dialog->addBoundedField(QStringLiteral("Commentaire"), QStringLiteral("workCommentField"),
                                     TextBounds::of(QStringLiteral("travail"), QStringLiteral("commentaire")));
    auto *date = new WorkDateRow(form.content, QStringLiteral("workDateLabel"));
    // Reads the shared choice each time it runs, so the same lambda writes the starting day and
    // each day picked later.
    auto showDate = [choice, label = date->label()] {
        label->setText(QStringLiteral("Date : ") + FrenchDates::day(choice->date));
    };
    showDate();
    form.dialog->content()->addWidget(date);
    EntryDialog *dialog = form.dialog;
    // `lastDay` is called at the click and not when the form is built: a dialog left open over
    // midnight then offers the new day too. With the dialog as context, the connection ends with
    // it.
    QObject::connect(date->changeButton(), &QPushButton::clicked, dialog, [dialog, choice, showDate, lastDay] {
        FrenchDateDialog::pick(dialog, choice->date.date(), QDate(2000, 1, 1), lastDay(),
                               [choice, showDate](std::optional<QDate> picked) {
                                   if (!picked)
                                       return;
                                   // A picked day is stored at midnight. A form opened on 10 May
                                   // at 14:30 keeps 14:30 if the date is left alone; picking 10
                                   // May again makes it 10 May 00:00, which sorts before works
                                   // stored later that day.
                                   choice->date = QDateTime(*picked, QTime(0, 0));
                                   showDate();
                               });
    });
    return form;
}

// The two dialogs differ in `save` alone. It is called only with a live page and a chosen type,
// and receives both as arguments, so it need not capture the page itself.
void BonsaiDetailDialogs::addNewWorkButtons(BonsaiDetailScreen *page, const NewWorkForm &form,
                                            std::function<void(BonsaiDetailScreen *, const TacheType &)> save)
{
    EntryDialog *dialog = form.dialog;
    dialog->addButton(QStringLiteral("Annuler"), QStringLiteral("workCancelButton"), EntryDialog::Style::Flat,
                      [dialog] { dialog->reject(); });
    QPointer<BonsaiDetailScreen> self(page);
    QPointer<TacheTypeSelectorField> type(form.type);
    QPointer<QLabel> typeError(form.typeError);
    // The lambda keeps its own reference to the choice, which thus lives as long as the button's
    // callback, whatever becomes of the form struct.
    dialog->addButton(QStringLiteral("Enregistrer"), QStringLiteral("workSaveButton"), EntryDialog::Style::Raised,
                      [self, dialog, type, typeError, choice = form.choice, save] {
                          if (!self)
                              return;
                          if (!choice->type) {
                              // Nothing can be stored without a type: say so where it is chosen.
                              if (typeError)
                                  typeError->show();
                              // Showing the label adds a line to the content, so the dialog is
                              // fitted again before the focus moves.
                              dialog->refit();
                              if (type)
                                  type->setFocus(Qt::OtherFocusReason);
                              return;
                          }
                          // The dialog is still open here. Closing it is left to `save`, which
                          // does so only after the work is stored.
                          save(self, *choice->type);
                      });
}

// Tells two failures apart: a false from add() means the tree is gone, an exception means the
// write itself failed. Each has its own message, and both return false, upon which the callers
// leave the dialog open with all that was entered.
bool BonsaiDetailDialogs::storeNewWork(BonsaiDetailScreen *page, Travail &travail, const TacheType &type)
{
    try {
        if (!WorkActions::add(travail, {page->m_bonsai.nom(), type.libelle()})) {
            showErrorSnackBar(page,
                              QStringLiteral("Ce bonsaï n’existe plus : l’intervention n’a pas été enregistrée."));
            return false;
        }
    } catch (const std::exception &e) {
        // The user reads the same sentence for both kinds of work; `done` only chooses the prefix
        // of the console line.
        tellFailure(page,
                    {.told = QStringLiteral("L’intervention n’a pas été enregistrée : "),
                     .logged = travail.done == 1
                         ? QStringLiteral("⚠️ Intervention réalisée non enregistrée : ")
                         : QStringLiteral("⚠️ Intervention planifiée non enregistrée : ")},
                    e);
        return false;
    }
    return true;
}

// The mode and the filter are set before loadAll(), since the rebuild at the end of the load picks
// the cards by them. Without this, a work planned while the list shows done ones would be stored
// but not seen.
void BonsaiDetailDialogs::showNewWork(BonsaiDetailScreen *page, const Travail &travail)
{
    page->m_mode = travail.done == 1 ? BonsaiDetailScreen::TravauxMode::done : BonsaiDetailScreen::TravauxMode::planned;
    // A filter on the type of the new work stays; a filter on another type is dropped. With the
    // list filtered on type A, storing an A keeps the filter and storing a B clears it. A work
    // without a type counts as an empty text, which clears a filter on a real type.
    if (page->m_filterTacheTypeUuid && *page->m_filterTacheTypeUuid != travail.tacheTypeUuid().value_or(QString()))
        page->m_filterTacheTypeUuid.reset();
    page->loadAll();
}

// ------------------------------------------------------------ record done

EntryDialog *BonsaiDetailDialogs::recordDone(BonsaiDetailScreen *page)
{
    // A done work starts at the present moment, and the picker goes no further than today.
    const NewWorkForm form =
        newWorkForm(page, QStringLiteral("Ajouter une intervention réalisée"), QStringLiteral("recordDoneDialog"),
                    Clock::now(), [] { return Clock::today(); });
    EntryDialog *dialog = form.dialog;
    addNewWorkButtons(
        page, form,
        [dialog, choice = form.choice, comment = form.comment](BonsaiDetailScreen *page, const TacheType &type) {
            // The guards are taken before anything is stored or closed, because the code below
            // uses the page and the dialog again after calls that may end either.
            QPointer<BonsaiDetailScreen> self(page);
            QPointer<EntryDialog> dialogGuard(dialog);
            // The 1 marks the work as done and the date is given in milliseconds since the epoch.
            // The object is not const because storeNewWork() takes it by plain reference.
            Travail travail(page->m_bonsai.uuid(), type.uuid(), comment->value().trimmed(), 1,
                            choice->date.toMSecsSinceEpoch());
            if (!storeNewWork(page, travail, type))
                return;
            if (!dialogGuard)
                return;
            // Reached only when the work is stored; after a failure the form stays open for
            // another try.
            dialog->accept();
            if (!self)
                return;
            // The mix is asked for straight away, without a question first, since the work was
            // recorded a moment ago.
            if (type.hasSubstrat())
                enterMix(self, type, travail, false);
            // Does not wait for the mix: the list shows the new work now, and the follow-up loads
            // the page once more when it ends. The page is tested again because enterMix() has run
            // in between.
            if (self)
                showNewWork(self, travail);
        });
    dialog->open();
    return dialog;
}

// ------------------------------------------------------------------ plan

EntryDialog *BonsaiDetailDialogs::plan(BonsaiDetailScreen *page)
{
    // A planned work starts one week ahead: 604800 seconds are 7 × 86400. The picker goes up to 1
    // January 2100.
    const NewWorkForm form =
        newWorkForm(page, QStringLiteral("Planifier une intervention"), QStringLiteral("planInterventionDialog"),
                    Clock::now().addSecs(604800), [] { return QDate(2100, 1, 1); });
    EntryDialog *dialog = form.dialog;
    // The reminder fields replace the whole list at each change, and the save step reads it at the
    // click. It is shared because both happen after this function has returned.
    auto reminderDays = std::make_shared<QList<int>>();
    dialog->content()->addWidget(boldText(QStringLiteral("Rappels personnalisés (jours avant)"), form.content));
    dialog->content()->addWidget(new ReminderFields(
        {}, [reminderDays](const QList<int> &days) { *reminderDays = days; }, form.content));

    const auto save = [dialog, choice = form.choice, comment = form.comment, reminderDays](BonsaiDetailScreen *page,
                                                                                           const TacheType &type) {
        QPointer<BonsaiDetailScreen> self(page);
        QPointer<EntryDialog> dialogGuard(dialog);
        const QList<int> days = distinctAscending(*reminderDays);
        // Stays unset when no reminder was entered, so the work is stored without reminders and
        // not with an empty JSON list.
        std::optional<QString> daysJson;
        if (!days.isEmpty())
            daysJson = ReminderFields::toJson(days);
        Travail travail(page->m_bonsai.uuid(), type.uuid(), comment->value().trimmed(), 0,
                        choice->date.toMSecsSinceEpoch(), {.remindersJson = daysJson});
        // The work and its reminders are stored together, or neither.
        if (!storeNewWork(page, travail, type))
            return;
        if (!dialogGuard)
            return;
        dialog->accept();
        // Unlike recordDone(), no mix is asked for here, even for a type with a substrate: the
        // work has not been done yet.
        if (self)
            showNewWork(self, travail);
    };
    addNewWorkButtons(page, form, save);
    dialog->open();
    return dialog;
}

// ------------------------------------------------------------------ edit

EntryDialog *BonsaiDetailDialogs::edit(BonsaiDetailScreen *page, const Travail &travail)
{
    // The dialog is given the types the page has already loaded, so opening it needs no reading of
    // them here.
    auto *dialog = new TravailEditDialog(page, travail, page->m_tacheTypes, {});
    QPointer<BonsaiDetailScreen> self(page);
    // Moving from a type with a substrate to one without drops the work's mix: say so first.
    dialog->askBeforeDroppingComposition([self](const std::exception &e) {
        tellFailure(self,
                    {.told = QStringLiteral("L’intervention n’a pas été enregistrée : "),
                     .logged = QStringLiteral("⚠️ Lecture de la composition échouée : ")},
                    e);
    });
    // With the page as context, the connection is dropped when the page is destroyed, even if the
    // dialog still exists.
    QObject::connect(dialog, &TravailEditDialog::saveRequested, page, [self, dialog] {
        if (!self)
            return;
        // The helper is given two ways back to the page: a full reload, and a callback that
        // receives the work as saved.
        EditedWorkSave::save(
            self, dialog, self->m_bonsai.nom(), [self] { self->loadAll(); },
            [self](const Travail &saved, const TacheType &, bool askForMix) {
                // Replaces the page's own copy of the work, so that the rebuild() below can redraw
                // the cards without reading the database.
                for (Travail &t : self->m_travaux)
                    if (t.uuid() == saved.uuid())
                        t = saved;
                // Null when the type is not among those the page loaded; the cards are then simply
                // redrawn.
                const TacheType *savedType = loadedType(self->m_tacheTypes, saved.tacheTypeUuid());
                if (savedType && askForMix) {
                    // Here the user is asked first, as the work existed before this edit. The load
                    // that follows refreshes the page at once, and another comes when the
                    // follow-up ends.
                    enterMix(self, *savedType, saved, true);
                    if (self)
                        self->loadAll();
                } else {
                    self->rebuild();
                }
            });
    });
    dialog->open();
    return dialog;
}

// ---------------------------------------------------------------- delete

void BonsaiDetailDialogs::deleteTravail(BonsaiDetailScreen *page, const Travail &travail)
{
    // The work is captured as a copy: the page's list, from which the reference may come, can be
    // replaced by a load while the question is open.
    ConfirmDialog::confirm(page,
                           {QStringLiteral("Supprimer l’intervention ?"),
                            QStringLiteral("Cette action est irréversible."), QStringLiteral("Supprimer"),
                            QStringLiteral("Annuler")},
                           [page, travail] { deleteTravailConfirmed(page, travail); });
}

void BonsaiDetailDialogs::deleteTravailConfirmed(BonsaiDetailScreen *page, const Travail &travail)
{
    QPointer<BonsaiDetailScreen> self(page);
    try {
        WorkActions::remove(travail.uuid());
    } catch (const std::exception &e) {
        tellFailure(self,
                    {.told = QStringLiteral("L’intervention n’a pas été supprimée : "),
                     .action = FailedAction::Delete,
                     .logged = QStringLiteral("⚠️ deleteTravail: ")},
                    e);
    }
    // Reloaded after a failure as well, so that the list shows what the database really holds.
    if (self)
        self->loadAll();
}

// ---------------------------------------------------------------- photos

QStringList BonsaiDetailDialogs::pickMultiplePhotoPathsForTravail()
{
    QStringList paths;
    // Empty paths are dropped, so that for the caller an empty list has one meaning: nothing to
    // add.
    for (const QString &path : Pickers::pickImages(true))
        if (!path.isEmpty())
            paths.append(path);
    return paths;
}

void BonsaiDetailDialogs::addPhotos(BonsaiDetailScreen *page, const Travail &travail)
{
    QPointer<BonsaiDetailScreen> self(page);
    const QStringList paths = pickMultiplePhotoPathsForTravail();
    // The file dialog is modal: the page may have been closed behind it.
    if (paths.isEmpty() || !self)
        return;

    try {
        // The work may have gone since the page was drawn: its pictures would
        // then belong to nothing.
        if (!TravailRepository::instance().fetchTravailByUuid(travail.uuid())) {
            showErrorSnackBar(page, QStringLiteral("Cette intervention n’existe plus : aucune photo n’a été ajoutée."));
            // Reading the page again takes the vanished work's card off the list.
            page->loadAll();
            return;
        }
    } catch (const std::exception &e) {
        tellFailure(page,
                    {.told = QStringLiteral("Aucune photo n’a été ajoutée : "),
                     .logged = QStringLiteral("⚠️ Ajout de photos impossible : ")},
                    e);
        return;
    }
    // Each file succeeds or fails by itself. With three files picked and one refused, `added`
    // holds two records and `failed` one reason; the page gains two pictures, and the message
    // gives the reason followed by the count of the two that went in.
    QList<PhotoRecord> added;
    QStringList failed;
    for (const QString &path : paths) {
        // The photo service refuses a file that does not decode whole, with
        // its reason; the others still go in.
        try {
            added.append(PhotoService::addTravailPhoto(path, travail.uuid()));
        } catch (const std::exception &e) {
            LOG_CONSOLE(Warning, QStringLiteral("⚠️ Photo non ajoutée (%1) : %2").arg(path, errorText(e)));
            failed.append(failureText(e));
        }
    }
    // The new records are put straight into the page's map, which spares a full load; raising
    // m_photoVersion tells the photos section that pictures have changed.
    if (self && !added.isEmpty()) {
        // A work that has no entry in the map yet gets an empty list here before the pictures are
        // appended.
        self->m_travailPhotos[travail.uuid()].append(added);
        ++self->m_photoVersion;
        self->rebuild();
    }
    LOG_CONSOLE(Info,
                QStringLiteral("✅ ") + QString::number(added.size())
                    + QStringLiteral(" photo(s) ajoutée(s) à l'intervention ") + travail.uuid());
    if (self && !failed.isEmpty())
        showErrorSnackBar(
            self,
            QStringLiteral("Photo%1 non ajoutée%1 : ").arg(pluralEnding(failed.size()))
                + failed.join(QStringLiteral(" ; "))
                + (added.isEmpty()
                       ? QString()
                       : QStringLiteral(" (%1 autre%2 ajoutée%2)").arg(added.size()).arg(pluralEnding(added.size()))));
}

// ------------------------------------------------------------- substrate

void BonsaiDetailDialogs::enterMix(BonsaiDetailScreen *page, const TacheType &type, const Travail &travail,
                                   bool askFirst)
{
    QPointer<BonsaiDetailScreen> self(page);
    // Called by the follow-up when it links a pot, so the banner can change at once, before the
    // closing load. It holds the guard because that may be long after this function has returned.
    const auto linked = [self](const Pot &pot) {
        if (self)
            self->takeLinkedPot(pot);
    };
    WorkFollowUp::enterMix(page, travail, type,
                           {.askFirst = askFirst, .currentPot = page->m_potAssocie, .potLinked = linked},
                           [self, uuid = travail.uuid()] {
                               if (!self)
                                   return;
                               // Back on the page, the keyboard is on the work the follow-up was about.
                               self->focusWorkAfterLoad(uuid);
                               // The focus is asked for before the load starts: showLoaded() looks
                               // for a waiting work once the new cards are built, and a request
                               // made afterwards could miss it.
                               self->loadAll();
                           });
}

} // namespace ormelune
