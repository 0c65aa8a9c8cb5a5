#pragma once

#include <QString>

class QWidget;

namespace ormelune {

class OverlayDialog;

// The message shown once a file was written for the grower (an export, a
// PDF sheet): `title` above the file's name and folder, with "Ouvrir" (the
// file in its usual application), "Afficher dans le dossier" (the folder
// that holds it) and "Fermer", which holds the keyboard and which Return
// presses. Returns at once; the dialog deletes itself.
//
// Usage: showWrittenFileDialog(this, QStringLiteral("PDF exporté"), path, QStringLiteral("pdfExportedDialog"));

// Whether the title already names the file, which the dialog then does not
// say a second time.
enum class WrittenFileTitle
{
    Plain,
    NamesFile
};

OverlayDialog *showWrittenFileDialog(QWidget *context, const QString &title, const QString &path,
                                     const QString &objectName = QStringLiteral("writtenFileDialog"),
                                     WrittenFileTitle titleKind = WrittenFileTitle::Plain);

} // namespace ormelune
