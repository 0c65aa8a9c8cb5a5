#pragma once

#include <QString>

namespace ormelune {

// Why `text` may not be shown on a screen ("apostrophe typographique ’"…),
// or nothing when it may. Every screen a test opens is held to it.
QString forbiddenWordsIn(const QString &text);

// A text a test gives the collection as a grower would type it (an ASCII
// apostrophe, straight quotes): shown as typed, it is not held against the
// screen that draws it.
void spareGrowerText(const QString &text);

} // namespace ormelune
