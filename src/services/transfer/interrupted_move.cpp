#include "services/transfer/interrupted_move.h"

#include "platform/clock.h"
#include "services/transfer/collection_mover.h"
#include "storage/app_file.h"
#include "storage/app_paths.h"
#include "storage/collection_lock.h"
#include "storage/safe_file.h"
#include "storage/work_folder.h"
#include "utils/errors.h"
#include "utils/file_stamps.h"
#include "utils/french_dates.h"
#include "utils/json_util.h"
#include "utils/log.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace ormelune {

namespace {

QString joined(const QString &folder, const QString &name)
{
    return QDir::cleanPath(folder + QLatin1Char('/') + name);
}

std::optional<Json> readJson(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    try {
        Json j = parseJson(file.readAll());
        if (j.is_object())
            return j;
    } catch (const std::exception &) {
    }
    return std::nullopt;
}

QString textOf(const Json &j, const char *key)
{
    const auto it = j.find(key);
    return it != j.end() && it->is_string() ? fromStd(it->get<std::string>()) : QString();
}

// A name the mark lists: one entry right inside the target, never the marks
// or the lock themselves.
bool isPlainEntry(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && name != InterruptedMove::markName()
        && name != InterruptedMove::pointerName() && name != CollectionLock::fileName();
}

struct Mark
{
    QString source;
    QStringList entries;
    bool targetCreated = false;
    qint64 startedAt = 0;
};

std::optional<Mark> readMark(const QString &folder)
{
    const auto j = readJson(joined(folder, InterruptedMove::markName()));
    if (!j)
        return std::nullopt;
    Mark mark;
    mark.source = textOf(*j, "source");
    if (mark.source.isEmpty())
        return std::nullopt;
    if (const auto it = j->find("entries"); it != j->end() && it->is_array())
        for (const Json &entry : *it)
            if (entry.is_string())
                mark.entries.append(fromStd(entry.get<std::string>()));
    if (const auto it = j->find("created_folder"); it != j->end() && it->is_boolean())
        mark.targetCreated = it->get<bool>();
    if (const auto it = j->find("started_at"); it != j->end() && it->is_number_integer())
        mark.startedAt = it->get<qint64>();
    return mark;
}

void removeEntry(const QString &target, const QString &name)
{
    const QString path = joined(target, name);
    const QFileInfo info(path);
    if (info.isDir() && !info.isSymLink())
        AppFile::deleteDirectoryWithin(path, target);
    else if (info.exists() || info.isSymLink())
        AppFile::deleteFileWithin(path, target);
}

void removePointer(const QString &root)
{
    try {
        AppFile::deleteFileWithin(joined(root, InterruptedMove::pointerName()), root);
    } catch (const std::exception &e) {
        LOG_CONSOLE(Warning,
                    QStringLiteral("⚠️ Déplacement interrompu : repère non retiré de « %1 » : %2")
                        .arg(root, errorText(e)));
    }
}

// What the grower did in the half copy after the move stopped, if anything:
// the collection was opened there (every opening makes its work folder; the
// copy never does, though an earlier version's copy of a whole folder did,
// and then names it among its entries), or a file stands there that the old
// root does not hold at the same place, or holds smaller (a picture added or
// replaced). A file the copy was cut in the middle of is smaller than its
// source. Empty when the half copy is only the move's own.
QString useAfterMark(const QString &target, const QString &root, const QStringList &entries)
{
    const QString work = WorkFolder::folderName();
    if (!entries.contains(work) && QFileInfo(joined(target, work)).isDir())
        return QStringLiteral("la collection y a été ouverte");
    for (const QString &name : entries) {
        // What the running program kept there is its own, not the grower's.
        if (!isPlainEntry(name) || name == work)
            continue;
        const QString top = joined(target, name);
        const QFileInfo info(top);
        if (info.isSymLink())
            continue;
        if (info.isFile()) {
            // The database changes at each start of the old root: its copy says nothing.
            if (name == QLatin1String("ormelune.db"))
                continue;
            const QFileInfo there(joined(root, name));
            if (!there.isFile() || there.size() < info.size())
                return QStringLiteral("« %1 » y a été ajouté ou modifié").arg(name);
            continue;
        }
        if (!info.isDir())
            continue;
        QDirIterator it(top, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (it.fileInfo().isSymLink())
                continue;
            const QString rel = QDir(target).relativeFilePath(path);
            // The old root's own copies turn over at each of its starts.
            if (rel.startsWith(QLatin1String("backup_auto/")))
                continue;
            const QFileInfo there(joined(root, rel));
            if (!there.isFile() || there.size() < it.fileInfo().size())
                return QStringLiteral("« %1 » y a été ajouté ou modifié").arg(rel);
        }
    }
    return {};
}

// Moves the half copy's entries and its mark into a dated folder inside the
// target: nothing of it is deleted, the target no longer looks like a
// collection, and the folder set aside keeps the mark, so it is never
// opened as one. Returns that folder; throws when it cannot be made.
QString setAside(const QString &target, const QString &root, const QStringList &entries)
{
    const QString stamp = FileStamps::compact(Clock::now());
    QString aside;
    for (int n = 0;; ++n) {
        aside = joined(
            target,
            QStringLiteral("copie_inachevee_%1%2").arg(stamp, n == 0 ? QString() : QStringLiteral("_%1").arg(n)));
        if (!QFileInfo::exists(aside) && !QFileInfo(aside).isSymLink())
            break;
    }
    if (!QDir().mkdir(aside))
        throw AppError::forGrower(QStringLiteral("Impossible de créer le dossier « %1 ».").arg(aside));
    // Marked first: whatever a stop leaves in it is never taken for a collection.
    InterruptedMove::markUnfinished(aside, root, entries, false);
    for (const QString &name : entries) {
        const QString from = joined(target, name);
        if (!isPlainEntry(name) || (!QFileInfo::exists(from) && !QFileInfo(from).isSymLink()))
            continue;
        if (!SafeFile::renameWithoutReplacing(from, joined(aside, name)))
            throw AppError::forGrower(QStringLiteral("« %1 » n’a pas pu être rangé dans « %2 ».").arg(name, aside));
    }
    SafeFile::removeFileWithin(joined(target, InterruptedMove::markName()), target);
    SafeFile::removeFileWithin(joined(target, OldRootEmptying::noteName()), target);
    SafeFile::syncFolder(target);
    return aside;
}

QString when(qint64 ms)
{
    return ms > 0 ? QStringLiteral(", commencé le %1,").arg(FrenchDates::momentAtOfMs(ms)) : QString();
}

} // namespace

