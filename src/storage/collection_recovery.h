#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace ormelune {

// What start-up does when ormelune.db is gone or cannot be the collection
// while start-up copies exist: it finds the copies that can serve, sets the
// unusable file aside and restores a copy. Nothing here deletes a file, and
// backup_auto/ is only ever read.
class CollectionRecovery
{
public:
    enum class Problem
    {
        None,     // a file that looks like our database (the open checks it whole)
        Missing,  // no ormelune.db
        Unusable, // empty, not a database, or a database without our tables
    };
    struct Copy
    {
        QString path;
        QDateTime modified;
        qint64 size = 0;
    };

    // `folder` holds something of a collection: an ormelune.db, whatever its
    // state, or start-up copies in backup_auto/. An empty mount point of a
    // disk that is not plugged in holds neither. Reads only.
    static bool holdsCollection(const QString &folder);

    // `folder` holds files of a collection besides its database: pictures,
    // attachments, reports, exports, a move's marks… What a start makes in a
    // new folder (its lock, its empty folders, the database's own files and
    // the work folder) does not count. Reads only, and stops at the first.
    static bool holdsCollectionFiles(const QString &folder);

    // A quick look at ormelune.db (its header and its list of tables).
    static Problem problem();
    // The start-up copies of backup_auto/ that open as a sound Ormelune
    // database (quick_check), newest first.
    static QList<Copy> soundBackups();

    // The free name under which setAsideDatabase() would put ormelune.db.
    static QString asideName();
    // Renames ormelune.db and its journal files (-journal, -wal, -shm) under
    // asideName(), so that nothing of them can mix with the file that takes
    // their place. Returns the new path of the database file, or an empty
    // text when there was none. `aside`: the name to use, when already
    // chosen. Throws AppError.
    static QString setAsideDatabase(const QString &aside = {});
    // Sets the present files aside, then copies `copy` in as ormelune.db,
    // written whole or not at all. A note in the data root says a restore is
    // under way until the copy is in place. Throws AppError.
    static void restore(const QString &copy);

    // A restore that was stopped (the program killed, a power cut) after
    // the collection's file was set aside and before the copy took its
    // place: what its note says, when there is one.
    struct UnfinishedRestore
    {
        QString aside; // where the file was set aside (empty when there was none)
        QString copy;  // the copy that was being put back
    };
    static std::optional<UnfinishedRestore> unfinishedRestore();
    // Removes that note: the collection's file is in place, or the grower
    // chose otherwise. Never throws.
    static void forgetUnfinishedRestore();

    // "1,2 Mo", "35 Ko", "512 octets".
    static QString sizeText(qint64 bytes);
};

} // namespace ormelune
