/*
 * Finds a colour's French name by an exact match in a fixed table; a shade one step away from an
 * entry gets the general name, not the nearest one.
 */
#include "widgets/colour_names.h"

#include <QColor>
#include <QHash>

namespace ormelune {

namespace ColourNames {

QString of(const QColor &color)
{
    // Built once, at the first call, and only read afterwards. Each key must appear once, as red,
    // green and blue without alpha.
    static const QHash<QRgb, QString> names{
        // The programmes'.
        {0x607D8B, QStringLiteral("Gris bleu")},
        {0x9C27B0, QStringLiteral("Violet")},
        {0xE64A19, QStringLiteral("Orange brûlé")},
        {0x2E7D32, QStringLiteral("Vert foncé")},
        {0x1565C0, QStringLiteral("Bleu foncé")},
        {0x8D6E63, QStringLiteral("Brun clair")},
        {0xF57F17, QStringLiteral("Ocre")},
        {0x00838F, QStringLiteral("Bleu canard")},
        // The task types'.
        {0xF44336, QStringLiteral("Rouge")},
        {0xE91E63, QStringLiteral("Rose")},
        {0x673AB7, QStringLiteral("Violet foncé")},
        {0x3F51B5, QStringLiteral("Indigo")},
        {0x2196F3, QStringLiteral("Bleu")},
        {0x03A9F4, QStringLiteral("Bleu clair")},
        {0x00BCD4, QStringLiteral("Cyan")},
        {0x009688, QStringLiteral("Sarcelle")},
        {0x4CAF50, QStringLiteral("Vert")},
        {0x8BC34A, QStringLiteral("Vert clair")},
        {0xCDDC39, QStringLiteral("Vert citron")},
        {0xFFEB3B, QStringLiteral("Jaune")},
        {0xFFC107, QStringLiteral("Ambre")},
        {0xFF9800, QStringLiteral("Orange")},
        {0xFF5722, QStringLiteral("Orange foncé")},
        {0x795548, QStringLiteral("Marron")},
        {0x9E9E9E, QStringLiteral("Gris")},
        {0x000000, QStringLiteral("Noir")},
    };
    // rgb() sets the alpha byte to FF, so 0xFF607D8B must be cut to 0x607D8B or no key would
    // match. Transparency therefore doesn't change the name.
    return names.value(color.rgb() & 0xFFFFFF, QStringLiteral("Couleur personnalisée"));
}

} // namespace ColourNames

} // namespace ormelune
