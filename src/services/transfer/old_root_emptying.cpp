/*
 * Finishes a collection move by deleting the collection from the folder it left, or by leaving
 * both folders alone when the old one was used in the meantime. A small JSON note in the new
 * folder carries the whole state between runs of the program: it is written before the switch,
 * read back at each attempt, rewritten when deletion begins and removed when the matter is closed.
 * An attempt takes the old folder's lock first, then compares that folder with the note and the
 * new folder, and only then deletes, so the comparison still holds when the files go. Outcomes
 * that leave work undone keep the note, which makes the next start try again.
 */
#include "services/transfer/old_root_emptying.h"

#include "platform/clock.h"
#include "services/transfer/collection_mover.h"
#include "services/transfer/interrupted_move.h"
#include "storage/collection_lock.h"
#include "storage/database_file_state.h"
#include "storage/safe_file.h"
#include "utils/errors.h"
#include "utils/french_dates.h"
#include "utils/json_util.h"
#include "utils/log.h"
#include "utils/seam.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace ormelune {

namespace {

ORMELUNE_SEAM(StepHook, void(const char *step));

// Called once the step it names is done, so a hook that interrupts there finds the disk as a stop
// at that moment would leave it.
void reached(const char *step)
{
    StepHook::reached(step);
}

QString joined(const QString &folder, const QString &name)
{
    // Cleaning folds doubled slashes: "/a/" and "b" give "/a//b", then "/a/b".
    return QDir::cleanPath(folder + QLatin1Char('/') + name);
}

// The time a file was last written, in nanoseconds; 0 when it is not there.
qint64 writtenNs(const QString &path)
{
    struct stat st
    { };
    // lstat reads a link's own time, not that of the file it leads to.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    // The cast comes before the product so that it is done in 64 bits: 1 700 000 000 s becomes
    // 1.7e18 ns, below the limit of about 9.2e18.
    return qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

QString dateOf(qint64 ns)
{
    // Nanoseconds to milliseconds, rounded down: 1 500 999 999 ns gives 1500 ms.
    return FrenchDates::momentAtOfMs(ns / 1000000);
}

struct Note
{
    // Stays empty when the file holds no text under "old_root"; run() then drops the note.
    QString oldRoot;
    // The old database as copied; none when it had none, or for a note an
    // earlier program wrote (which records no state).
    std::optional<DatabaseFileState> database;
    // When the note was written, by the clock the file system stamps files
    // with: anything the old folder holds that is later was written since.
    qint64 notedNs = 0;
    qint64 startedAt = 0; // the program's clock, for the grower
    // Set just before the first deletion, so true means that deletion may have begun, not that
    // anything is gone yet. run() also looks for the database to tell the two apart.
    bool emptying = false;
};

// Values that are not known are left out rather than written as null or 0, and readNote() gives a
// missing key its default.
Json toJson(const Note &note)
{
    Json j = Json::object();
    j["old_root"] = toStd(note.oldRoot);
    j["started_at"] = note.startedAt;
    if (note.database)
        j["old_database"] = note.database->toJson();
    // Missing from the first of the two writes in note(), where the time is still 0.
    if (note.notedNs > 0)
        j["noted_ns"] = note.notedNs;
    j["emptying"] = note.emptying;
    return j;
}

// Gives none when the file cannot be opened, is not JSON or is not an object. A single key that is
// missing or of the wrong type does not reject the note: that field keeps its default.
std::optional<Note> readNote(const QString &newRoot)
{
    const QString path = joined(newRoot, OldRootEmptying::noteName());
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    Json j;
    try {
        j = parseJson(file.readAll());
    } catch (const std::exception &) {
        return std::nullopt;
    }
    if (!j.is_object())
        return std::nullopt;
    Note note;
    if (const auto it = j.find("old_root"); it != j.end() && it->is_string())
        note.oldRoot = fromStd(it->get<std::string>());
    if (const auto it = j.find("old_database"); it != j.end())
        note.database = DatabaseFileState::fromJson(*it);
    if (const auto it = j.find("noted_ns"); it != j.end() && it->is_number_integer())
        note.notedNs = it->get<qint64>();
    // Also covers a note whose second write never happened. When run() rewrites the note to mark
    // the emptying, the time found here is stored in it, so the newer stamp of the rewritten file
    // is not taken in its place.
    if (note.notedNs <= 0)
        note.notedNs = writtenNs(path); // a note of an earlier program: its own time
    if (const auto it = j.find("started_at"); it != j.end() && it->is_number_integer())
        note.startedAt = it->get<qint64>();
    if (const auto it = j.find("emptying"); it != j.end() && it->is_boolean())
        note.emptying = it->get<bool>();
    return note;
}

// What shows that the grower used the old folder since the note, if
// anything: its database changed (or holds changes not yet put in it), or a
// file of its collection is newer than the note, or missing from the new
// folder or different in size there. The automatic copies are left out:
// they only ever hold states of that database. `lastNs` gets the time of
// what was found, or of the database.
QString useSince(const Note &note, const QString &newRoot, qint64 &lastNs)
{
    const QString old = note.oldRoot;
    const QString database = joined(old, QStringLiteral("ormelune.db"));
    // 0 when the database is gone, which by itself is no sign of use: an earlier emptying deletes
    // it first.
    lastNs = writtenNs(database);
    const QString changed = QStringLiteral("sa base « ormelune.db » a été modifiée");
    if (QFileInfo::exists(database)) {
        // SQLite keeps these files beside a database while changes are not settled in it, so their
        // presence counts as a change even when the database file looks the same.
        for (const char *beside : {"-journal", "-wal"})
            if (QFileInfo::exists(database + QLatin1String(beside)))
                return changed;
        // A recorded state is compared even once the emptying began. Without one, only the time
        // can tell, and that test is skipped when the emptying had begun.
        if (note.database) {
            if (DatabaseFileState::of(database) != note.database)
                return changed;
        } else if (!note.emptying && writtenNs(database) > note.notedNs) {
            return changed;
        }
    }
    const auto look = [&](const QString &path) -> QString {
        if (!QFileInfo(path).isFile())
            return {}; // nothing a copy carries (a pipe, a socket)
        const QString rel = QDir(old).relativeFilePath(path);
        // With the note at 200 and the database at 100, a file written at 250 is reported and
        // raises lastNs to 250; one written at exactly 200 is not newer and goes on to the
        // comparison with the new folder.
        const qint64 written = writtenNs(path);
        if (written > note.notedNs) {
            lastNs = std::max(lastNs, written);
            return QStringLiteral("« %1 » y a été ajouté ou modifié").arg(rel);
        }
        // The copy must be a real file of the same size at the same relative path; a link there
        // does not count. Contents are not compared.
        const QFileInfo there(joined(newRoot, rel));
        if (!there.isFile() || there.isSymLink() || there.size() != QFileInfo(path).size())
            return QStringLiteral("« %1 » ne se trouve pas tel quel dans le nouveau dossier").arg(rel);
        return {};
    };
    // Only what is still in the old folder is looked at, so files that an earlier, stopped
    // emptying already deleted are not taken for use by the grower.
    for (const QString &item : CollectionMover::collectionItems(old)) {
        if (item == QLatin1String("ormelune.db") || item == QLatin1String("backup_auto"))
            continue;
        const QString top = joined(old, item);
        const QFileInfo info(top);
        // Tested before isFile() and isDir(), which both follow links and would lead the search
        // outside the old folder.
        if (info.isSymLink())
            continue;
        if (info.isFile()) {
            if (const QString found = look(top); !found.isEmpty())
                return found;
            continue;
        }
        if (!info.isDir())
            continue;
        // Without Hidden, a changed file whose name begins with a dot would go unnoticed. Links to
        // folders are not entered, as FollowSymlinks is not given.
        QDirIterator it(top, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (it.fileInfo().isSymLink())
                continue;
            // One sign is enough, so the search ends here and lastNs holds the time known so far,
            // not necessarily the latest in the folder.
            if (const QString found = look(path); !found.isEmpty())
                return found;
        }
    }
    return {};
}

// `use` is the phrase from useSince(), set in the middle of a sentence, and `oldNs` the time it
// found. The new folder is dated by its database alone.
OldRootEmptying::Question bothHeldQuestion(const Note &note, const QString &newRoot, const QString &use, qint64 oldNs)
{
    const QString old = note.oldRoot;
    const qint64 newNs = writtenNs(joined(newRoot, QStringLiteral("ormelune.db")));
    // Equal times count the old folder as newer. With oldNs 300 and newNs 200, %4 and %5 are the
    // old folder and its date, %6 and %7 the new folder and its date.
    const bool oldIsNewer = oldNs >= newNs;
    const QString newer = oldIsNewer ? old : newRoot;
    const QString older = oldIsNewer ? newRoot : old;
    // All seven values go in through one arg() call, which fills the markers in a single pass: a
    // folder whose name contains "%2" is shown as it is, not filled in again.
    return {QStringLiteral("Deux dossiers contiennent votre collection"),
            QStringLiteral("❌ Le déplacement de votre collection de « %1 » vers « %2 » ne s’est pas terminé, et "
                           "l’ancien dossier a servi depuis : %3. Les deux dossiers contiennent donc chacun une "
                           "collection, et rien n’a été supprimé.\n\n"
                           "La plus récente est celle de « %4 » (modifiée le %5) ; celle de « %6 » date du %7. La "
                           "collection ouverte maintenant est celle de « %2 ».\n\n"
                           "« Garder les deux dossiers » ne supprime rien : vous pourrez ouvrir l’autre collection "
                           "depuis « Emplacement de la collection », avec « Utiliser ce dossier ».\n"
                           "« Supprimer l’ancien dossier » supprime pour de bon la collection de « %1 » (sa base, "
                           "ses photos et ses documents).")
                .arg(old, newRoot, use, newer, dateOf(oldIsNewer ? oldNs : newNs), older,
                     dateOf(oldIsNewer ? newNs : oldNs)),
            QStringLiteral("Supprimer l’ancien dossier"), QStringLiteral("Garder les deux dossiers")};
}

// The items of the old folder that are still there, each as « name ».
QStringList leftItems(const QString &old)
{
    QStringList left;
    for (const QString &item : CollectionMover::collectionItems(old)) {
        const QFileInfo there(joined(old, item));
        // exists() follows links and is false for one whose target is gone; the second test still
        // counts such a link as left.
        if (there.exists() || there.isSymLink())
            left << QStringLiteral("« %1 »").arg(item);
    }
    return left;
}

} // namespace

QString OldRootEmptying::noteName()
{
    return QStringLiteral("ancien_dossier_a_vider.json");
}

// The old database must still be as it was copied when this runs, since its state is read here and
// later changes are judged against it.
void OldRootEmptying::note(const QString &oldRoot, const QString &newRoot)
{
    Note note;
    note.oldRoot = oldRoot;
    note.database = DatabaseFileState::of(joined(oldRoot, QStringLiteral("ormelune.db")));
    note.startedAt = Clock::nowMs();
    const QString path = joined(newRoot, noteName());
    // This first write is there to get a stamp from the file system's own clock, which may differ
    // from the program's. A stop before the second write leaves a usable note: readNote() then
    // takes the file's time.
    SafeFile::write(path, dumpJson(toJson(note)));
    // The note's own time, kept in it: a rewrite (the emptying begun) must
    // not move it.
    note.notedNs = writtenNs(path);
    SafeFile::write(path, dumpJson(toJson(note)));
}

void OldRootEmptying::forget(const QString &newRoot)
{
    try {
        // A failure is only logged; the note then stays and the next run() reads it again.
        SafeFile::removeFileWithin(joined(newRoot, noteName()), newRoot);
    } catch (const std::exception &e) {
        LOG_CONSOLE(Warning,
                    QStringLiteral("⚠️ Déplacement : note de l’ancien dossier non retirée de « %1 » : %2")
                        .arg(newRoot, errorText(e)));
    }
}

bool OldRootEmptying::isNoted(const QString &newRoot)
{
    // Only the presence of a regular file is checked. Whether it can be read and names a usable
    // folder is for run() to decide.
    return QFileInfo(joined(newRoot, noteName())).isFile();
}

// Once the old folder's lock is taken, each return below releases it first. Returns that settle
// the matter remove the note; Absent, Busy, UsedSince and PartlyLeft keep it.
OldRootEmptying::Outcome OldRootEmptying::run(const QString &newRoot, bool atStart, const Ask &ask)
{
    if (!isNoted(newRoot))
        return {};
    std::optional<Note> note = readNote(newRoot);
    // If one folder lay inside the other, emptying the old one could delete files of the
    // collection now in use.
    if (!note || note->oldRoot.isEmpty() || CollectionMover::overlaps(note->oldRoot, newRoot)) {
        LOG_CONSOLE(
            Warning,
            QStringLiteral("⚠️ Déplacement : note de l’ancien dossier illisible ou imbriquée, retirée : ")
                + joined(newRoot, noteName()));
        forget(newRoot);
        return {};
    }
    const QString old = note->oldRoot;
    if (!QFileInfo(old).isDir()) {
        // Something that is not a folder, or a link leading nowhere, ends the matter. Only a path
        // with nothing at all on it is taken for an absent disk and waited for.
        if (QFileInfo::exists(old) || QFileInfo(old).isSymLink()) {
            forget(newRoot); // no folder of a collection there
            return {};
        }
        LOG_CONSOLE(
            Warning,
            QStringLiteral("⚠️ Ancien dossier « %1 » introuvable : il sera vu au prochain démarrage.").arg(old));
        return {Outcome::Kind::Absent, old,
                QStringLiteral(
                    "⚠️ Votre collection a été déplacée vers « %1 », où elle est ouverte, mais l’ancien "
                    "dossier « %2 » est introuvable (disque débranché ?) : il n’a pas été vidé. Ormelune "
                    "le videra au premier démarrage où il sera de nouveau là, s’il n’a pas servi depuis ; "
                    "sinon, il vous demandera quoi en faire.")
                    .arg(newRoot, old)};
    }
    // Taken before useSince(), so that no other program holding to this lock can change the folder
    // between the check and the deletion.
    try {
        // No other program may have that folder open while it is emptied.
        CollectionLock::acquireAlso(old);
    } catch (const std::exception &e) {
        LOG_CONSOLE(Warning, QStringLiteral("⚠️ Ancien dossier « %1 » non vidé : %2").arg(old, errorText(e)));
        // Another sentence follows the reason in the message, so it must end with a full stop:
        // "occupé" becomes "occupé."
        QString reason = reasonText(e).trimmed();
        if (!reason.endsWith(QLatin1Char('.')))
            reason += QLatin1Char('.');
        return {
            Outcome::Kind::Busy, old,
            QStringLiteral(
                "⚠️ L’ancien dossier « %1 » de votre collection, déplacée vers « %2 », n’a pas pu être "
                "vidé : %3 Ormelune essaiera de nouveau au prochain démarrage.")
                .arg(old, newRoot, reason)};
    }
    qint64 oldNs = 0;
    bool asked = false;
    if (const QString use = useSince(*note, newRoot, oldNs); !use.isEmpty()) {
        LOG_CONSOLE(Warning,
                    QStringLiteral("⚠️ Ancien dossier « %1 » utilisé depuis le déplacement (%2) : rien n’est "
                                   "supprimé sans question.")
                        .arg(old, use));
        // No one can be asked here, so the note is left in place and the question waits for a run
        // that has `ask`.
        if (!ask) {
            CollectionLock::release(old);
            return {Outcome::Kind::UsedSince, old,
                    QStringLiteral("L’ancien dossier « %1 » n’a pas été vidé : il a servi depuis la copie (%2). "
                                   "Ormelune vous demandera quoi en faire au prochain démarrage.")
                        .arg(old, use)};
        }
        // Anything but a yes deletes nothing. The old folder's pointer is removed only if it names
        // this new folder; one that names another target is left alone.
        if (!ask(bothHeldQuestion(*note, newRoot, use, oldNs))) {
            CollectionLock::release(old);
            // Each folder is a collection of its own from now on: neither
            // start acts on the other.
            if (InterruptedMove::pointsTo(old, newRoot))
                InterruptedMove::clearPointer(old);
            forget(newRoot);
            LOG_CONSOLE(Info, QStringLiteral("📦 Deux collections gardées : « %1 » et « %2 »").arg(old, newRoot));
            return {Outcome::Kind::KeptBoth, old,
                    QStringLiteral("Les deux dossiers sont gardés, rien n’a été supprimé. Votre collection est ouverte "
                                   "depuis « %1 » ; celle de « %2 » y reste entière, et vous pouvez l’ouvrir depuis "
                                   "« Emplacement de la collection », avec « Utiliser ce dossier ».")
                        .arg(newRoot, old)};
        }
        // From here on the texts speak of the grower's request instead of an interrupted move.
        asked = true;
        LOG_CONSOLE(Info, QStringLiteral("🗑️ Ancien dossier vidé à la demande : ") + old);
    }
    // The database goes first: while it is there, nothing was deleted yet.
    const bool begun = note->emptying && !QFileInfo::exists(joined(old, QStringLiteral("ormelune.db")));
    if (!note->emptying) {
        note->emptying = true;
        // A failed write does not stop the emptying: the flag serves only the wording of a later
        // start and the check of a note without a database state.
        try {
            SafeFile::write(joined(newRoot, noteName()), dumpJson(toJson(*note)));
        } catch (const std::exception &e) {
            LOG_CONSOLE(Warning,
                        QStringLiteral("⚠️ Déplacement : note de l’ancien dossier non mise à jour : ")
                            + errorText(e));
        }
    }
    reached("vidage commencé");
    CollectionMover::deleteCollectionFiles(old);
    // While the pointer stays, a start on the old folder would take the new one for a copy to
    // undo. It is also a file in the old folder and would keep rmdir() below from succeeding.
    InterruptedMove::clearPointer(old);
    reached("ancien dossier vidé");
    const QString when = begun
        ? QStringLiteral("pendant que l’ancien dossier « %1 » était vidé").arg(old)
        : QStringLiteral("juste après la copie, avant que l’ancien dossier « %1 » ne soit vidé").arg(old);
    // Success is judged by what is still on the disk. The note is kept here, so the next start
    // comes back for the rest.
    if (const QStringList left = leftItems(old); !left.isEmpty()) {
        CollectionLock::release(old);
        const QString rest = QStringLiteral("Une partie de ce qui restait de votre collection dans l’ancien dossier "
                                            "« %1 » n’a pas pu être supprimée (%2) : Ormelune essaiera de nouveau au "
                                            "prochain démarrage.")
                                 .arg(old, left.join(QStringLiteral(", ")));
        // A grower who has just made the move, or just answered the question, needs no account of
        // an interruption.
        if (!atStart || asked)
            return {Outcome::Kind::PartlyLeft, old, rest};
        return {
            Outcome::Kind::PartlyLeft, old,
            QStringLiteral("Le déplacement de votre collection vers « %1 » a été interrompu %2.\n\nVotre collection "
                           "est complète dans « %1 ». %3")
                .arg(newRoot, when, rest)};
    }
    // Let go of, its file with it: a lock left by a program that no longer
    // runs was taken over above, and goes too.
    CollectionLock::release(old);
    reached("verrou de l’ancien dossier retiré");
    // Works only on an empty folder, which is why the pointer and the lock's file go first. A
    // refusal is no failure: the folder holds other things, and the outcome is still Emptied.
    if (QDir().rmdir(old)) // only when nothing else is in it
        LOG_CONSOLE(Info, QStringLiteral("🗑️ Ancien dossier supprimé : ") + old);
    forget(newRoot);
    // Tested before `atStart`, because a start that asked must report the grower's choice rather
    // than say that nothing had changed in the old folder.
    if (asked)
        return {Outcome::Kind::Emptied, old,
                QStringLiteral("L’ancien dossier « %1 » a été vidé à votre demande. Votre collection est ouverte "
                               "depuis « %2 ».")
                    .arg(old, newRoot)};
    if (!atStart)
        return {Outcome::Kind::Emptied, old, {}};
    LOG_CONSOLE(Info, QStringLiteral("🧹 Déplacement interrompu : ancien dossier vidé : ") + old);
    return {Outcome::Kind::Emptied, old,
            QStringLiteral("Le déplacement de votre collection vers « %1 » a été interrompu %2 (programme arrêté, "
                           "coupure de courant…).\n\nVotre collection est complète dans « %1 », où elle est ouverte. "
                           "%3 : le déplacement est terminé.")
                .arg(newRoot, when,
                     begun ? QStringLiteral("Ce qui restait d’elle dans l’ancien dossier vient d’être supprimé")
                           : QStringLiteral("Rien n’avait changé dans l’ancien dossier depuis la copie : il vient "
                                            "d’être vidé"))};
}

void OldRootEmptying::setStepHookForTesting(std::function<void(const char *step)> hook)
{
    StepHook::set(std::move(hook));
}

} // namespace ormelune
