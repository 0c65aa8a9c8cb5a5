/*
 * Turns typed text into numbers and numbers into text. Both readers trim, answer Empty for blank
 * text, parse under the strict C locale and test the sign last, so "-abc" is NotANumber rather
 * than Negative. shownDecimal only swaps the separator in what formatDecimal writes.
 */
#include "utils/number_text.h"
#include "utils/french_locale.h"

#include <QLocale>
#include <cmath>

namespace ormelune {

namespace NumberText {

namespace {

QLocale strictC()
{
    // The C locale groups digits with commas: without the reject option, readWhole would take
    // "1,234" as 1234.
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::RejectGroupSeparator | QLocale::OmitGroupSeparator);
    return c;
}

} // namespace

Reading<double> readDecimal(const QString &text)
{
    QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    // The French way of writing decimals is the one growers use; one comma
    // stands for the point, anything more is not a number.
    const qsizetype commas = t.count(QLatin1Char(','));
    // A comma beside a point is refused too, as in "1.234,5".
    if (commas > 1 || (commas == 1 && t.contains(QLatin1Char('.'))))
        return {Outcome::NotANumber, std::nullopt};
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = strictC().toDouble(t, &ok);
    if (!ok || !std::isfinite(v))
        return {Outcome::NotANumber, std::nullopt};
    if (v < 0)
        return {Outcome::Negative, std::nullopt};
    return {Outcome::Value, v == 0 ? 0.0 : v}; // no "-0.0"
}

Reading<qint64> readWhole(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    bool ok = false;
    const qint64 v = strictC().toLongLong(t, &ok);
    if (!ok)
        return {Outcome::NotANumber, std::nullopt};
    if (v < 0)
        return {Outcome::Negative, std::nullopt};
    return {Outcome::Value, v};
}

QString formatDecimal(double value)
{
    // Gives empty text, which readDecimal reads as Empty.
    if (!std::isfinite(value))
        return {};
    const double magnitude = std::fabs(value);
    // Zero is under 1e-6 too, so it is excepted here and comes out as "0.0"; 0.0000005 becomes
    // "5e-07".
    if (value != 0 && (magnitude >= 1e21 || magnitude < 1e-6))
        return QLocale::c().toString(value, 'e', QLocale::FloatingPointShortest);
    QString text = QLocale::c().toString(value, 'f', QLocale::FloatingPointShortest);
    if (!text.contains(QLatin1Char('.')))
        text += QStringLiteral(".0");
    return text;
}

QString shownDecimal(double value)
{
    return formatDecimal(value).replace(QLatin1Char('.'), QLatin1Char(','));
}

QString shownFixed(double value, int decimals)
{
    return FrenchLocale::locale().toString(value, 'f', decimals);
}

} // namespace NumberText

} // namespace ormelune
