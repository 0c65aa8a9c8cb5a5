#pragma once

#include "utils/errors.h"

namespace ormelune {

// The text of any exception without the "❌" a shown message begins with, for
// a message that quotes it as its reason after a colon, where French starts
// with a small letter ("… : le disque est plein").
inline QString unmarkedErrorText(const std::exception &e)
{
    QString text = reasonText(e).trimmed();
    if (text.size() > 1 && text.at(0).isUpper() && text.at(1).isLower())
        text[0] = text.at(0).toLower();
    return text;
}

} // namespace ormelune
