#pragma once

#include "models/tache_type.h"
#include "models/travail.h"
#include "services/care/suivi_soins_model.h"
#include "widgets/overlay_dialog.h"

#include <QList>

namespace ormelune {

// The detail of one cell of the care follow-up: for a task type and a month
// of a year, the works done, those planned by hand and the programme steps,
// each list in its order of days. A bottom sheet opening at half the window
// whose content scrolls and can take between 30 % and 85 % of it.
class CellDetailSheet : public OverlayDialog
{
public:
    // `model` names the types of the works; it is read here only.
    CellDetailSheet(int year, const TacheType &type, int month, QList<Travail> done, QList<Travail> manual,
                    QList<SuiviSoinsModel::ProgrammeEntry> programme, const SuiviSoinsModel &model, QWidget *context);
};

} // namespace ormelune
