#pragma once

#include "utils/errors.h"

// The text of any exception without the "❌" a shown message begins with, for
// a message that quotes it as its reason.
inline QString unmarkedErrorText(const std::exception &e)
{
    static const QString mark = QStringLiteral("❌");
    QString text = errorText(e).trimmed();
    if (text.startsWith(mark))
        text = text.mid(mark.size()).trimmed();
    return text;
}
