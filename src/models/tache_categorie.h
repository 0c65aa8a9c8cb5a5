#pragma once

#include <QString>

namespace ormelune {

// The categories of task types are stored as keys ("mise_en_forme",
// "sante"); the grower reads their names.
namespace TacheCategorie {

// "mise_en_forme" → "Mise en forme"; a key this program does not know is
// shown readable too ("soin_special" → "Soin special").
QString label(const QString &key);

} // namespace TacheCategorie

} // namespace ormelune
