#pragma once

namespace ormelune {

// A screen reader's view of a WorkCardList: a list whose items are its
// cards (the tree's name, then the task type, status and day), each holding
// its parts as buttons named as the list names them ("Ouvrir bonsaï",
// "Modifier"…) that a press activates as a click does. Installed once by
// the first list made.
namespace WorkCardAccessible {

void install();

} // namespace WorkCardAccessible

} // namespace ormelune
