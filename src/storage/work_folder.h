#pragma once

#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace ormelune {

// The one place where temporary work for the collection is done: SQLite's
// own temporary files (sorts, temporary tables and indexes, statement
// journals, VACUUM) and the working copies of the transfer and of the
// pictures on their way in. It is a private folder at the data root, on the
// collection's own disk: the system's temporary folder can be a small
// memory-backed file system, far too small for a large collection's
// database copy or for the sorts over its hundreds of thousands of paths.
class WorkFolder
{
public:
    // <root>/.ormelune_tmp
    static QString path();
    // Its name in the root: ".ormelune_tmp".
    static QString folderName();

    // Makes the folder when it is missing and has SQLite make the temporary
    // files of every connection there from now on. Called whenever the
    // collection's database is opened, while no other thread uses SQLite
    // (the setting is the library's, for the whole process). A folder that
    // cannot be made is logged, and SQLite is left to its own choice.
    static void useForSqlite();

    // A new folder of its own inside path(), named `<prefix>XXXXXX`, removed
    // with everything in it when the object goes. Throws AppError (French,
    // naming the folder) when it cannot be made.
    static std::unique_ptr<QTemporaryDir> make(const QString &prefix);

    // A folder of its own inside path() for pictures on their way into the
    // collection (crops, chosen covers), kept for the rest of the run, one
    // per `prefix`; made again when it is gone or the collection's folder
    // changed (a move takes the old one away). When the collection's disk
    // refuses it, the system's temporary folder serves, logged, so that a
    // picture can still be chosen.
    static QString runFolder(const QString &prefix);

    // What an operation killed on the way left in the folder (its working
    // copies): removed, through the confined deletion. Only for a start,
    // before any work begins. Returns how many entries were removed.
    static int removeLeftovers();
};

} // namespace ormelune
