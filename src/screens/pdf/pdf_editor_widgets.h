#pragma once

#include "repositories/travail_repository.h"

#include <QString>

class QFrame;
class QLabel;
class QLayout;
class QScrollArea;
class QWidget;

namespace ormelune {

// What the PDF editor's tabs and dialogs share: their cards, titles and
// scrolling pages, and how a work row names itself.
namespace PdfEditorWidgets {

QFrame *card(QWidget *parent = nullptr);
// Bold text; `px` > 0 sets its pixel size.
QLabel *boldLabel(const QString &text, int px = 0);
// A frameless scroll area whose content follows its width.
QScrollArea *scrolling(QWidget *content);

// The work's task label, "Travail" when it has none.
QString travailLabel(const TravailWithType &travail);

} // namespace PdfEditorWidgets

} // namespace ormelune
