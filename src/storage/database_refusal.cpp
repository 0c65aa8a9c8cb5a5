/*
 * Turns a DatabaseError into one with a French sentence for the user, chosen from the SQLite code,
 * the system errno and the state of the file and its folder. forOpen settles damaged and read-only
 * files by code first, then sorts the rest by errno; forCopy looks at the target's folder first
 * and at the code last. Both end in worded, which builds the new error. The file system is
 * examined after the failure, so the answer describes the disk as it is by then.
 */
#include "storage/database_refusal.h"

#include "platform/durable_file.h"

#include <QFileInfo>
#include <sqlite3.h>

#include <cerrno>

namespace ormelune {

namespace {

// Only the text and the audience change; the errno is carried over by a separate call after
// construction.
DatabaseError worded(const DatabaseError &e, const QString &text)
{
    DatabaseError shown(e.code(), e.sqliteMessage(), e.sql(), text, AppError::Audience::Grower);
    shown.setSystemError(e.systemError());
    return shown;
}

// What the system said, when the failure came from the disk: SQLITE_FULL is
// a full disk whatever errno SQLite kept.
int systemCause(const DatabaseError &e)
{
    return e.primaryCode() == SQLITE_FULL ? ENOSPC : e.systemError();
}

QString folderOf(const QString &path)
{
    return QFileInfo(path).absolutePath();
}

// exists() follows a symbolic link and is false when its target is gone; isSymLink() still counts
// such a link as something at this path.
bool present(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// Why a file could not be made in `folder`. A file SQLite cannot create
// (a read-only disk, a folder the account may not write to) is retried
// read-only, and that retry's "no such file" is the errno SQLite keeps: the
// folder, looked at here, tells the true cause. SQLite's own errno stands
// when the folder shows nothing wrong.
int creationCause(const DatabaseError &e, const QString &folder)
{
    const int error = systemCause(e);
    // A full disk is already certain, so the folder is not consulted.
    if (e.primaryCode() == SQLITE_FULL)
        return error;
    if (const int refusal = DurableFile::creationRefusalIn(folder))
        return refusal;
    // The folder raised no objection, so ENOENT with SQLITE_CANTOPEN is only the trace of the
    // retry and becomes 0, no known cause. forCopy then says that the copy's file could not be
    // created instead of quoting a misleading "no such file".
    return error == ENOENT && e.primaryCode() == SQLITE_CANTOPEN ? 0 : error;
}

DatabaseError readOnlyDisk(const DatabaseError &e, const QString &folder, const QString &path)
{
    return worded(e,
                  QStringLiteral("Le disque du dossier « %1 » est en lecture seule : la base « %2 » ne peut pas y "
                                 "être ouverte pour écrire.")
                      .arg(folder, path));
}

// ENOTDIR arises when a part of the path is a file and not a folder, which leaves the folder just
// as absent.
bool folderMissing(int error)
{
    return error == ENOENT || error == ENOTDIR;
}

} // namespace

DatabaseError DatabaseRefusal::forOpen(const DatabaseError &e, const QString &path)
{
    const QString folder = folderOf(path);
    // Codes for damage and for read-only files return from within this switch; any other goes on
    // to the errno below.
    switch (e.primaryCode()) {
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
        return worded(e,
                      QStringLiteral("Le fichier de base « %1 » n’est pas une base Ormelune lisible ou il est "
                                     "endommagé. Il a été laissé tel quel : remplacez-le par une copie "
                                     "(backup_auto/latest.db ou previous.db) ou restaurez une sauvegarde ZIP.")
                          .arg(path));
    case SQLITE_READONLY:
        // The case label holds the primary code 8, while code() can hold the extended one, here
        // 1544 (8 + 6 * 256), which points to the folder and not the file.
        if (e.code() == SQLITE_READONLY_DIRECTORY)
            return worded(e,
                          QStringLiteral("Le dossier « %1 » refuse l’écriture (droits d’accès) : la base « %2 » "
                                         "ne peut pas y être modifiée. Rendez ce dossier modifiable par votre "
                                         "compte, puis relancez Ormelune.")
                              .arg(folder, path));
        // isWritable() is false for a missing file too, so presence is asked first; otherwise an
        // absent file would be called write-protected.
        if (present(path) && !QFileInfo(path).isWritable())
            return worded(e,
                          QStringLiteral("Le fichier de la collection « %1 » est protégé en écriture (droits "
                                         "d’accès du fichier) : rendez-le modifiable par votre compte, puis "
                                         "relancez Ormelune.")
                              .arg(path));
        if (DurableFile::creationRefusalIn(folder) == EROFS)
            return readOnlyDisk(e, folder, path);
        return worded(e,
                      QStringLiteral("La base « %1 » ne s’ouvre qu’en lecture seule (fichier ou disque protégé "
                                     "en écriture) : vérifiez les droits d’accès du fichier puis relancez Ormelune.")
                          .arg(path));
    default: break;
    }
    int error = systemCause(e);
    // A collection's file that is not there yet is made in its folder.
    if (!present(path)) {
        const int cause = creationCause(e, folder);
        // The folder's cause replaces SQLite's errno only if it belongs to a kind with its own
        // sentence below; otherwise the errno stays for the general message.
        if (DurableFile::refusalOf(cause) != DurableFile::Refusal::Other)
            error = cause;
    }
    switch (DurableFile::refusalOf(error)) {
    case DurableFile::Refusal::DiskFull:
        return worded(e,
                      QStringLiteral("Le disque est plein : la base « %1 » n’a pas pu être ouverte dans le dossier "
                                     "« %2 ». Libérez de la place sur ce disque, puis relancez Ormelune.")
                          .arg(QFileInfo(path).fileName(), folder));
    case DurableFile::Refusal::AccessDenied:
        // The same refusal needs two remedies: an existing file must be made accessible itself,
        // while for a missing one it is the folder.
        if (present(path))
            return worded(e,
                          QStringLiteral("Le fichier de la collection « %1 » ne peut pas être lu : votre compte "
                                         "n’a pas les droits d’accès à ce fichier. Rendez-le lisible et modifiable "
                                         "par votre compte, puis relancez Ormelune.")
                              .arg(path));
        return worded(e,
                      QStringLiteral("Le dossier « %1 » refuse la création de la base (droits d’accès) : rendez-le "
                                     "modifiable par votre compte, puis relancez Ormelune.")
                          .arg(folder));
    case DurableFile::Refusal::ReadOnlyDisk: return readOnlyDisk(e, folder, path);
    case DurableFile::Refusal::Other: break;
    }
    if (e.primaryCode() == SQLITE_CANTOPEN || e.primaryCode() == SQLITE_IOERR) {
        // Without an errno there is no system text to quote, so SQLite's message takes its place.
        const QString why = error != 0 ? DurableFile::reasonText(error) : e.sqliteMessage();
        return worded(e, QStringLiteral("Impossible d’ouvrir ou de créer la base « %1 » : %2.").arg(path, why));
    }
    return worded(e, QStringLiteral("Ouverture de la base « %1 » impossible : %2").arg(path, e.reason()));
}

DatabaseError DatabaseRefusal::forCopy(const DatabaseError &e, const QString &target)
{
    // The folder, not the file: the copy is written under a private name.
    const QString folder = folderOf(target);
    const int error = creationCause(e, folder);
    // Tested ahead of the switch, which has no case of its own for a missing folder.
    if (folderMissing(error))
        return worded(
            e, QStringLiteral("Le dossier « %1 » n’existe pas : la copie de la base n’a pas été écrite.").arg(folder));
    switch (DurableFile::refusalOf(error)) {
    case DurableFile::Refusal::DiskFull:
        return worded(e,
                      QStringLiteral("Le disque est plein : la copie de la base n’a pas pu être écrite dans le "
                                     "dossier « %1 ». Libérez de la place sur ce disque, puis recommencez.")
                          .arg(folder));
    case DurableFile::Refusal::AccessDenied:
        return worded(e,
                      QStringLiteral("Le dossier « %1 » refuse l’écriture (droits d’accès) : la copie de la base "
                                     "n’a pas été écrite.")
                          .arg(folder));
    case DurableFile::Refusal::ReadOnlyDisk:
        return worded(e,
                      QStringLiteral("Le disque du dossier « %1 » est en lecture seule : la copie de la base n’a "
                                     "pas été écrite.")
                          .arg(folder));
    case DurableFile::Refusal::Other: break;
    }
    // What is left shares one sentence, with the reason in brackets. A busy or damaged database is
    // explained by its code even if an errno was kept, because the trouble then lies in the
    // database and not in the folder.
    QString why;
    switch (e.primaryCode()) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED: why = QStringLiteral("la base était occupée par une autre opération"); break;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB: why = QStringLiteral("la base est endommagée"); break;
    case SQLITE_CANTOPEN:
        why =
            error != 0 ? DurableFile::reasonText(error) : QStringLiteral("le fichier de la copie n’a pas pu être créé");
        break;
    default: why = error != 0 ? DurableFile::reasonText(error) : e.sqliteMessage(); break;
    }
    return worded(e,
                  QStringLiteral("La copie de la base n’a pas pu être faite d’un seul tenant dans le dossier "
                                 "« %1 » (%2) : aucune copie partielle n’a été gardée.")
                      .arg(folder, why));
}

} // namespace ormelune