QString InterruptedMove::pointerName()
{
    return QStringLiteral("deplacement_en_cours.json");
}

QString InterruptedMove::markName()
{
    return QStringLiteral("deplacement_inacheve.json");
}

void InterruptedMove::pointTo(const QString &oldRoot, const QString &target, const QStringList &names,
                              bool targetCreated)
{
    Json j = Json::object();
    j["target"] = toStd(target);
    j["started_at"] = Clock::nowMs();
    // What the copy makes there (nothing yet, before it begins), for a
    // start that finds it whole and unmarked, or not begun.
    Json entries = Json::array();
    for (const QString &name : names)
        entries.push_back(toStd(name));
    j["entries"] = entries;
    j["created_folder"] = targetCreated;
    SafeFile::write(joined(oldRoot, pointerName()), dumpJson(j));
}

void InterruptedMove::clearPointer(const QString &oldRoot)
{
    removePointer(oldRoot);
}

void InterruptedMove::markUnfinished(const QString &target, const QString &oldRoot, const QStringList &names,
                                     bool targetCreated)
{
    Json entries = Json::array();
    for (const QString &name : names)
        entries.push_back(toStd(name));
    Json j = Json::object();
    j["source"] = toStd(oldRoot);
    j["started_at"] = Clock::nowMs();
    j["created_folder"] = targetCreated;
    j["entries"] = entries;
    SafeFile::write(joined(target, markName()), dumpJson(j));
}

void InterruptedMove::markFinished(const QString &target)
{
    SafeFile::removeFileWithin(joined(target, markName()), target);
    SafeFile::syncFolder(target);
}

void InterruptedMove::clearMarks(const QString &oldRoot, const QString &target)
{
    try {
        SafeFile::removeFileWithin(joined(target, markName()), target);
    } catch (const std::exception &e) {
        LOG_CONSOLE(Warning,
                    QStringLiteral("⚠️ Marque de copie inachevée non retirée de « %1 » : %2")
                        .arg(target, errorText(e)));
        return; // the pointer stays with it, so that the next start finds it
    }
    try {
        SafeFile::removeFileWithin(joined(oldRoot, pointerName()), oldRoot);
    } catch (const std::exception &e) {
        LOG_CONSOLE(
            Warning,
            QStringLiteral("⚠️ Déplacement : repère non retiré de « %1 » : %2").arg(oldRoot, errorText(e)));
    }
}

