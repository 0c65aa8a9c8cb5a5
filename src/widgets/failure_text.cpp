/*
 * Turns a caught exception into the French sentence the grower reads, and into one warning for the
 * developer log. An exception is first reduced to a FailureCause by its type and the codes it
 * carries, then that cause is given a sentence saying what to do. failureWords chooses between
 * that sentence, the failure's own reason and a plain sentence for the action. Both failureText
 * overloads end in the same words and add the log line. Nothing is kept between calls.
 */
#include "widgets/failure_text.h"

#include "platform/database_error.h"
#include "platform/zip_writer.h"
#include "storage/app_paths.h"
#include "storage/safe_file.h"
#include "utils/errors.h"
#include "utils/log.h"

#include <QDir>
#include <cerrno>
#include <new>
#include <sqlite3.h>

namespace ormelune {

namespace {

// What the system call behind a failed file access tells.
FailureCause causeOfSystemError(int error)
{
    // Unknown is an answer the caller can replace: causeOfDatabase turns it into DiskProblem. An
    // exhausted quota (EDQUOT) counts as a full disk, since freeing room cures both.
    switch (error) {
    case ENOSPC:
    case EDQUOT: return FailureCause::DiskFull;
    case EACCES:
    case EPERM:
    case EROFS: return FailureCause::ReadOnly;
    case ENOMEM: return FailureCause::Memory;
    default: return FailureCause::Unknown;
    }
}

FailureCause causeOfDatabase(const DatabaseError &e)
{
    // The primary code picks the family; the extended code is looked at only inside a family where
    // it changes the advice.
    switch (e.primaryCode()) {
    case SQLITE_FULL: return FailureCause::DiskFull;
    case SQLITE_READONLY:
        // The file is no longer where it was opened: its disk has gone.
        if (e.code() == SQLITE_READONLY_DBMOVED)
            return FailureCause::DiskProblem;
        // Every other read-only result shares the answer of SQLITE_PERM: the grower has to allow
        // writing.
        [[fallthrough]];
    case SQLITE_PERM: return FailureCause::ReadOnly;
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return FailureCause::Busy;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB: return FailureCause::Damaged;
    case SQLITE_NOMEM: return FailureCause::Memory;
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN: {
        // The two extended codes that name their own cause are tested before the system error,
        // which could only blur them.
        if (e.code() == SQLITE_IOERR_NOMEM)
            return FailureCause::Memory;
        if (e.code() == SQLITE_IOERR_CORRUPTFS)
            return FailureCause::Damaged;
        // The system error refines a general I/O failure: ENOSPC gives DiskFull and EACCES gives
        // ReadOnly, while one that causeOfSystemError does not list, such as EIO, stays a
        // DiskProblem.
        const FailureCause bySystem = causeOfSystemError(e.systemError());
        return bySystem != FailureCause::Unknown ? bySystem : FailureCause::DiskProblem;
    }
    default: return FailureCause::Unknown;
    }
}

QString causeWords(FailureCause cause)
{
    // There is no default on purpose of the check it allows: a compiler can warn when a new
    // FailureCause has no sentence here.
    switch (cause) {
    case FailureCause::DiskFull:
        return QStringLiteral("Le disque est plein. Libérez de la place sur le disque de la collection, puis "
                              "recommencez.");
    case FailureCause::ReadOnly:
        return QStringLiteral("Le dossier de la collection est en lecture seule. Autorisez l’écriture dans ce dossier "
                              "(ou sur son disque), puis recommencez.");
    case FailureCause::Busy:
        return QStringLiteral("La collection est occupée par une autre opération ou un autre programme. Attendez "
                              "qu’elle se termine ou fermez cet autre programme, puis recommencez.");
    case FailureCause::Damaged:
        return QStringLiteral("Le fichier de la collection est endommagé. Fermez puis relancez le programme : il "
                              "proposera de revenir à une sauvegarde.");
    case FailureCause::DiskProblem:
        return QStringLiteral("Le disque de la collection n’a pas pu être lu ou écrit. Vérifiez qu’il est bien "
                              "branché, puis recommencez.");
    case FailureCause::Memory:
        return QStringLiteral("La mémoire est insuffisante. Fermez d’autres programmes, puis recommencez.");
    case FailureCause::Unknown: break;
    }
    // Unknown has no words of its own, so a caller must rule it out first or it would show an
    // empty message.
    return {};
}

// A file refused inside the collection's own folders: the grower acts on
// the disk, never on one of those folders, so its name would only lengthen
// the message. The collection's folder itself is the grower's to know and
// keeps being named.
bool refusedInsideCollection(const std::exception &e)
{
    // Cause::Other is left out because failureCause makes it Unknown, for which causeWords returns
    // nothing.
    const auto *file = dynamic_cast<const FileWriteError *>(&e);
    if (!file || file->cause() == FileWriteError::Cause::Other)
        return false;
    // Without a known root nothing can be compared, and failureWords goes on to its next choice.
    const std::optional<QString> root = AppPaths::cachedRoot();
    if (!root || root->isEmpty())
        return false;
    // Both paths are cleaned so that a doubled or trailing slash, or a "..", does not spoil the
    // prefix test.
    const QString base = QDir::cleanPath(*root);
    const QString folder = QDir::cleanPath(file->folder());
    // The added slash keeps the match to real subfolders: with the root /a/bonsai,
    // /a/bonsai/photos matches, but /a/bonsai itself and /a/bonsai2 do not.
    return folder.startsWith(base + QLatin1Char('/'));
}

QString plainWords(FailedAction action)
{
    switch (action) {
    case FailedAction::Read: return QStringLiteral("La lecture a échoué.");
    case FailedAction::Delete: return QStringLiteral("La suppression a échoué.");
    case FailedAction::Save: break;
    }
    return QStringLiteral("L’enregistrement a échoué.");
}

} // namespace

FailureCause failureCause(const std::exception &e)
{
    // The pointer form of dynamic_cast yields null on another type instead of throwing, so the
    // tests can follow one another; the first type that matches decides.
    if (auto database = dynamic_cast<const DatabaseError *>(&e))
        return causeOfDatabase(*database);
    if (dynamic_cast<const CollectionGoneError *>(&e))
        return FailureCause::DiskProblem;
    if (auto file = dynamic_cast<const FileWriteError *>(&e)) {
        switch (file->cause()) {
        case FileWriteError::Cause::DiskFull: return FailureCause::DiskFull;
        case FileWriteError::Cause::AccessDenied:
        case FileWriteError::Cause::ReadOnlyDisk: return FailureCause::ReadOnly;
        case FileWriteError::Cause::Other: return FailureCause::Unknown;
        }
    }
    // An archive failure tells only whether the disk was full; anything else about it remains
    // Unknown.
    if (auto archive = dynamic_cast<const ZipWriteError *>(&e))
        return archive->diskFull() ? FailureCause::DiskFull : FailureCause::Unknown;
    if (dynamic_cast<const std::bad_alloc *>(&e))
        return FailureCause::Memory;
    return FailureCause::Unknown;
}

QString failureLogText(const std::exception &e)
{
    return errorText(e);
}

QString failureWords(const std::exception &e, FailedAction action)
{
    // Null for an exception from outside the program's own family, such as std::bad_alloc, hence
    // the test before isForGrower(). The order of the choices matters: a refusal in a subfolder of
    // the collection takes the general sentence even if the failure has a reason of its own, and
    // the plain words come last, when no cause is known.
    const auto *ours = dynamic_cast<const AppError *>(&e);
    QString words;
    if (refusedInsideCollection(e))
        words = causeWords(failureCause(e));
    else if (ours && ours->isForGrower())
        words = ours->reason().trimmed();
    else if (const FailureCause cause = failureCause(e); cause != FailureCause::Unknown)
        words = causeWords(cause);
    else
        words = plainWords(action);
    return words;
}

QString failureText(const std::exception &e, FailedAction action)
{
    const QString words = failureWords(e, action);
    // Both values go through a single arg() call, so a "%2" that happens to stand in the first
    // text is not taken for a placeholder.
    LOG_DEV(
        Warning,
        QStringLiteral("⚠️ Échec dit au cultivateur : « %1 » ; en détail : %2").arg(words, failureLogText(e)));
    return words;
}

QString failureText(const std::exception_ptr &failure, FailedAction action)
{
    // Rethrowing a null exception_ptr is undefined behaviour, so an empty one goes straight to the
    // plain words.
    if (failure) {
        try {
            // Rethrowing is the way to reach the exception held by the pointer. One that does not
            // derive from std::exception has no text to read: the empty catch lets it fall through
            // to the log line and plain words below.
            std::rethrow_exception(failure);
        } catch (const std::exception &e) {
            return failureText(e, action);
        } catch (...) {
        }
    }
    LOG_DEV(Warning, QStringLiteral("⚠️ Échec dit au cultivateur sans cause connue"));
    return plainWords(action);
}

} // namespace ormelune
