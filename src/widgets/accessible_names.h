#pragma once

#include <QString>

class QApplication;
class QWidget;

namespace ormelune {

// What a screen reader says for a control: its words. A button that shows
// only a glyph or an icon ("←", "⋮", "✓", a pencil) is read by what its
// tooltip says it does, and follows that tooltip when it changes (a
// "Lecture"/"Pause" button); the key named in the tooltip ("(Ctrl+S)") is
// left out of the name. A name given on purpose with setAccessibleName stays.
//
// Usage: AccessibleNames::install(app);   // once, before the first window
namespace AccessibleNames {

void install(QApplication &app);

// True when `text` says something in words (a letter or a digit), not a
// glyph, an emoji or an arrow alone.
bool isWords(const QString &text);

// `tip` without the key a shortcut adds at its end ("Enregistrer (Ctrl+S)").
QString withoutKey(const QString &tip);

// Names `widget` as its tooltip says, now and whenever the tooltip changes,
// when it shows no words of its own. For the controls that are not buttons
// (a painted tile, a swatch): buttons are followed by install().
void followToolTip(QWidget *widget);

// Names a card drawn with labels inside it (a tile, a row that opens) by
// the words of its labels, top to bottom, when nothing named it on purpose;
// called again, it follows what the labels say now.
void nameFromLabels(QWidget *card);

} // namespace AccessibleNames

} // namespace ormelune
