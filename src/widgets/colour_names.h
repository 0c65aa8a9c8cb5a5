#pragma once

#include <QString>

class QColor;

namespace ormelune {

namespace ColourNames {

// A swatch's colour in French words, as a screen reader reads the swatch
// ("Gris bleu"); "Couleur personnalisée" for a colour of neither the
// programmes' nor the task types' swatches.
QString of(const QColor &color);

} // namespace ColourNames

} // namespace ormelune
