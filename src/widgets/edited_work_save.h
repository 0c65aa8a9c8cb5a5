#pragma once

#include "models/tache_type.h"
#include "models/travail.h"

#include <QString>
#include <functional>

class QWidget;

namespace ormelune {

class TravailEditDialog;

// What every page that edits a work in TravailEditDialog does once its
// "Enregistrer" is pressed, so that they save, fail and go on alike.
namespace EditedWorkSave {

// The work as it was stored, its type, and whether its mix is to be asked
// for next (WorkActions::Next::AskForMix).
using Saved = std::function<void(const Travail &saved, const TacheType &type, bool askForMix)>;

// Saves the dialog's work (WorkActions::save, its reminders worded with
// `treeName`). A failure is logged and told ("❌ L’intervention n’a pas été
// enregistrée : …"), and the dialog stays open for another try. Otherwise
// the dialog closes: a work gone meanwhile is told ("Cette intervention
// n’existe plus : rien n’a été enregistré.") and `gone` runs, so the page
// reads its list again; a saved work goes to `saved`. Neither runs once
// `page` is gone.
void save(QWidget *page, TravailEditDialog *dialog, const QString &treeName, const std::function<void()> &gone,
          const Saved &saved);

} // namespace EditedWorkSave

} // namespace ormelune
