namespace ormelune {

#pragma once

// Ormelune speaks French whatever language the desktop is set to. Qt takes
// the language of its own dialogs (a file dialog's dates, sizes and column
// names) from the system locale, which it reads from the environment once,
// when the first locale is asked for. This sets that environment to French
// (the character set the session uses for file names stays as it is), then
// makes French the default locale.
//
// Usage: FrenchEnvironment::apply();   // first thing in main, before QApplication
namespace FrenchEnvironment {

void apply();

} // namespace FrenchEnvironment

} // namespace ormelune
