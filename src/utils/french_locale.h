#pragma once

#include <QLocale>

namespace ormelune {

// The program speaks the French of France whatever the desktop is set to:
// its numbers ("1 234,5"), its dates ("samedi 14 mars 2026") and its sorting
// all come from this one locale.
namespace FrenchLocale {

QLocale locale();

// Makes it the default of every QLocale built afterwards, Qt's own widgets
// and dialogs included.
void makeDefault();

} // namespace FrenchLocale

} // namespace ormelune
