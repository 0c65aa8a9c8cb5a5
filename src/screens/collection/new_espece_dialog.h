#pragma once

#include "models/espece.h"
#include "widgets/overlay_dialog.h"

#include <QList>
#include <QPointer>
#include <QString>

namespace ormelune {

// "Nouvelle espèce", opened from the tree form: a name (what was typed in
// the species field), a description and a type, stored as a new species
// sheet on "Ajouter" (or the sheet that already bears that name). A failure
// keeps the dialog open with what was typed and says so on `context`.
class NewEspeceDialog : public OverlayDialog
{
    Q_OBJECT

public:
    NewEspeceDialog(QWidget *context, const QString &typedName);

Q_SIGNALS:
    // The sheet stored (or found) under the name, with every sheet read again.
    void especeAdded(const QString &uuid, const QList<Espece> &especes);

private:
    QPointer<QWidget> m_context;
};

} // namespace ormelune
