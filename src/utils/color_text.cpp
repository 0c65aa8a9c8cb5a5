/*
 * Checks the "#" and the length first, then reads the digits as one base-16 number whose bits
 * become the colour's channels.
 */
#include "utils/color_text.h"

#include <cctype>

namespace ormelune {

QColor colorFromText(const QString &text, const QColor &fallback, bool allowAlpha)
{
    const QString s = text.trimmed();
    const int digits = int(s.size()) - 1;
    if (!s.startsWith(QLatin1Char('#')) || !(digits == 6 || (allowAlpha && digits == 8)))
        return fallback;
    bool ok = false;
    const uint value = s.mid(1).toUInt(&ok, 16);
    // toUInt accepts a sign or "0x" prefix; only bare hexadecimal digits count.
    for (int i = 1; ok && i < s.size(); ++i)
        ok = std::isxdigit(static_cast<unsigned char>(s.at(i).toLatin1())) && s.at(i).unicode() < 128;
    if (!ok)
        return fallback;
    // Six digits leave the top byte, the alpha, at zero: "#102030" reads as 0x00102030, fully
    // transparent until the OR makes it 0xFF102030.
    if (digits == 6)
        return QColor::fromRgb(QRgb(0xFF000000u | value));
    return QColor::fromRgba(QRgb(value));
}

} // namespace ormelune
