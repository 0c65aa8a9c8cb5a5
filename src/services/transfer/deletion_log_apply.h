#pragma once

#include <QString>
#include <QStringList>

namespace ormelune {

// Applies here a deletion the log suggests (made on another installation and
// brought in by an import): the object goes through the same delete as the
// page that deletes such an object, with its whole cascade (works, photos,
// reminders, folders) and its tombstone, which keeps its first date.
namespace DeletionLogApply {

// The types a suggestion can be applied to, in the order the log shows their
// groups.
QStringList knownTypes();
bool isKnown(const QString &type);

// Deletes the object `uuid` of `type`. An object already gone is no error.
// Returns false, having changed nothing, for a type outside knownTypes().
// Throws what the delete throws; the delete's transaction is then rolled back.
bool apply(const QString &type, const QString &uuid);

} // namespace DeletionLogApply

} // namespace ormelune
