/*
 * Turns failures of a transfer into French texts for the grower. An exception goes through reason,
 * which keeps an error's own words where it has some, or through failureKind, which does not; both
 * leave the wording of SQLite codes to databaseReason. Disk room is compared in spaceShortage,
 * which answers with an empty text when nothing is short. backupRefusal draws on both paths to
 * name the cause.
 */
#include "services/transfer/transfer_messages.h"

#include "platform/durable_file.h"
#include "platform/sqlite_database.h"
#include "storage/app_paths.h"
#include "utils/errors.h"
#include "utils/number_text.h"
#include "utils/seam.h"

#include <QFileInfo>
#include <QStorageInfo>
#include <cerrno>
#include <new>
#include <sqlite3.h>

namespace ormelune {

namespace {

ORMELUNE_SEAM(FreeSpaceAnswer, qint64(const QString &folder));

QString megabytes(qint64 bytes)
{
    // A « Mo » here is 1,048,576 bytes: 1,572,864 gives 1.5, and a negative count is shown as 0.
    return NumberText::shownFixed(double(qMax<qint64>(0, bytes)) / 1048576.0, 1);
}

QString databaseReason(const DatabaseError &e)
{
    // Chosen by primary code, so extended codes share their family's text; e.code() keeps the
    // extended one, needed to tell SQLITE_READONLY_DBMOVED from other read-only failures.
    switch (e.primaryCode()) {
    case SQLITE_FULL:
        // Every file the transfer writes, SQLite's temporary ones included,
        // lies on the collection's disk.
        if (const auto root = AppPaths::cachedRoot())
            return QStringLiteral("le disque de la collection (« %1 ») est plein").arg(*root);
        return QStringLiteral("le disque est plein");
    case SQLITE_IOERR: return QStringLiteral("le disque n’a pas pu être lu ou écrit");
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB: return QStringLiteral("la base de données est endommagée");
    case SQLITE_READONLY:
        if (e.code() == SQLITE_READONLY_DBMOVED)
            return QStringLiteral("le fichier de la collection n’est plus sur son disque (disque débranché ?)");
        return QStringLiteral("la base de données est protégée en écriture");
    case SQLITE_CANTOPEN: return QStringLiteral("la base de données n’a pas pu être ouverte");
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return QStringLiteral("la base de données est occupée par une autre opération");
    case SQLITE_NOMEM: return QStringLiteral("la mémoire est insuffisante");
    case SQLITE_ABORT: return QStringLiteral("l’opération a été interrompue");
    default: return QStringLiteral("la base de données a refusé une opération (code %1)").arg(e.code());
    }
}

} // namespace

namespace TransferMessages {

QString reason(const std::exception &e)
{
    QString text;
    if (auto db = dynamic_cast<const DatabaseError *>(&e))
        text = db->isForGrower() ? db->reason() : databaseReason(*db);
    else if (auto app = dynamic_cast<const AppError *>(&e))
        text = app->reason().trimmed();
    else if (dynamic_cast<const std::bad_alloc *>(&e))
        text = QStringLiteral("la mémoire est insuffisante");
    else
        text = QStringLiteral("erreur inattendue");
    return text;
}

QString shortened(const QString &text, int max)
{
    if (text.size() <= max)
        return text;
    // The ellipsis takes one of the `max` characters: for 40, head is 39 * 2 / 3 = 26 and tail 13,
    // so 26 + 1 + 13 = 40.
    const int head = (max - 1) * 2 / 3;
    const int tail = max - 1 - head;
    return text.left(head) + QStringLiteral("…") + text.right(tail);
}

QString systemReason(int errorNumber)
{
    return DurableFile::reasonText(errorNumber);
}

// Unlike reason, this ignores the wording an error carries: a DatabaseError meant for the grower
// gets the text of its code, and an AppError that is no DatabaseError the general one.
QString failureKind(const std::exception &e)
{
    if (auto db = dynamic_cast<const DatabaseError *>(&e))
        return databaseReason(*db);
    if (dynamic_cast<const std::bad_alloc *>(&e))
        return QStringLiteral("la mémoire est insuffisante");
    return QStringLiteral("erreur inattendue");
}

qint64 freeSpace(const QString &folder)
{
    if (const auto answer = FreeSpaceAnswer::get())
        return answer(folder);
    return QStorageInfo(folder).bytesAvailable();
}

void setFreeSpaceForTesting(std::function<qint64(const QString &folder)> answer)
{
    FreeSpaceAnswer::set(std::move(answer));
}

QString spaceShortage(const QString &folder, qint64 needed, const QString &purpose)
{
    return spaceShortage(folder, needed, freeSpace(folder), purpose);
}

QString spaceShortage(const QString &folder, qint64 needed, qint64 available, const QString &purpose)
{
    // QStorageInfo gives -1 when it finds no valid disk for the folder; such an unknown amount
    // counts as no shortage. Needing exactly what is left passes too.
    if (available < 0 || needed <= available)
        return {};
    return QStringLiteral("Pas assez de place dans « %1 » pour %2 : il faut %3 Mo, il en reste %4")
        .arg(folder, purpose, megabytes(needed), megabytes(available));
}

QString backupRefusal(const QString &target, qint64 databaseBytes, const std::exception &e)
{
    QString why;
    // Causes are tried in order: a folder in the target's place, then too little room in the
    // folder around it, and the error's own reason when neither holds.
    if (QFileInfo(target).isDir()) {
        why = QStringLiteral("« %1 » est un dossier, la copie de la base ne peut pas prendre sa place").arg(target);
    } else {
        why = spaceShortage(QFileInfo(target).absolutePath(), databaseBytes, QStringLiteral("la copie de la base"));
        if (why.isEmpty()) {
            // The copy says in French what stopped it (a full disk and
            // which folder, a refused permission).
            why = QStringLiteral("la copie « %1 » n’a pas pu être écrite (%2)").arg(target, reason(e));
        }
    }
    // Both texts go in with one arg call, so a "%2" in the target's path is left alone.
    return QStringLiteral("Sauvegarde avant import impossible : %1. L’import est annulé. %2")
        .arg(why, kCollectionUnchanged);
}

} // namespace TransferMessages

} // namespace ormelune
