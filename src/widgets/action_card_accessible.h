#pragma once

namespace ormelune {

// A screen reader's view of an ActionCardList: a list whose items are its
// cards (read by their name, then their description), each holding its
// buttons named by their words, which a press activates as a click does.
// Installed once by the first list made.
namespace ActionCardAccessible {

void install();

} // namespace ActionCardAccessible

} // namespace ormelune
