#include "utils/french_collation.h"
#include "utils/french_locale.h"

#include <QCollator>
#include <QLocale>

namespace ormelune {

int FrenchCollation::compare(QStringView a, QStringView b)
{
    // One collator per thread: a collator is not safe to share while it
    // compares, and SQLite may sort on the thread of whichever caller runs
    // the statement.
    thread_local const QCollator collator = [] {
        QCollator c(FrenchLocale::locale());
        c.setCaseSensitivity(Qt::CaseInsensitive);
        c.setNumericMode(false);
        return c;
    }();
    const int order = collator.compare(a, b);
    if (order != 0)
        return order;
    // Level for the reader ("erable" and "Érable"): still one fixed order,
    // which a stable sort and SQLite both need.
    return a.compare(b);
}

} // namespace ormelune
