#pragma once

#include "models/tache_type.h"

#include <QList>
#include <QString>
#include <optional>

class QLabel;
class QWidget;

namespace ormelune {

// Small pieces the dialogs that add or edit a work share.
namespace WorkDialogParts {

// The reminder days without repeats, smallest first.
QList<int> distinctAscending(QList<int> days);
// A bold, word-wrapped plain-text label.
QLabel *boldText(const QString &text, QWidget *parent);
// The type of `types` with this uuid, if any.
const TacheType *loadedType(const QList<TacheType> &types, const std::optional<QString> &uuid);

} // namespace WorkDialogParts

} // namespace ormelune
