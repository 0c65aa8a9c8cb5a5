/*
 * Holds what the check families share during one run and turns it into labels and findings. The
 * folder walk runs on its own thread from startWalk(), and listing() is the one gate to its
 * result: it waits for the walk, so fileOnDisk() and storedPath() may be called at any moment
 * after startWalk(). The label methods read the tables already kept in the run (trees, pots,
 * works, task labels), so those must be filled before a message is built. keptCopyUsing() opens
 * other databases, the kept copies, and remembers what they name for the rest of the run.
 */
#include "services/audit/audit_run.h"

#include "services/audit/audit_internal.h"
#include "storage/app_paths.h"
#include "utils/french_dates.h"

#include "utils/log.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sqlite3.h>

namespace ormelune {

using namespace AuditInternal;

void AuditRun::startWalk()
{
    // The scan must exist before the thread starts, since the thread builds it in place. Nothing
    // else may touch it until listing() has waited. If the run is destroyed early, m_walk goes
    // before m_listing, and its destructor waits for the thread, so the scan outlives the walk.
    m_listing.emplace();
    m_walk = std::async(std::launch::async, [this] { m_listing->build(); });
}

PhotoFolderScan &AuditRun::listing()
{
    // get() waits, rethrows a failure of the walk and leaves the future invalid, so only the first
    // call can wait or throw this way. Without startWalk() before it, m_listing would be empty
    // here.
    if (m_walk.valid())
        m_walk.get();
    return *m_listing;
}

bool AuditRun::fileOnDisk(const QVariant &path)
{
    if (isEmptyValue(path))
        return false;
    const QString abs = AppPaths::toAbsPath(path.toString());
    const PhotoFolderScan &photos = listing();
    if (photos.listed(abs))
        return true;
    // Only paths the scan can neither confirm nor rule out cost a call to the file system. A
    // directory of that name does not count as a picture.
    if (photos.surelyAbsent(abs))
        return false;
    const QFileInfo info(abs);
    return info.exists() && info.isFile();
}

// A stored picture path, handed to the folder checks as its row passes:
// the files it names, and, when its file is missing (`onDisk`, tested
// here when not known yet), the folders of its `owners` where it may be.
// Without owners, a missing file is looked for nowhere.
void AuditRun::storedPath(const QVariant &path, std::optional<bool> onDisk, std::optional<Owners> owners)
{
    // After a first failure the later paths are dropped, since the folder checks will report that
    // failure instead of relying on the references.
    if (isEmptyValue(path) || m_referenceError)
        return;
    try {
        // Registered before the owners are looked at: a path without owners still counts as naming
        // its file.
        listing().addReference(path);
        if (!owners)
            return;
        if (!onDisk)
            onDisk = fileOnDisk(path);
        if (*onDisk)
            return;
        listing().addMissing(path.toString(), *owners);
    } catch (...) {
        // Kept instead of thrown, so that the row loop calling this goes on with its other checks.
        m_referenceError = std::current_exception();
    }
}

void AuditRun::add(Sev sev, const QString &category, const QString &message)
{
    issues.append(AuditIssue(sev, category, message));
}

QString AuditRun::treeLabel(const TreeRow &t)
{
    return t.nom.isNull() ? QStringLiteral("bonsaï sans nom") : t.nom.toString();
}

std::optional<QString> AuditRun::dayOf(const Work &w) const
{
    if (!w.plannedDate)
        return std::nullopt;
    return FrenchDates::dayOfMs(*w.plannedDate);
}

QString AuditRun::travailDesc(const Work &w) const
{
    QStringList known;
    if (!w.tacheTypeUuid.isNull() && tacheLabels.contains(w.tacheTypeUuid))
        known << tacheLabels.value(w.tacheTypeUuid);
    if (const auto day = dayOf(w))
        known << *day;
    QString out = QStringLiteral("Intervention");
    // Each part appears only when it is known; with none, the text is just "Intervention".
    // ownerLabel() replaces its first letter, so it must keep starting with that word.
    if (!w.bonsaiUuid.isNull() && treeNames.contains(w.bonsaiUuid))
        out += QStringLiteral(" sur « %1 »").arg(treeNames.value(w.bonsaiUuid));
    if (!known.isEmpty())
        out += QStringLiteral(" — ") + known.join(QStringLiteral(" — "));
    return out;
}

QString AuditRun::travailCtx(const Work &w) const
{
    // Unlike travailDesc(), the tree and the day are always shown, with a placeholder when
    // unknown; only the task label is left out.
    const QString n = w.bonsaiUuid.isNull() ? QStringLiteral("bonsaï inconnu")
                                            : treeNames.value(w.bonsaiUuid, QStringLiteral("bonsaï inconnu"));
    const QString day = dayOf(w).value_or(QStringLiteral("date inconnue"));
    if (!w.tacheTypeUuid.isNull() && tacheLabels.contains(w.tacheTypeUuid))
        return QStringLiteral("« %1 » — %2 (%3)").arg(n, tacheLabels.value(w.tacheTypeUuid), day);
    return QStringLiteral("« %1 » (%2)").arg(n, day);
}

QString AuditRun::lineCtx(const QVariant &travailUuid) const
{
    const std::optional<Work> work = travailUuid.isNull() ? std::nullopt : works.find(travailUuid.toString());
    return work ? travailCtx(*work) : QStringLiteral("Ligne de substrat");
}

// How the grower knows the owner of a key ("bonsai_<uuid>"…), when that
// owner exists.
std::optional<QString> AuditRun::ownerLabel(const QString &key) const
{
    // Only the first underscore separates: "bonsai_a_b" gives the kind "bonsai" and the uuid
    // "a_b". A key without one leaves an empty uuid and so no label.
    const QString kind = key.section(QLatin1Char('_'), 0, 0);
    const QString uuid = key.mid(kind.size() + 1);
    if (uuid.isEmpty())
        return std::nullopt;
    if (kind == QLatin1String("bonsai")) {
        const auto it = treeRows.constFind(uuid);
        // treeRows holds positions in bonsais, so the list must not be reordered once the index is
        // built; the same goes for potRows and pots.
        if (it != treeRows.cend())
            return QStringLiteral("bonsaï « %1 »").arg(treeLabel(bonsais.at(*it)));
    } else if (kind == QLatin1String("pot")) {
        const auto it = potRows.constFind(uuid);
        if (it != potRows.cend())
            return QStringLiteral("pot « %1 »").arg(txt(pots.at(*it).nom));
    } else if (kind == QLatin1String("travail")) {
        if (const std::optional<Work> work = works.find(uuid))
            return QStringLiteral("l’i") + travailDesc(*work).mid(1);
    }
    return std::nullopt;
}

namespace {

// The photo folders (the first level below photos/) the rows of the copy at
// `path` name. The copy is opened read-only and never changed.
QSet<QString> photoFoldersNamedIn(const QString &path)
{
    QSet<QString> folders;
    sqlite3 *db = nullptr;
    sqlite3_stmt *statement = nullptr;
    // Both calls accept null, so this serves every exit. A failed open usually still leaves a
    // handle, which has to be closed and carries the error text; that is why the message is read
    // before done().
    const auto done = [&] {
        sqlite3_finalize(statement);
        sqlite3_close(db);
    };
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK
        || sqlite3_prepare_v2(db, "SELECT path FROM photo", -1, &statement, nullptr) != SQLITE_OK) {
        LOG_CONSOLE(Warning,
                    QStringLiteral("⚠️ [audit] Copie conservée illisible : %1 — %2")
                        .arg(path, QString::fromUtf8(db ? sqlite3_errmsg(db) : "")));
        done();
        return folders;
    }
    while (sqlite3_step(statement) == SQLITE_ROW) {
        QString stored = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)));
        stored.replace(QLatin1Char('\\'), QLatin1Char('/'));
        // Copies may hold absolute paths or backslashes, so the part after "photos/" is what
        // counts. "C:\data\photos\x\a.jpg" gives "x"; "myphotos/x/a.jpg" is skipped because no
        // slash precedes the match, and "photos/a.jpg" because it names no folder. A NULL path
        // matches nothing.
        const qsizetype at = stored.indexOf(QLatin1String("photos/"));
        if (at < 0 || (at > 0 && stored.at(at - 1) != QLatin1Char('/')))
            continue;
        const QString folder = stored.mid(at + 7).section(QLatin1Char('/'), 0, 0);
        if (!folder.isEmpty() && stored.mid(at + 7).contains(QLatin1Char('/')))
            folders.insert(folder);
    }
    done();
    return folders;
}

} // namespace

