#pragma once

#include <QString>

namespace ormelune {

// Which pot a tree stands in, as the tree's page and a repotting set it.
namespace TreePotLink {

// The tree now stands in `potUuid`.
void link(const QString &bonsaiUuid, const QString &potUuid);
// The tree stands in no pot.
void unlink(const QString &bonsaiUuid);

} // namespace TreePotLink

} // namespace ormelune
