#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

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
    // text when there was none. Throws AppError.
    static QString setAsideDatabase();
    // Sets the present files aside, then copies `copy` in as ormelune.db,
    // written whole or not at all. Throws AppError.
    static void restore(const QString &copy);

    // "1,2 Mo", "35 Ko", "512 octets".
    static QString sizeText(qint64 bytes);
};

} // namespace ormelune
