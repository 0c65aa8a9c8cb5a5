#include "storage/text_bounds.h"

#include "utils/errors.h"
#include "utils/visible_characters.h"

#include <QHash>
#include <QLocale>

namespace ormelune {

namespace {

const QHash<QString, int> &bounds()
{
    static const QHash<QString, int> table = {
        {QStringLiteral("travail.commentaire"), TextBounds::kText},
        {QStringLiteral("substrat.description"), TextBounds::kText},
    };
    return table;
}

} // namespace

int TextBounds::of(const QString &table, const QString &column)
{
    return bounds().value(table + QLatin1Char('.') + column, 0);
}

bool TextBounds::exceeds(const QString &text, int bound)
{
    // No character counts for more than a picture: a short text is never
    // read through.
    if (text.size() * VisibleCharacters::kPictureWeight <= bound)
        return false;
    return VisibleCharacters::count(text, bound, VisibleCharacters::kPictureWeight) > bound;
}

QString TextBounds::boundText(int bound)
{
    return QStringLiteral("%1 caractères au plus (un émoji compte pour %2)")
        .arg(QLocale(QLocale::French).toString(bound))
        .arg(VisibleCharacters::kPictureWeight);
}

void TextBounds::require(const QString &fieldName, const QString &table, const QString &column,
                         const std::optional<QString> &text, const std::optional<QString> &stored)
{
    const int bound = of(table, column);
    if (bound <= 0 || !text || !exceeds(*text, bound) || (stored && *stored == *text))
        return;
    throw AppError::forGrower(QStringLiteral("« %1 » : %2.").arg(fieldName, boundText(bound)));
}

} // namespace ormelune
