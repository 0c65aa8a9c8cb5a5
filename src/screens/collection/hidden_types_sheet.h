#pragma once

#include "models/tache_type.h"
#include "widgets/overlay_dialog.h"

#include <QList>
#include <QSet>
#include <QString>

namespace ormelune {

// "Types affichés dans la liste": a sheet rising from the bottom with every
// task type, grouped by category, each with a box that keeps its works in
// the tree page's list or hides them. "Tout afficher" checks every box; only
// "Appliquer" accepts the sheet, whose `hiddenTypeUuids()` is then the
// choice to keep. Its grip sets its height.
class HiddenTypesSheet : public OverlayDialog
{
    Q_OBJECT

public:
    HiddenTypesSheet(QWidget *context, const QList<TacheType> &tacheTypes, const QSet<QString> &hidden);

    // The types unchecked now.
    const QSet<QString> &hiddenTypeUuids() const { return m_hidden; }

private:
    QSet<QString> m_hidden;
};

} // namespace ormelune
