#pragma once

#include <QString>
#include <optional>

namespace ormelune {

// The number fields of the forms: what a grower types, read back as a value,
// and a stored value written so that it reads back to the same number.
namespace NumberText {

enum class Outcome
{
    Empty,
    Value,
    NotANumber,
    Negative
};

template <typename T>
struct Reading
{
    Outcome outcome = Outcome::Empty;
    std::optional<T> value; // set only for Outcome::Value
};

// A decimal number: blanks around it ignored, a sign and an exponent
// allowed, the decimal separator a point or one comma ("12,5" is 12.5).
// Grouping, several separators, infinities and NaN are not numbers; a
// negative value is told apart so that a size can refuse it.
Reading<double> readDecimal(const QString &text);
// A whole number (no separator at all), within 64 bits.
Reading<qint64> readWhole(const QString &text);

// The shortest text that reads back to `value`, a whole number ending in
// ".0" (12 → "12.0", 12.5 → "12.5"); very large or very small magnitudes
// are written with an exponent ("1e+308").
QString formatDecimal(double value);

// The same number as a grower reads it on a page or a sheet, with the French
// decimal comma ("35,0"); readDecimal reads it back.
QString shownDecimal(double value);
// A value rounded to `decimals` places, French style ("1,5", "1 234,5").
QString shownFixed(double value, int decimals);

} // namespace NumberText

} // namespace ormelune