std::optional<QString> AuditRun::keptCopyUsing(const QString &folderName)
{
    if (!m_keptCopyFolders) {
        // Filled once per run, at the first question. Being set even when no copy is found, it is
        // not searched again.
        m_keptCopyFolders.emplace();
        const QDir root(AppPaths::getRoot());
        QStringList kept = root.entryList({QStringLiteral("backup_auto_conserve_*")}, QDir::Dirs | QDir::NoSymLinks);
        // The newest first: their names end with the moment they were kept.
        std::sort(kept.begin(), kept.end(), std::greater<QString>());
        for (const QString &folder : std::as_const(kept))
            for (const char *copy : {"latest.db", "previous.db"}) {
                const QString rel = folder + QLatin1Char('/') + QLatin1String(copy);
                if (!QFileInfo(root.filePath(rel)).isFile())
                    continue;
                // The value already there wins, so a folder named in several copies stays with the
                // newest one, latest.db before previous.db.
                for (const QString &named : photoFoldersNamedIn(root.filePath(rel)))
                    m_keptCopyFolders->insert(named, m_keptCopyFolders->value(named, rel));
            }
    }
    const auto it = m_keptCopyFolders->constFind(folderName);
    if (it == m_keptCopyFolders->cend())
        return std::nullopt;
    return *it;
}

QStringList AuditRun::faceTypes()
{
    return {QStringLiteral("gauche"), QStringLiteral("droite"), QStringLiteral("nebari"), QStringLiteral("arriere")};
}

} // namespace ormelune
