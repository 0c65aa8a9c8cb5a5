#pragma once

#include <QString>
#include <exception>
#include <functional>

namespace ormelune {

// Failures of the transfer in words the grower can act on. Library texts
// (SQLite's, libzip's, the system's) are written to the log, never shown:
// what the grower reads is French, says what went wrong and where, and
// carries one "❌" at most.
namespace TransferMessages {

// Why `e` happened, in French, without "❌": a message already written for
// the user as it stands, a database failure by its kind (disk full, disk
// error, damaged file, busy…).
QString reason(const std::exception &e);

// What kind of failure `e` is, in French, for a failure from below the
// transfer's own steps (the database, the memory): "le disque est plein"…
QString failureKind(const std::exception &e);

// Bytes free in the file system holding `folder`; tests give their own
// answer (an empty function restores the real one).
qint64 freeSpace(const QString &folder);
void setFreeSpaceForTesting(std::function<qint64(const QString &folder)> answer);

// "Pas assez de place dans « <folder> » pour <purpose> : il faut <n> Mo, il
// en reste <m>", or empty when `needed` bytes fit there.
QString spaceShortage(const QString &folder, qint64 needed, const QString &purpose);
// The same against `available` bytes, measured before anything was written.
QString spaceShortage(const QString &folder, qint64 needed, qint64 available, const QString &purpose);

// Why the copy of the database at `target` (about `databaseBytes` long)
// could not be written before an import, as the refusal of that import:
// "❌ Sauvegarde avant import impossible : … L'import est annulé. …".
QString backupRefusal(const QString &target, qint64 databaseBytes, const std::exception &e);

// `text` as a message may quote it: at most `max` characters, a longer one
// cut in its middle with "…" (a name or identifier from an archive can be
// thousands of characters long).
QString shortened(const QString &text, int max = 80);

// What the system's error number means, in French: "le disque est plein",
// "le nom est trop long pour le disque"…
QString systemReason(int errorNumber);

// The sentence every refused import ends with.
inline const QString kCollectionUnchanged = QStringLiteral("Votre collection n’a pas été modifiée.");

} // namespace TransferMessages

} // namespace ormelune
