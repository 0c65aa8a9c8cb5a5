#pragma once

#include <QString>
#include <QStringView>

namespace ormelune {

// The order in which a French reader expects names (species, trees, pots,
// substrates, task types): accented letters with their plain letter
// ("Érable" among the E, "Cèdre" before "Cyprès"), ligatures as their two
// letters ("Cœur" as "Coeur"), capitals and small letters together. Names
// that differ only by accents or case keep a fixed order between them.
//
// The same order serves SQLite: every connection registers it under
// `kSqlName`, so a query sorts with "ORDER BY nom COLLATE FRENCH". It lives
// in the connection only; nothing in the database file names it (no index,
// view or column default), so the file stays readable by any SQLite tool.
class FrenchCollation
{
public:
    static constexpr const char *kSqlName = "FRENCH";

    // Negative, zero or positive, as a is before, level with or after b.
    static int compare(QStringView a, QStringView b);
    static bool less(const QString &a, const QString &b) { return compare(a, b) < 0; }
};

} // namespace ormelune
