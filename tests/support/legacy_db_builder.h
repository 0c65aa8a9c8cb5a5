#pragma once

#include <QString>
#include <QStringList>

namespace ormelune {

// Writes database files in the forms that earlier builds of the program left
// on growers' disks, straight through SQLite (never through the program's own
// access layer, so a fixture cannot share a fault with the code it tests).
//
// Every fixture holds the same small collection: two species, two pots, three
// trees, task types, works, photos, two substrates and a work's mix lines, all
// linked to each other, in the key scheme of its version (integer ids before
// 14, uuids since). Names and comments are unique, so a link can be checked by
// the name it resolves to.
class LegacyDbBuilder
{
public:
    struct Options
    {
        // Versions below 20: the seed's "Greffe de branches" row is present
        // beside its duplicate.
        bool targetTaskType = true;
        // Versions 16 to 20: the care-programme tables exist (with duplicate
        // links). Files that never had them must open just as well.
        bool cultureTables = true;
        // Versions 16 to 18: the legacy page references lack a column, so the
        // step that carries them over fails.
        bool brokenReferences = false;
    };

    // Writes a new file at `path` (which must not exist) at `version` (13 to 20).
    static void write(const QString &path, int version, const Options &options);
    static void write(const QString &path, int version) { write(path, version, Options{}); }

    // A version-13 file whose rows break the old assumptions: NULL and
    // duplicate ids, links to nothing, text in integer columns, a tree without
    // name, a work without date, two species of one name, rows that already
    // carry a uuid (one of them twice).
    static void writeVersion13WithBadRows(const QString &path);

    // Plain access to any SQLite file for checks.
    static void exec(const QString &path, const QString &sql);
    // Each row as its values joined by "|" (NULL shown as "∅"), sorted.
    static QStringList dump(const QString &path, const QString &sql);
    static QString scalar(const QString &path, const QString &sql);
    static int userVersion(const QString &path);
    static QStringList columns(const QString &path, const QString &table);

    // The two task types of the duplicate that version 20 merges.
    static const char *const kDuplicateTaskType; // "grèfe"
    static const char *const kTargetTaskType;    // "Greffe de branches"
};

} // namespace ormelune
