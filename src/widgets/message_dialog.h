#pragma once

#include <QString>

class QWidget;

namespace ormelune {

class OverlayDialog;

// A short message over the page with one "OK" button (a click outside and
// Escape close it too). Returns at once; the dialog deletes itself.
//
// Usage: showMessageDialog(this, QStringLiteral("Nom déjà utilisé"), text, QStringLiteral("nameTakenDialog"));
OverlayDialog *showMessageDialog(QWidget *context, const QString &title, const QString &text,
                                 const QString &objectName = QStringLiteral("messageDialog"));

} // namespace ormelune
