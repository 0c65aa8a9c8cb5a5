#pragma once

#include <QString>

namespace ormelune {

// What a database file holds, found without changing it: the file is read,
// never created, repaired or locked for writing.
class DatabaseFileCheck
{
public:
    enum class Content
    {
        Missing,      // no file there
        Empty,        // zero bytes (a failed copy, a sync tool, a full disk)
        NotADatabase, // not an SQLite file at all
        Damaged,      // an SQLite file that cannot be read whole
        NotOrmelune,  // a readable SQLite file without any table of ours
        Ormelune,     // holds our tables (and passed quick_check when asked)
        Unknown,      // could not tell (locked, a journal to roll back…)
    };

    // `thorough` adds SQLite's quick_check of every page; without it only the
    // header and the list of tables are read. The file is read as it lies on
    // the disk, without locks and without playing back a journal beside it:
    // that is the open's business, and a read-only look could not do it.
    static Content inspect(const QString &path, bool thorough);

    // A copy that can serve as the collection: it opens as an Ormelune
    // database and passes quick_check.
    static bool isSoundCopy(const QString &path);
};

} // namespace ormelune