bool InterruptedMove::pointsTo(const QString &root, const QString &folder)
{
    const auto j = readJson(joined(root, pointerName()));
    const QString target = j ? textOf(*j, "target") : QString();
    return !target.isEmpty() && CollectionMover::samePath(target, folder);
}

std::optional<QString> InterruptedMove::unfinishedSource(const QString &folder)
{
    const QString path = joined(folder, markName());
    if (!QFileInfo::exists(path))
        return std::nullopt;
    // A mark that cannot be read still says the copy is not whole.
    const auto mark = readMark(folder);
    return mark ? mark->source : QString();
}

namespace {

// What a move left in its target, by how far it went.
enum class Copy
{
    Half,     // marked: not all of it is there
    Whole,    // unmarked, every file there: the switch never came
    NotBegun, // the pointer only: nothing was copied
};

// The target of `pointer` is not there. Stopped before the copy began, the
// target was never made, or received nothing but the move's lock: nothing is
// waiting there and the pointer goes. Else an external disk is not plugged
// in: the copy is taken away once it is there again.
std::optional<InterruptedMove::Told> targetMissing(const Json &j, const QString &target, const QString &root)
{
    if (const auto list = j.find("entries"); list != j.end() && list->is_array() && list->empty()) {
        LOG_CONSOLE(Info,
                    QStringLiteral("🧹 Déplacement interrompu avant la copie vers « %1 », introuvable : repère "
                                   "retiré.")
                        .arg(target));
        removePointer(root);
        return std::nullopt;
    }
    LOG_CONSOLE(Warning,
                QStringLiteral("⚠️ Déplacement interrompu vers « %1 » : dossier introuvable, vu au prochain "
                               "démarrage.")
                    .arg(target));
    const auto it = j.find("started_at");
    return InterruptedMove::Told(
        QStringLiteral(
            "⚠️ Le déplacement de votre collection vers « %1 »%2 a été interrompu, et ce dossier est "
            "introuvable (disque débranché ?). Votre collection est complète dans « %3 », où elle est "
            "ouverte, et rien n’a été supprimé. Ce que le déplacement a laissé dans « %1 » sera retiré "
            "au premier démarrage où ce dossier sera de nouveau là, s’il n’a pas servi.")
            .arg(target, when(it != j.end() && it->is_number_integer() ? it->get<qint64>() : 0), root),
        true);
}

// What the move made in its target: the mark names it while the copy is not
// whole, the pointer until the switch.
struct LeftCopy
{
    Copy copy = Copy::Half;
    QStringList entries;
    bool targetCreated = false;
    qint64 startedAt = 0;
};

// Read from the mark when there is one, else from the pointer `j`. A pointer
// that names nothing the copy made leaves nothing to take away: it goes, and
// none is returned.
std::optional<LeftCopy> leftCopy(const Json &j, const std::optional<Mark> &mark, bool marked, const QString &target,
                                 const QString &root)
{
    LeftCopy left;
    if (marked) {
        left.entries = mark->entries;
        left.targetCreated = mark->targetCreated;
        left.startedAt = mark->startedAt;
        return left;
    }
    const auto list = j.find("entries");
    if (list == j.end() || !list->is_array()) {
        removePointer(root);
        return std::nullopt;
    }
    for (const Json &entry : *list)
        if (entry.is_string())
            left.entries.append(fromStd(entry.get<std::string>()));
    if (const auto it = j.find("created_folder"); it != j.end() && it->is_boolean())
        left.targetCreated = it->get<bool>();
    if (const auto it = j.find("started_at"); it != j.end() && it->is_number_integer())
        left.startedAt = it->get<qint64>();
    left.copy = Copy::NotBegun;
    for (const QString &name : std::as_const(left.entries)) {
        const QFileInfo there(joined(target, name));
        if (isPlainEntry(name) && (there.exists() || there.isSymLink()))
            left.copy = Copy::Whole;
    }
    return left;
}

// A copy the grower worked in (`used` tells how) is theirs: it is set aside,
// never taken away. Releases the target's lock.
QString setUsedCopyAside(const QString &target, const QString &root, const QStringList &entries, const QString &used,
                         const QString &started, const QString &ending)
{
    QString aside, failure;
    try {
        aside = setAside(target, root, entries);
    } catch (const std::exception &e) {
        failure = errorText(e);
    }
    CollectionLock::release(target);
    if (!failure.isEmpty()) {
        LOG_CONSOLE(Warning,
                    QStringLiteral("⚠️ Copie inachevée utilisée (%1), non mise de côté dans « %2 » : %3")
                        .arg(used, target, failure));
        return QStringLiteral("Le déplacement de votre collection vers « %1 »%2 a été interrompu %3, puis la "
                              "copie a servi (%4).\n\nRien n’en a été supprimé. Votre collection complète est "
                              "toujours dans « %5 ». La copie n’a pas pu être mise de côté (%6) : ce dossier "
                              "n’est pas ouvert tant qu’elle s’y trouve, et Ormelune essaiera de nouveau au "
                              "prochain démarrage.")
            .arg(target, started, ending, used, root, failure);
    }
    removePointer(root);
    LOG_CONSOLE(Info, QStringLiteral("📦 Copie inachevée utilisée (%1), mise de côté : %2").arg(used, aside));
    return QStringLiteral("Le déplacement de votre collection vers « %1 »%2 a été interrompu %3, puis la copie "
                          "a servi (%4).\n\nRien n’en a été supprimé : elle est mise de côté dans « %5 », qui "
                          "n’est pas ouvert comme collection. Votre collection complète est toujours dans « %6 ». "
                          "Reprenez de ce dossier ce qui vous manque (photos ajoutées), puis supprimez-le "
                          "vous-même.")
        .arg(target, started, ending, used, aside, root);
}

// Takes away what the move made in `target`, then its marks; the first
// failure met, or nothing. Releases the target's lock.
QString takeCopyAway(const QString &target, const QStringList &entries)
{
    QString failure;
    for (const QString &name : entries) {
        if (!isPlainEntry(name))
            continue;
        try {
            removeEntry(target, name);
        } catch (const std::exception &e) {
            failure = errorText(e);
            LOG_CONSOLE(Warning,
                        QStringLiteral("⚠️ Copie inachevée : « %1 » non retiré de « %2 » : %3")
                            .arg(name, target, failure));
        }
    }
    if (failure.isEmpty()) {
        try {
            SafeFile::removeFileWithin(joined(target, InterruptedMove::markName()), target);
            SafeFile::removeFileWithin(joined(target, OldRootEmptying::noteName()), target);
        } catch (const std::exception &e) {
            failure = errorText(e);
        }
        // A mark or a note the move was killed writing left its private file.
        SafeFile::removeUnfinishedWrites(target);
    }
    CollectionLock::release(target);
    return failure;
}

// What the grower is told once the copy is taken away.
QString copyTakenAway(Copy copy, const QString &target, const QString &root, const QString &started)
{
    switch (copy) {
    case Copy::Half:
        LOG_CONSOLE(Info,
                    QStringLiteral("🧹 Déplacement interrompu : copie inachevée retirée de « %1 »").arg(target));
        return QStringLiteral("Le déplacement de votre collection vers « %1 »%2 a été interrompu avant la fin de la "
                              "copie (programme arrêté, coupure de courant…).\n\nLa copie inachevée a été retirée de "
                              "ce dossier. Votre collection est complète et toujours dans « %3 » : vous pouvez "
                              "recommencer le déplacement depuis « Emplacement de la collection ».")
            .arg(target, started, root);
    case Copy::Whole:
        LOG_CONSOLE(
            Info,
            QStringLiteral("🧹 Déplacement interrompu : copie non utilisée retirée de « %1 »").arg(target));
        return QStringLiteral("Le déplacement de votre collection vers « %1 »%2 a été interrompu juste après la copie, "
                              "avant que la collection n’y soit ouverte (programme arrêté, coupure de courant…).\n\n"
                              "La copie a été retirée de ce dossier. Votre collection est complète et toujours dans "
                              "« %3 » : vous pouvez recommencer le déplacement depuis « Emplacement de la "
                              "collection ».")
            .arg(target, started, root);
    case Copy::NotBegun: break;
    }
    LOG_CONSOLE(
        Info,
        QStringLiteral("🧹 Déplacement interrompu avant la copie : « %1 » laissé tel qu’avant").arg(target));
    return QStringLiteral("Le déplacement de votre collection vers « %1 »%2 a été interrompu avant que la copie ne "
                          "commence (programme arrêté, coupure de courant…).\n\nRien n’a été copié. Votre "
                          "collection est complète et toujours dans « %3 » : vous pouvez recommencer le déplacement "
                          "depuis « Emplacement de la collection ».")
        .arg(target, started, root);
}

std::optional<InterruptedMove::Told> settlePointer(const QString &root)
{
    const QString pointer = joined(root, InterruptedMove::pointerName());
    if (!QFileInfo(pointer).isFile())
        return std::nullopt;
    const auto j = readJson(pointer);
    const QString target = j ? textOf(*j, "target") : QString();
    if (target.isEmpty()) {
        LOG_CONSOLE(Warning,
                    QStringLiteral("⚠️ Déplacement interrompu : repère illisible, retiré : ") + pointer);
        removePointer(root);
        return std::nullopt;
    }
    if (CollectionMover::overlaps(target, root)) {
        LOG_CONSOLE(Warning,
                    QStringLiteral("🚨 Déplacement interrompu : « %1 » et la collection sont imbriqués, rien n'est "
                                   "retiré ; repère retiré.")
                        .arg(target));
        removePointer(root);
        return std::nullopt;
    }
    if (!QFileInfo(target).isDir())
        return targetMissing(*j, target, root);
    const bool marked = QFileInfo::exists(joined(target, InterruptedMove::markName()));
    const auto mark = readMark(target);
    if (marked && (!mark || !CollectionMover::samePath(mark->source, root))) {
        LOG_CONSOLE(Warning,
                    QStringLiteral("⚠️ Déplacement interrompu vers « %1 » : la copie inachevée qui s'y trouve "
                                   "ne vient pas de ce dossier, elle est laissée en place.")
                        .arg(target));
        return std::nullopt;
    }
    const std::optional<LeftCopy> left = leftCopy(*j, mark, marked, target, root);
    if (!left)
        return std::nullopt;
    // The collection was never switched to the target: this root, which the
    // move did not touch, is the whole collection.
    if (!QFileInfo(joined(root, QStringLiteral("ormelune.db"))).isFile()) {
        LOG_CONSOLE(
            Warning,
            QStringLiteral("⚠️ Déplacement interrompu vers « %1 » : pas de base dans « %2 », rien n'est "
                           "retiré.")
                .arg(target, root));
        return std::nullopt;
    }
    const QString started = when(left->startedAt);
    try {
        // No other program may have that folder open while it is emptied.
        CollectionLock::acquireAlso(target);
    } catch (const std::exception &e) {
        LOG_CONSOLE(Warning,
                    QStringLiteral("⚠️ Déplacement interrompu vers « %1 » : %2").arg(target, errorText(e)));
        return std::nullopt;
    }
    const QString ending = left->copy == Copy::Half
        ? QStringLiteral("avant la fin de la copie")
        : (left->copy == Copy::Whole ? QStringLiteral("juste après la copie, avant que la collection n’y soit ouverte")
                                     : QStringLiteral("avant que la copie ne commence"));
    if (const QString used = left->copy == Copy::NotBegun ? QString() : useAfterMark(target, root, left->entries);
        !used.isEmpty())
        return setUsedCopyAside(target, root, left->entries, used, started, ending);
    if (const QString failure = takeCopyAway(target, left->entries); !failure.isEmpty()) {
        return QStringLiteral("Le déplacement de votre collection vers « %1 »%2 a été interrompu %3.\n\nVotre "
                              "collection est complète et toujours dans « %4 ». La copie n’a pas pu être retirée "
                              "entièrement de ce dossier (%5) : il n’est pas ouvert tant qu’elle s’y trouve, et "
                              "Ormelune essaiera de nouveau au prochain démarrage.")
            .arg(target, started, ending, root, failure);
    }
    if (left->targetCreated)
        QDir().rmdir(target); // only when nothing else is in it
    removePointer(root);
    return copyTakenAway(left->copy, target, root, started);
}

} // namespace

std::optional<InterruptedMove::Told> InterruptedMove::takeBackCopy(const QString &root)
{
    return settlePointer(root);
}

InterruptedMove::Settled InterruptedMove::settle(const std::function<bool(const OldRootEmptying::Question &)> &ask)
{
    Settled settled;
    QString root;
    try {
        root = AppPaths::getRoot();
    } catch (const std::exception &) {
        return settled;
    }
    const OldRootEmptying::Outcome emptying = OldRootEmptying::run(root, true, ask);
    if (!emptying.text.isEmpty()) {
        const bool lasting = emptying.kind == OldRootEmptying::Outcome::Kind::Absent
            || emptying.kind == OldRootEmptying::Outcome::Kind::Busy;
        (lasting ? settled.notices : settled.told) << emptying.text;
    }
    if (const auto told = settlePointer(root))
        (told->lasting ? settled.notices : settled.told) << told->text;
    return settled;
}

} // namespace ormelune
