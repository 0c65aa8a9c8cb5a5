#pragma once

#include "models/espece_pack.h"

#include <functional>

class QWidget;

namespace ormelune {

class ExpandTile;

// The tiles of the pack import's result, one per species to look at.
namespace PackImportTiles {

// A species of the pack already here under its uuid: its differences and
// the update from the pack.
ExpandTile *newMatchTile(const PackMatch &m, QWidget *parent, std::function<void()> onApply);
// A pack species whose name matches a local one under another uuid: both
// sheets side by side, kept apart or merged.
ExpandTile *newCandidateTile(const PackCandidate &c, QWidget *parent, std::function<void()> onKeep,
                             std::function<void()> onMerge);

} // namespace PackImportTiles

} // namespace ormelune
