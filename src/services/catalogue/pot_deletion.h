#pragma once

#include <QString>

namespace ormelune {

// Deleting a pot reaches beyond its row: the trees that stood in it, its
// pictures and their folder.
namespace PotDeletion {

// The pot, its photo rows and tombstone, and the trees' link to it in one
// transaction; its pictures' folder once that is committed.
void deletePot(const QString &uuid);

} // namespace PotDeletion

} // namespace ormelune
