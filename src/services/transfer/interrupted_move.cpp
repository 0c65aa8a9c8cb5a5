#include "services/transfer/interrupted_move.h"

#include "platform/clock.h"
#include "services/transfer/collection_mover.h"
#include "storage/app_file.h"
#include "storage/app_paths.h"
#include "storage/collection_lock.h"
#include "storage/safe_file.h"
#include "utils/errors.h"
#include "utils/json_util.h"
#include "utils/log.h"

#include <QDateTime>
#include <QDir>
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
        Log::console(QStringLiteral("⚠️ Déplacement interrompu : repère non retiré de « %1 » : %2")
                         .arg(root, errorText(e)));
    }
}

QString when(qint64 ms)
{
    return ms > 0 ? QStringLiteral(", commencé le %1,")
                        .arg(QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("dd/MM/yyyy à HH:mm")))
                  : QString();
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

void InterruptedMove::pointTo(const QString &oldRoot, const QString &target)
{
    Json j = Json::object();
    j["target"] = toStd(target);
    j["started_at"] = Clock::nowMs();
    SafeFile::write(joined(oldRoot, pointerName()), dumpJson(j));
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
        Log::console(QStringLiteral("⚠️ Marque de copie inachevée non retirée de « %1 » : %2")
                         .arg(target, errorText(e)));
        return; // the pointer stays with it, so that the next start finds it
    }
    try {
        SafeFile::removeFileWithin(joined(oldRoot, pointerName()), oldRoot);
    } catch (const std::exception &e) {
        Log::console(
            QStringLiteral("⚠️ Déplacement : repère non retiré de « %1 » : %2").arg(oldRoot, errorText(e)));
    }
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

std::optional<QString> InterruptedMove::settle()
{
    QString root;
    try {
        root = AppPaths::getRoot();
    } catch (const std::exception &) {
        return std::nullopt;
    }
    const QString pointer = joined(root, pointerName());
    if (!QFileInfo(pointer).isFile())
        return std::nullopt;
    const auto j = readJson(pointer);
    const QString target = j ? textOf(*j, "target") : QString();
    if (target.isEmpty()) {
        Log::console(QStringLiteral("⚠️ Déplacement interrompu : repère illisible, retiré : ") + pointer);
        removePointer(root);
        return std::nullopt;
    }
    if (CollectionMover::overlaps(target, root)) {
        Log::console(QStringLiteral("🚨 Déplacement interrompu : « %1 » et la collection sont imbriqués, rien n'est "
                                    "retiré ; repère retiré.")
                         .arg(target));
        removePointer(root);
        return std::nullopt;
    }
    if (!QFileInfo(target).isDir()) {
        // An external disk not plugged in: the half copy is taken away once
        // it is there again.
        Log::console(
            QStringLiteral("⚠️ Déplacement interrompu vers « %1 » : dossier introuvable, vu au prochain "
                           "démarrage.")
                .arg(target));
        return std::nullopt;
    }
    const auto mark = readMark(target);
    if (!mark || !CollectionMover::samePath(mark->source, root)) {
        // Nothing was copied yet, or the copy went through and only this
        // pointer was left: there is no half copy to take away.
        if (!QFileInfo::exists(joined(target, markName())))
            removePointer(root);
        else
            Log::console(
                QStringLiteral("⚠️ Déplacement interrompu vers « %1 » : la copie inachevée qui s'y trouve "
                               "ne vient pas de ce dossier, elle est laissée en place.")
                    .arg(target));
        return std::nullopt;
    }
    // The collection was never switched to the target: this root, which the
    // move did not touch, is the whole collection.
    if (!QFileInfo(joined(root, QStringLiteral("ormelune.db"))).isFile()) {
        Log::console(
            QStringLiteral("⚠️ Déplacement interrompu vers « %1 » : pas de base dans « %2 », rien n'est "
                           "retiré.")
                .arg(target, root));
        return std::nullopt;
    }
    const QString started = when(mark->startedAt);
    try {
        // No other program may have that folder open while it is emptied.
        CollectionLock::acquireAlso(target);
    } catch (const std::exception &e) {
        Log::console(QStringLiteral("⚠️ Déplacement interrompu vers « %1 » : %2").arg(target, errorText(e)));
        return std::nullopt;
    }
    QString failure;
    for (const QString &name : mark->entries) {
        if (!isPlainEntry(name))
            continue;
        try {
            removeEntry(target, name);
        } catch (const std::exception &e) {
            failure = errorText(e);
            Log::console(QStringLiteral("⚠️ Copie inachevée : « %1 » non retiré de « %2 » : %3")
                             .arg(name, target, failure));
        }
    }
    if (failure.isEmpty()) {
        try {
            SafeFile::removeFileWithin(joined(target, markName()), target);
        } catch (const std::exception &e) {
            failure = errorText(e);
        }
    }
    CollectionLock::release(target);
    if (!failure.isEmpty()) {
        return QStringLiteral("Le déplacement de votre collection vers « %1 »%2 a été interrompu avant la fin de la "
                              "copie.\n\nVotre collection est complète et toujours dans « %3 ». La copie inachevée "
                              "n’a pas pu être retirée entièrement (%4) : ce dossier n’est pas ouvert tant qu’elle s’y "
                              "trouve, et Ormelune essaiera de nouveau au prochain démarrage.")
            .arg(target, started, root, failure);
    }
    if (mark->targetCreated)
        QDir().rmdir(target); // only when nothing else is in it
    removePointer(root);
    Log::console(QStringLiteral("🧹 Déplacement interrompu : copie inachevée retirée de « %1 »").arg(target));
    return QStringLiteral("Le déplacement de votre collection vers « %1 »%2 a été interrompu avant la fin de la copie "
                          "(programme arrêté, coupure de courant…).\n\nLa copie inachevée a été retirée de ce dossier. "
                          "Votre collection est complète et toujours dans « %3 » : vous pouvez recommencer le "
                          "déplacement depuis « Emplacement de la collection ».")
        .arg(target, started, root);
}

} // namespace ormelune
