#pragma once

#include "models/tache_type.h"
#include "models/travail.h"
#include "widgets/tache_type_selector_field.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QWidget;

namespace ormelune {

class BonsaiDetailScreen;
class BoundedLineEdit;
class EntryDialog;

// The dialogs through which the tree page records, plans, edits, deletes
// and illustrates the tree's works. Each returns at once; what follows a
// write never runs once its dialog or the page is gone.
class BonsaiDetailDialogs
{
public:
    // "Ajouter une intervention réalisée".
    static EntryDialog *recordDone(BonsaiDetailScreen *page);
    // "Planifier une intervention".
    static EntryDialog *plan(BonsaiDetailScreen *page);
    // "Modifier l'intervention".
    static EntryDialog *edit(BonsaiDetailScreen *page, const Travail &travail);
    // Asks, then deletes the work and reloads the page.
    static void deleteTravail(BonsaiDetailScreen *page, const Travail &travail);
    static void deleteTravailConfirmed(BonsaiDetailScreen *page, const Travail &travail);
    // Copies the pictures picked on the disk into the work's folder.
    static void addPhotos(BonsaiDetailScreen *page, const Travail &travail);

    // A work of a type with a substrate mode, just done: its mix, then after
    // a repotting the tree's pot; the page reloads at the end.
    static void enterMix(BonsaiDetailScreen *page, const TacheType &type, const Travail &travail, bool askFirst);

    // The file dialog for several pictures; empty when cancelled.
    static QStringList pickMultiplePhotoPathsForTravail();

private:
    // What the record-done and plan dialogs share: the type, a comment and
    // the day (from `start`, changed between 1 January 2000 and `lastDay()`
    // as it is when the picker opens); "Annuler" and "Enregistrer", which
    // before a type is chosen says it is required and takes the keyboard to
    // it; and the storing of the new work.
    struct NewWorkChoice
    {
        std::optional<TacheType> type;
        QDateTime date;
    };
    struct NewWorkForm
    {
        EntryDialog *dialog = nullptr;
        QWidget *content = nullptr;
        BoundedLineEdit *comment = nullptr;
        TacheTypeSelectorField *type = nullptr;
        QLabel *typeError = nullptr;
        std::shared_ptr<NewWorkChoice> choice;
    };
    static NewWorkForm newWorkForm(BonsaiDetailScreen *page, const QString &title, const QString &objectName,
                                   const QDateTime &start, std::function<QDate()> lastDay);
    static void addNewWorkButtons(BonsaiDetailScreen *page, const NewWorkForm &form,
                                  std::function<void(BonsaiDetailScreen *, const TacheType &)> save);
    // Stores the work with its reminders unless its tree is gone; false, the
    // reason shown, when nothing was stored.
    static bool storeNewWork(BonsaiDetailScreen *page, Travail &travail, const TacheType &type);
    // The list turns to the works like the one just stored (done or
    // planned), of every type, and is read again.
    static void showNewWork(BonsaiDetailScreen *page, const Travail &travail);

    static TacheTypeSelectorField *buildTacheTypeSelectorField(BonsaiDetailScreen *page, QWidget *parent,
                                                               std::function<void(const TacheType &)> onChosen,
                                                               const std::optional<TacheType> &shown,
                                                               const QString &label);
    static void showTacheTypePickerSheet(BonsaiDetailScreen *page, QWidget *context,
                                         const std::optional<TacheType> &shown, const QString &typed,
                                         std::function<void(const TacheType &)> onChosen);
};

} // namespace ormelune
