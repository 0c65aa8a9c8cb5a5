#pragma once

#include <QStringList>

class QWidget;

namespace ormelune {

// What a screen reader says a widget is called: its accessible name as the
// accessibility tree gives it.
QString accessibleNameOf(QWidget *widget);

// The names of the items a view gives the accessibility tree (a grid's
// cards, a list's rows), in order.
QStringList accessibleItemsOf(QWidget *view);

// What a screen reader meets under `root` (itself included) that it cannot
// read: a control or dialog named '' or by a glyph alone, a field without
// its label, a list or grid with items that shows none. Each as
// "<role> « name » (objectName, class)"; empty when all is named.
QStringList unnamedControls(QWidget *root);

} // namespace ormelune
