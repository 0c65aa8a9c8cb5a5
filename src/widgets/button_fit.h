#pragma once

#include <QFont>

class QAbstractButton;

namespace ormelune {

// Sizes that Qt does not work out by itself for a button.
namespace ButtonFit {

// Keeps `button` wide enough for its text in `weight`, the weight its style
// sheet gives it when checked: Qt sizes a button for its unchecked font only,
// and a selected chip would cut its bolder label. Call after the style sheet.
void reserveCheckedWeight(QAbstractButton *button, QFont::Weight weight);

} // namespace ButtonFit

} // namespace ormelune
