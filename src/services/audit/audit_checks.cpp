#include "services/audit/audit_checks.h"

#include "platform/sqlite_database.h"
#include "services/audit/audit_internal.h"
#include "services/audit/photo_folder_relink.h"
#include "services/audit/photo_folder_scan.h"
#include "storage/app_paths.h"
#include "utils/errors.h"
#include "utils/log.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <exception>
#include <future>
#include <initializer_list>
#include <optional>
#include <utility>

using namespace AuditInternal;

namespace {

using Sev = AuditSeverity;

// How a value is written inside a message.
QString txt(const QVariant &v)
{
    return v.isNull() ? QStringLiteral("null") : v.toString();
}

QString shortId(const QString &id)
{
    return id.left(8);
}

QString fileName(const QVariant &path)
{
    if (isEmptyValue(path))
        return {};
    QString p = path.toString();
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return p.section(QLatin1Char('/'), -1);
}

// The non-empty uuids of a one-column read.
QSet<QString> uuidSet(SqliteDatabase &db, const QString &table)
{
    QSet<QString> out;
    forEachRow(db, table, QStringLiteral("uuid"), [&out](const Row &r) {
        if (!isEmptyValue(column(r, 0)))
            out.insert(column(r, 0).toString());
    });
    return out;
}

// The stored copy of `value` when the set holds it, so that the many rows
// naming one owner share one string.
QString shared(const QSet<QString> &set, const QString &value)
{
    const auto it = set.constFind(value);
    return it == set.cend() ? value : *it;
}

QString ownerName(const QHash<QString, QVariant> &names, const QString &uuid)
{
    const auto it = names.constFind(uuid);
    return it == names.cend() || it->isNull() ? uuid : it->toString();
}

// The columns a check reads, by name as the tables have them; a NULL
// value is an invalid QVariant, as everywhere.
struct TreeRow
{
    QVariant uuid, nom, especeUuid, potUuid, coverPath, coverUuid;
};
struct PotRow
{
    QVariant uuid, nom, coverPath, coverUuid;
};
struct EspeceRow
{
    QVariant uuid, nom, photoPath, coverUuid;
};
// A work as its labels need it; NULL text is a null QString.
struct Work
{
    QString bonsaiUuid, tacheTypeUuid;
    std::optional<qint64> plannedDate;
};
// A photo row kept for the grouped checks.
struct GroupedPhoto
{
    QVariant uuid, path, stamp;   // stamp: COALESCE(updated_at, created_at)
};
using Groups = QHash<QString, QList<GroupedPhoto>>;

class Run
{
public:
    Run(SqliteDatabase &db, const AuditChecks::Progress &progress) : m_db(db), m_progress(progress) {}

    QList<AuditIssue> issues;

    void all()
    {
        const struct
        {
            const char *step;
            void (Run::*check)();
        } families[] = {
            {"Intégrité de la base", &Run::integrity},
            {"Bonsaïs", &Run::trees},
            {"Travaux", &Run::works},
            {"Photos", &Run::photoRows},
            {"Covers des pots", &Run::potCovers},
            {"Photos des espèces", &Run::especePhotos},
            {"Cohérence des covers", &Run::coverCoherence},
            {"Covers dupliquées", &Run::duplicateCovers},
            {"Faces dupliquées", &Run::duplicateFaces},
            {"Photos en excès", &Run::especeExcess},
            {"Dossiers photos", &Run::photoFolders},
            {"Notifications", &Run::reminders},
            {"Liens template", &Run::templateLinks},
            {"Substrats des travaux", &Run::substratLines},
            {"Modes de substrat", &Run::substratModes},
            {"Pots partagés", &Run::sharedPots},
        };
        // The walk of the photo folders reads only the file system: it runs
        // beside the integrity check, which reads only the database, and the
        // first check that needs a file waits for it.
        m_listing.emplace();
        m_walk = std::async(std::launch::async, [this] { m_listing->build(); });
        for (const auto &family : families) {
            if (m_progress)
                m_progress(QString::fromUtf8(family.step));
            (this->*family.check)();
        }
        issues.append(AuditIssue(Sev::info, QStringLiteral("Résumé"),
                                 QStringLiteral("%1 bonsaïs · %2 travaux · %3 photos · %4 notifications")
                                     .arg(m_bonsais.size())
                                     .arg(m_travailCount)
                                     .arg(m_photoCount)
                                     .arg(m_notificationCount)));
    }

private:
    SqliteDatabase &m_db;
    const AuditChecks::Progress &m_progress;
    // The small tables are kept; the large ones (works, photos, reminders,
    // substrate lines) are read a row at a time and leave only what the
    // later checks need.
    QList<TreeRow> m_bonsais;
    QList<PotRow> m_pots;
    QList<EspeceRow> m_especes;
    QSet<QString> m_bonsaiUuids, m_especeUuids, m_potUuids, m_tacheTypeUuids, m_templateUuids;
    QHash<QString, QString> m_treeNames;  // nom, or "bonsaï inconnu"
    QHash<QString, qsizetype> m_treeRows, m_potRows;  // uuid → its last row
    QHash<QString, QVariant> m_bonsaiNoms, m_potNoms, m_especeNoms;
    QHash<QString, QString> m_tacheLabels;
    QHash<QString, QVariant> m_tacheModes;
    QHash<QString, Work> m_works;         // every work with a uuid, by uuid
    QSet<QString> m_coverUuids;           // the cover uuids of trees, pots and species
    QHash<QString, QString> m_photoPaths; // photo uuid → path, for those cover uuids
    Groups m_treeCovers, m_potCovers, m_especeCovers, m_especePhotos;
    QHash<QString, Groups> m_faces;
    qsizetype m_travailCount = 0, m_photoCount = 0, m_notificationCount = 0;
    std::optional<PhotoFolderScan> m_listing;
    std::future<void> m_walk;
    // The first failure met while handing the stored paths to the folder
    // scan: it belongs to the folder checks, which report it.
    std::exception_ptr m_referenceError;

    PhotoFolderScan &listing()
    {
        if (m_walk.valid())
            m_walk.get();
        return *m_listing;
    }

    bool fileOnDisk(const QVariant &path)
    {
        if (isEmptyValue(path))
            return false;
        const QString abs = AppPaths::toAbsPath(path.toString());
        const PhotoFolderScan &photos = listing();
        if (photos.listed(abs))
            return true;
        if (photos.surelyAbsent(abs))
            return false;
        const QFileInfo info(abs);
        return info.exists() && info.isFile();
    }

    // The owners of a stored path, by kind ("bonsai", "pot", "travail") and
    // uuid; they are looked up only for a missing file.
    using Owners = std::initializer_list<PhotoFolderScan::Owner>;

    // A stored picture path, handed to the folder checks as its row passes:
    // the files it names, and, when its file is missing (`onDisk`, tested
    // here when not known yet), the folders of its `owners` where it may be.
    // Without owners, a missing file is looked for nowhere.
    void storedPath(const QVariant &path, std::optional<bool> onDisk, std::optional<Owners> owners)
    {
        if (isEmptyValue(path) || m_referenceError)
            return;
        try {
            listing().addReference(path);
            if (!owners)
                return;
            if (!onDisk)
                onDisk = fileOnDisk(path);
            if (*onDisk)
                return;
            listing().addMissing(path.toString(), *owners);
        } catch (...) {
            m_referenceError = std::current_exception();
        }
    }

    void add(Sev sev, const QString &category, const QString &message) { issues.append(AuditIssue(sev, category, message)); }

    void integrity()
    {
        const QString category = QStringLiteral("Intégrité SQLite");
        try {
            const QList<Row> rows = m_db.query(QStringLiteral("PRAGMA integrity_check"));
            for (const Row &r : rows) {
                const QVariant v = r.isEmpty() ? QVariant() : r.entries().first().second;
                const QString value = v.isNull() ? QString() : v.toString();
                if (value != QLatin1String("ok"))
                    add(Sev::error, category, value);
            }
        } catch (const std::exception &e) {
            add(Sev::error, category, QStringLiteral("PRAGMA integrity_check impossible : ") + errorText(e));
            Log::console(QStringLiteral("⚠️ [audit] PRAGMA integrity_check : ") + errorText(e));
        }
    }

    static QString treeLabel(const TreeRow &t)
    {
        return t.nom.isNull() ? QStringLiteral("uuid=") + txt(t.uuid) : t.nom.toString();
    }

    void trees()
    {
        forEachRow(m_db, QStringLiteral("bonsai"),
                   QStringLiteral("uuid, nom, espece_uuid, pot_uuid, cover_photo_path, cover_photo_uuid"),
                   [this](const Row &r) {
                       m_bonsais.append({column(r, 0), column(r, 1), column(r, 2), column(r, 3), column(r, 4),
                                         column(r, 5)});
                   });
        m_especeUuids = uuidSet(m_db, QStringLiteral("espece"));
        m_potUuids = uuidSet(m_db, QStringLiteral("pot"));
        for (qsizetype i = 0; i < m_bonsais.size(); ++i) {
            const TreeRow &t = m_bonsais.at(i);
            if (isEmptyValue(t.uuid))
                continue;
            const QString u = t.uuid.toString();
            m_treeRows.insert(u, i);
            m_bonsaiUuids.insert(u);
            m_bonsaiNoms.insert(u, t.nom);
            m_treeNames.insert(u, t.nom.isNull() ? QStringLiteral("bonsaï inconnu") : t.nom.toString());
            if (!isEmptyValue(t.coverUuid))
                m_coverUuids.insert(t.coverUuid.toString());
        }
        for (const TreeRow &t : std::as_const(m_bonsais)) {
            const QString l = treeLabel(t);
            if (isEmptyValue(t.uuid))
                add(Sev::error, QStringLiteral("Bonsaï"), QStringLiteral("« %1 » n'a pas d'UUID").arg(l));
            if (!isEmptyValue(t.especeUuid) && !m_especeUuids.contains(t.especeUuid.toString()))
                add(Sev::warning, QStringLiteral("Bonsaï → Espèce"),
                    QStringLiteral("« %1 » a espece_uuid=%2 introuvable").arg(l, t.especeUuid.toString()));
            if (!isEmptyValue(t.potUuid) && !m_potUuids.contains(t.potUuid.toString()))
                add(Sev::warning, QStringLiteral("Bonsaï → Pot"),
                    QStringLiteral("« %1 » a pot_uuid=%2 introuvable").arg(l, t.potUuid.toString()));
            const bool onDisk = fileOnDisk(t.coverPath);
            if (!isEmptyValue(t.coverPath) && !onDisk)
                add(Sev::error, QStringLiteral("Photo cover"),
                    QStringLiteral("« %1 » : cover introuvable sur disque\n%2").arg(l, t.coverPath.toString()));
            storedPath(t.coverPath, onDisk, Owners{{"bonsai", t.uuid}});
        }
    }

    std::optional<QString> dayOf(const Work &w) const
    {
        if (!w.plannedDate)
            return std::nullopt;
        return QDateTime::fromMSecsSinceEpoch(*w.plannedDate).date().toString(QStringLiteral("dd/MM/yyyy"));
    }

    QString travailDesc(const Work &w) const
    {
        const QString n = w.bonsaiUuid.isNull() ? QStringLiteral("?")
                                                : m_treeNames.value(w.bonsaiUuid, QStringLiteral("?"));
        QStringList known;
        if (!w.tacheTypeUuid.isNull() && m_tacheLabels.contains(w.tacheTypeUuid))
            known << m_tacheLabels.value(w.tacheTypeUuid);
        if (const auto day = dayOf(w))
            known << *day;
        QString out = QStringLiteral("Travail « %1 »").arg(n);
        if (!known.isEmpty())
            out += QStringLiteral(" — ") + known.join(QStringLiteral(" — "));
        return out;
    }

    QString travailCtx(const Work &w) const
    {
        const QString n = w.bonsaiUuid.isNull() ? QStringLiteral("bonsaï inconnu")
                                                : m_treeNames.value(w.bonsaiUuid, QStringLiteral("bonsaï inconnu"));
        const QString day = dayOf(w).value_or(QStringLiteral("date inconnue"));
        if (!w.tacheTypeUuid.isNull() && m_tacheLabels.contains(w.tacheTypeUuid))
            return QStringLiteral("« %1 » — %2 (%3)").arg(n, m_tacheLabels.value(w.tacheTypeUuid), day);
        return QStringLiteral("« %1 » (%2)").arg(n, day);
    }

    static QString nullableText(const QVariant &v) { return v.isNull() ? QString() : v.toString(); }

    void works()
    {
        forEachRow(m_db, QStringLiteral("tache_type"), QStringLiteral("uuid, libelle, substrat_mode"), [this](const Row &t) {
            if (isEmptyValue(column(t, 0)))
                return;
            const QString u = column(t, 0).toString();
            m_tacheTypeUuids.insert(u);
            if (!isEmptyValue(column(t, 1)))
                m_tacheLabels.insert(u, column(t, 1).toString());
            m_tacheModes.insert(u, column(t, 2));
        });
        // Columns by position, in the order of the list below.
        enum { wUuid, wBonsai, wTacheType, wPlanned, wCover };
        forEachRow(m_db, QStringLiteral("travail"),
                   QStringLiteral("uuid, bonsai_uuid, tache_type_uuid, planned_date, cover_photo_path"),
                   [this](const Row &r) {
                       ++m_travailCount;
                       const QVariant &d = column(r, wPlanned);
                       const Work w{shared(m_bonsaiUuids, nullableText(column(r, wBonsai))),
                                    shared(m_tacheTypeUuids, nullableText(column(r, wTacheType))),
                                    d.isNull() ? std::nullopt : std::optional<qint64>(d.toLongLong())};
                       const QVariant &uuid = column(r, wUuid);
                       if (!isEmptyValue(uuid))
                           m_works.insert(uuid.toString(), w);
                       // Written only for a finding: a local date costs more than the checks.
                       const auto desc = [&] { return travailDesc(w); };
                       if (isEmptyValue(uuid))
                           add(Sev::error, QStringLiteral("Travail"), desc() + QStringLiteral(" : pas d'UUID"));
                       const QVariant &b = column(r, wBonsai);
                       if (!isEmptyValue(b) && !m_bonsaiUuids.contains(b.toString()))
                           add(Sev::error, QStringLiteral("Travail → Bonsaï"),
                               QStringLiteral("%1 : bonsai_uuid=%2 introuvable").arg(desc(), b.toString()));
                       if (isEmptyValue(b))
                           add(Sev::error, QStringLiteral("Travail → Bonsaï"),
                               desc() + QStringLiteral(" : bonsai_uuid manquant"));
                       const QVariant &t = column(r, wTacheType);
                       if (!isEmptyValue(t) && !m_tacheTypeUuids.contains(t.toString()))
                           add(Sev::warning, QStringLiteral("Travail → Type de tâche"),
                               QStringLiteral("%1 : tache_type_uuid=%2 introuvable").arg(desc(), t.toString()));
                       storedPath(column(r, wCover), std::nullopt, Owners{{"travail", uuid}, {"bonsai", b}});
                   });
    }

    static bool typeIs(const QVariant &type, const QString &expected)
    {
        return type.typeId() == QMetaType::QString && type.toString() == expected;
    }

    void photoRows()
    {
        forEachRow(m_db, QStringLiteral("pot"), QStringLiteral("uuid, nom, cover_photo_path, cover_photo_uuid"),
                   [this](const Row &r) { m_pots.append({column(r, 0), column(r, 1), column(r, 2), column(r, 3)}); });
        forEachRow(m_db, QStringLiteral("espece"), QStringLiteral("uuid, nom, photo_path, cover_photo_uuid"),
                   [this](const Row &r) { m_especes.append({column(r, 0), column(r, 1), column(r, 2), column(r, 3)}); });
        for (qsizetype i = 0; i < m_pots.size(); ++i) {
            const PotRow &p = m_pots.at(i);
            if (!isEmptyValue(p.uuid)) {
                m_potNoms.insert(p.uuid.toString(), p.nom);
                m_potRows.insert(p.uuid.toString(), i);
            }
            if (!isEmptyValue(p.coverUuid))
                m_coverUuids.insert(p.coverUuid.toString());
        }
        for (const EspeceRow &e : std::as_const(m_especes)) {
            if (!isEmptyValue(e.uuid))
                m_especeNoms.insert(e.uuid.toString(), e.nom);
            if (!isEmptyValue(e.coverUuid))
                m_coverUuids.insert(e.coverUuid.toString());
        }

        // Columns by position, in the order of the list below.
        enum { pUuid, pPath, pType, pBonsai, pPot, pTravail, pTacheType, pEspece, pUpdated, pCreated };
        const struct
        {
            int column;
            QLatin1String name;
            const QSet<QString> *known;
        } refs[] = {{pBonsai, QLatin1String("bonsai_uuid"), &m_bonsaiUuids},
                    {pPot, QLatin1String("pot_uuid"), &m_potUuids},
                    {pTravail, QLatin1String("travail_uuid"), nullptr},
                    {pTacheType, QLatin1String("tache_type_uuid"), &m_tacheTypeUuids},
                    {pEspece, QLatin1String("espece_uuid"), &m_especeUuids}};
        const QString cover = QStringLiteral("cover"), especeCover = QStringLiteral("espece_cover");
        const QStringList faces = faceTypes();
        // One pass for every photo family: each row is checked, then leaves
        // only what the grouped checks and the folder checks need.
        forEachRow(
            m_db, QStringLiteral("photo"),
            QStringLiteral("uuid, path, type, bonsai_uuid, pot_uuid, travail_uuid, tache_type_uuid, espece_uuid, "
                           "updated_at, created_at"),
            [&](const Row &p) {
                ++m_photoCount;
                const QVariant &uuid = column(p, pUuid);
                const QVariant &path = column(p, pPath);
                const auto u = [&] { return uuid.isNull() ? QStringLiteral("?") : uuid.toString(); };
                const auto shown = [&] { return path.isNull() ? QStringLiteral("(chemin vide)") : path.toString(); };
                const bool onDisk = fileOnDisk(path);
                if (!onDisk)
                    add(Sev::error, QStringLiteral("Photo"),
                        QStringLiteral("Photo uuid=%1 introuvable sur disque\n%2").arg(u(), shown()));
                for (const auto &ref : refs) {
                    const QVariant &v = column(p, ref.column);
                    const bool known = ref.known ? ref.known->contains(v.toString()) : m_works.contains(v.toString());
                    if (!isEmptyValue(v) && !known)
                        add(Sev::warning, QStringLiteral("Photo orpheline"),
                            QStringLiteral("Photo uuid=%1 : %2=%3 inexistant").arg(u(), ref.name, v.toString()));
                }
                const QVariant &bonsai = column(p, pBonsai), &pot = column(p, pPot), &travail = column(p, pTravail),
                               &espece = column(p, pEspece);
                if (isEmptyValue(bonsai) && isEmptyValue(pot) && isEmptyValue(travail) && isEmptyValue(espece)) {
                    AuditIssue issue(Sev::warning, QStringLiteral("Photo sans parent"),
                                     QStringLiteral("Photo uuid=%1 n'appartient à aucune entité\n%2").arg(u(), shown()));
                    issue.photoUuid = uuid.toString();
                    if (!isEmptyValue(path))
                        issue.filePath = path.toString();
                    issues.append(issue);
                }

                if (!isEmptyValue(uuid) && m_coverUuids.contains(uuid.toString()))
                    m_photoPaths.insert(uuid.toString(), path.toString());
                const QVariant &type = column(p, pType);
                const bool isCover = typeIs(type, cover);
                const bool isFace = type.typeId() == QMetaType::QString && faces.contains(type.toString());
                const bool hasEspece = !isEmptyValue(espece);
                if (isCover || isFace || hasEspece) {
                    const QVariant &updated = column(p, pUpdated);
                    const GroupedPhoto kept{uuid, path,
                                            updated.isValid() && !updated.isNull() ? updated : column(p, pCreated)};
                    if (isCover && !isEmptyValue(bonsai))
                        m_treeCovers[bonsai.toString()].append(kept);
                    if (isCover && !isEmptyValue(pot))
                        m_potCovers[pot.toString()].append(kept);
                    if (hasEspece && (isCover || typeIs(type, especeCover)))
                        m_especeCovers[espece.toString()].append(kept);
                    if (isFace && !isEmptyValue(bonsai))
                        m_faces[type.toString()][bonsai.toString()].append(kept);
                    if (hasEspece)
                        m_especePhotos[espece.toString()].append(kept);
                }
                storedPath(path, onDisk, Owners{{"bonsai", bonsai}, {"pot", pot}, {"travail", travail}});
            });
    }

    void potCovers()
    {
        for (const PotRow &p : std::as_const(m_pots)) {
            const bool onDisk = fileOnDisk(p.coverPath);
            if (!isEmptyValue(p.coverPath) && !onDisk)
                add(Sev::error, QStringLiteral("Photo cover"),
                    QStringLiteral("Pot « %1 » : cover introuvable sur disque\n%2").arg(txt(p.nom), p.coverPath.toString()));
            storedPath(p.coverPath, onDisk, Owners{{"pot", p.uuid}});
        }
    }

    void especePhotos()
    {
        for (const EspeceRow &e : std::as_const(m_especes)) {
            if (!isEmptyValue(e.photoPath) && !fileOnDisk(e.photoPath))
                add(Sev::error, QStringLiteral("Photo espèce"),
                    QStringLiteral("Espèce « %1 » : photo introuvable sur disque\n%2").arg(txt(e.nom), e.photoPath.toString()));
            storedPath(e.photoPath, std::nullopt, std::nullopt);
        }
    }

    void checkCoverUuid(const QString &label, const QVariant &coverPath, const QVariant &coverUuid)
    {
        if (isEmptyValue(coverUuid))
            return;
        QString message;
        const auto it = m_photoPaths.constFind(coverUuid.toString());
        if (it == m_photoPaths.cend())
            message = label + QStringLiteral(" : cover_photo_uuid introuvable dans la table photo");
        else if (!isEmptyValue(coverPath) && normAbs(*it) != normAbs(coverPath.toString()))
            message = label + QStringLiteral(" : cover_photo_path et cover_photo_uuid désignent deux fichiers différents");
        else
            return;
        AuditIssue issue(Sev::warning, QStringLiteral("Cover incohérente"), message);
        issue.coverRepairable = true;
        issues.append(issue);
    }

    void coverCoherence()
    {
        for (const TreeRow &r : std::as_const(m_bonsais))
            checkCoverUuid(QStringLiteral("Bonsaï « %1 »").arg(txt(r.nom)), r.coverPath, r.coverUuid);
        for (const PotRow &r : std::as_const(m_pots))
            checkCoverUuid(QStringLiteral("Pot « %1 »").arg(txt(r.nom)), r.coverPath, r.coverUuid);
        for (const EspeceRow &r : std::as_const(m_especes))
            checkCoverUuid(QStringLiteral("Espèce « %1 »").arg(txt(r.nom)), r.photoPath, r.coverUuid);
    }

    static QStringList faceTypes()
    {
        return {QStringLiteral("gauche"), QStringLiteral("droite"), QStringLiteral("nebari"), QStringLiteral("arriere")};
    }

    // Groups in ascending owner order, rows in table order.
    static QList<std::pair<QString, QList<GroupedPhoto>>> sortedGroups(Groups &&byOwner)
    {
        QList<std::pair<QString, QList<GroupedPhoto>>> out;
        out.reserve(byOwner.size());
        for (auto it = byOwner.begin(); it != byOwner.end(); ++it)
            out.append({it.key(), std::move(it.value())});
        std::sort(out.begin(), out.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
        return out;
    }

    // Newest first by COALESCE(updated_at, created_at), as SQLite orders
    // them (NULL last, then numbers, text and blobs); ties keep table order.
    static QList<GroupedPhoto> newestFirst(QList<GroupedPhoto> rows)
    {
        const auto rank = [](const QVariant &v) {
            if (!v.isValid() || v.isNull())
                return 0;
            switch (v.typeId()) {
            case QMetaType::LongLong:
            case QMetaType::Double:
                return 1;
            case QMetaType::QString:
                return 2;
            default:
                return 3;
            }
        };
        std::stable_sort(rows.begin(), rows.end(), [&](const GroupedPhoto &a, const GroupedPhoto &b) {
            const QVariant &va = a.stamp, &vb = b.stamp;
            const int ra = rank(va), rb = rank(vb);
            if (ra != rb)
                return ra > rb;
            switch (ra) {
            case 1:
                if (va.typeId() == QMetaType::LongLong && vb.typeId() == QMetaType::LongLong)
                    return va.toLongLong() > vb.toLongLong();
                return va.toDouble() > vb.toDouble();
            case 2:
                return va.toString().toUtf8() > vb.toString().toUtf8();
            case 3:
                return va.toByteArray() > vb.toByteArray();
            default:
                return false;
            }
        });
        return rows;
    }

    // Every row of a group after the newest becomes a finding.
    template<typename Make>
    void duplicateRows(const QList<GroupedPhoto> &group, Make make)
    {
        const QList<GroupedPhoto> rows = newestFirst(group);
        for (qsizetype i = 1; i < rows.size(); ++i)
            issues.append(make(rows.at(i)));
    }

    void duplicateCovers()
    {
        const QString category = QStringLiteral("Cover dupliquée");
        const struct
        {
            Groups *groups;
            QString prefix;
            const QHash<QString, QVariant> *names;
        } owners[] = {{&m_treeCovers, QString(), &m_bonsaiNoms},
                      {&m_potCovers, QStringLiteral("Pot "), &m_potNoms},
                      {&m_especeCovers, QStringLiteral("Espèce "), &m_especeNoms}};
        for (const auto &o : owners) {
            for (const auto &[owner, group] : sortedGroups(std::exchange(*o.groups, {}))) {
                if (group.size() < 2)
                    continue;
                const QString head = QStringLiteral("%1« %2 » : %3 covers en base, photo obsolète\n")
                                         .arg(o.prefix, ownerName(*o.names, owner), QString::number(group.size()));
                duplicateRows(group, [&](const GroupedPhoto &r) {
                    AuditIssue issue(Sev::warning, category, head + fileName(r.path));
                    issue.photoUuid = r.uuid.toString();
                    return issue;
                });
            }
        }
    }

    void duplicateFaces()
    {
        for (const QString &face : faceTypes()) {
            for (const auto &[owner, group] : sortedGroups(m_faces.take(face))) {
                if (group.size() < 2)
                    continue;
                const QString head = QStringLiteral("« %1 » : %2 photos « %3 » en base — ancienne version\n")
                                         .arg(ownerName(m_bonsaiNoms, owner), QString::number(group.size()), face);
                duplicateRows(group, [&](const GroupedPhoto &r) {
                    AuditIssue issue(Sev::warning, QStringLiteral("Face dupliquée"), head + fileName(r.path));
                    issue.photoUuid = r.uuid.toString();
                    if (!isEmptyValue(r.path))
                        issue.filePath = r.path.toString();
                    return issue;
                });
            }
        }
    }

    void especeExcess()
    {
        for (const auto &[uuid, group] : sortedGroups(std::exchange(m_especePhotos, {}))) {
            if (group.size() <= 5)
                continue;
            QList<QVariantMap> photos;
            for (const GroupedPhoto &r : newestFirst(group))
                photos.append(QVariantMap{{QStringLiteral("uuid"), r.uuid}, {QStringLiteral("path"), r.path.toString()}});
            AuditIssue issue(Sev::warning, QStringLiteral("Espèce — photos en excès"),
                             QStringLiteral("« %1 » : %2 photos (max 5) — garder les 5 plus récentes ou sélectionner "
                                            "manuellement")
                                 .arg(ownerName(m_especeNoms, uuid), QString::number(group.size())));
            issue.photos = photos;
            issue.especeUuid = uuid;
            issues.append(issue);
        }
    }

    void photoFolders()
    {
        try {
            scanFolders();
        } catch (const std::exception &e) {
            add(Sev::warning, QStringLiteral("Audit incomplet"),
                QStringLiteral("Vérification des dossiers photos impossible : ") + errorText(e));
            Log::console(QStringLiteral("⚠️ [audit] Scan dossiers photos échoué : ") + errorText(e));
        }
    }

    void scanFolders()
    {
        const PhotoFolderScan &photos = listing();
        if (!photos.rootExists && !photos.error)
            return;
        if (m_referenceError)
            std::rethrow_exception(m_referenceError);
        photos.reportFolders(issues, [this](const QString &key) { return ownerLabel(key); });
    }

    // How the grower knows the owner of a key ("bonsai_<uuid>"…), when that
    // owner exists.
    std::optional<QString> ownerLabel(const QString &key) const
    {
        const QString kind = key.section(QLatin1Char('_'), 0, 0);
        const QString uuid = key.mid(kind.size() + 1);
        if (uuid.isEmpty())
            return std::nullopt;
        if (kind == QLatin1String("bonsai")) {
            const auto it = m_treeRows.constFind(uuid);
            if (it != m_treeRows.cend())
                return QStringLiteral("bonsaï « %1 »").arg(treeLabel(m_bonsais.at(*it)));
        } else if (kind == QLatin1String("pot")) {
            const auto it = m_potRows.constFind(uuid);
            if (it != m_potRows.cend())
                return QStringLiteral("pot « %1 »").arg(txt(m_pots.at(*it).nom));
        } else if (kind == QLatin1String("travail")) {
            const auto it = m_works.constFind(uuid);
            if (it != m_works.cend())
                return travailDesc(*it).replace(0, 1, QStringLiteral("t"));
        }
        return std::nullopt;
    }

    void reminders()
    {
        m_templateUuids = uuidSet(m_db, QStringLiteral("culture_template"));
        forEachRow(m_db, QStringLiteral("notifications"), QStringLiteral("uuid, payload, isCustom, bonsai_uuid, travail_uuid"),
                   [this](const Row &r) {
                       ++m_notificationCount;
                       if (column(r, 2).toLongLong() == 1)
                           return;
                       const QString u = txt(column(r, 0));
                       const auto notify = [&](const QString &category, const QString &message) {
                           AuditIssue issue(Sev::warning, category, message);
                           issue.notificationUuid = column(r, 0).toString();
                           issues.append(issue);
                       };
                       const QVariant &payload = column(r, 1);
                       if (!payload.isNull() && payload.toString().startsWith(QLatin1String("template:"))) {
                           const QStringList parts = payload.toString().split(QLatin1Char(':'));
                           if (parts.size() >= 3 && !parts.at(1).isEmpty()) {
                               if (!m_templateUuids.contains(parts.at(1)))
                                   notify(QStringLiteral("Notification template orpheline"),
                                          QStringLiteral("Notification uuid=%1 : template=%2 inexistant").arg(u, parts.at(1)));
                           } else {
                               notify(QStringLiteral("Notification template invalide"),
                                      QStringLiteral("Notification uuid=%1 : payload template invalide (%2)")
                                          .arg(u, payload.toString()));
                           }
                           return;
                       }
                       const QString category = QStringLiteral("Notification orpheline");
                       if (!isEmptyValue(payload) && !m_works.contains(payload.toString()))
                           notify(category, QStringLiteral("Notification uuid=%1 : payload=%2 (travail inexistant)")
                                                .arg(u, payload.toString()));
                       const QVariant &t = column(r, 4);
                       if (!isEmptyValue(t) && !m_works.contains(t.toString()))
                           notify(category,
                                  QStringLiteral("Notification uuid=%1 : travail_uuid=%2 inexistant").arg(u, t.toString()));
                       const QVariant &b = column(r, 3);
                       if (!isEmptyValue(b) && !m_bonsaiUuids.contains(b.toString()))
                           notify(category,
                                  QStringLiteral("Notification uuid=%1 : bonsai_uuid=%2 inexistant").arg(u, b.toString()));
                   });
    }

    void templateLinks()
    {
        forEachRow(m_db, QStringLiteral("bonsai_culture_template"), QStringLiteral("uuid, bonsai_uuid, template_uuid, annee"),
                   [this](const Row &l) {
                       const QVariant &b = column(l, 1), &t = column(l, 2), &a = column(l, 3);
                       const auto link = [&](QString message, const char *otherKey, const QVariant &other) {
                           if (!other.isNull())
                               message += QStringLiteral("\n%1=%2").arg(QLatin1String(otherKey), other.toString());
                           if (!a.isNull())
                               message += QStringLiteral("\nannée=") + a.toString();
                           AuditIssue issue(Sev::warning, QStringLiteral("Template orphelin"), message);
                           issue.linkUuid = column(l, 0).toString();
                           issues.append(issue);
                       };
                       if (!isEmptyValue(b) && !m_bonsaiUuids.contains(b.toString()))
                           link(QStringLiteral("Lien template orphelin : bonsai_uuid=%1 introuvable").arg(b.toString()),
                                "template", t);
                       if (!isEmptyValue(t) && !m_templateUuids.contains(t.toString()))
                           link(QStringLiteral("Lien template orphelin : template_uuid=%1 introuvable").arg(t.toString()),
                                "bonsai", b);
                   });
    }

    QString lineCtx(const QVariant &travailUuid) const
    {
        const auto it = travailUuid.isNull() ? m_works.cend() : m_works.constFind(travailUuid.toString());
        return it == m_works.cend() ? QStringLiteral("travail inconnu") : travailCtx(*it);
    }

    // The findings of the substrate modes, gathered during the one pass over
    // the substrate lines and listed after those of the lines themselves.
    QList<AuditIssue> m_modeIssues;

    void substratLines()
    {
        const QSet<QString> substrats = uuidSet(m_db, QStringLiteral("substrat"));
        const QString category = QStringLiteral("Substrat de travail orphelin");
        QSet<QString> reported;
        forEachRow(m_db, QStringLiteral("travaux_substrat"), QStringLiteral("travail_uuid, substrat_uuid"),
                   [&](const Row &l) {
                       const QVariant &t = column(l, 0), &s = column(l, 1);
                       const QString c = lineCtx(t);
                       if (!isEmptyValue(t) && !m_works.contains(t.toString())) {
                           AuditIssue issue(Sev::warning, category, c + QStringLiteral(" — travail_uuid introuvable"));
                           issue.travailUuid = t.toString();
                           issues.append(issue);
                       }
                       if (!isEmptyValue(s) && !substrats.contains(s.toString()))
                           add(Sev::warning, category,
                               QStringLiteral("%1 — substrat %2… supprimé").arg(c, shortId(s.toString())));
                       checkSubstratMode(t, reported);
                   });
    }

    // The first line of a work whose task type takes no substrate.
    void checkSubstratMode(const QVariant &t, QSet<QString> &reported)
    {
        if (isEmptyValue(t) || reported.contains(t.toString()))
            return;
        const auto work = m_works.constFind(t.toString());
        if (work == m_works.cend())
            return;
        const QString &type = work->tacheTypeUuid;
        if (type.isEmpty() || !m_tacheTypeUuids.contains(type))
            return;
        const QVariant mode = m_tacheModes.value(type);
        if (!mode.isNull() && (mode.toString() == QLatin1String("auto") || mode.toString() == QLatin1String("manual")))
            return;
        reported.insert(t.toString());
        const QString label = m_tacheLabels.value(type, shortId(type));
        AuditIssue issue(Sev::warning, QStringLiteral("Substrat incohérent"),
                         QStringLiteral("%1 — tâche « %2 » ne devrait pas avoir de substrat").arg(travailCtx(*work), label));
        issue.travailUuid = t.toString();
        m_modeIssues.append(issue);
    }

    void substratModes() { issues.append(std::exchange(m_modeIssues, {})); }

    void sharedPots()
    {
        // From the trees already read, in table order, as the database lists them.
        QHash<QString, QStringList> byPot;
        for (const TreeRow &b : std::as_const(m_bonsais))
            if (!isEmptyValue(b.potUuid))
                byPot[b.potUuid.toString()] << QStringLiteral("« %1 »").arg(txt(b.nom));
        QStringList pots = byPot.keys();
        std::sort(pots.begin(), pots.end());
        for (const QString &pot : pots) {
            const QStringList &names = byPot.value(pot);
            if (names.size() < 2)
                continue;
            add(Sev::warning, QStringLiteral("Unicité métier"),
                QStringLiteral("Pot « %1 » (%2…) partagé entre %3 bonsaïs : %4")
                    .arg(ownerName(m_potNoms, pot), shortId(pot), QString::number(names.size()),
                         names.join(QStringLiteral(", "))));
        }
    }
};

} // namespace

namespace AuditChecks {

QList<AuditIssue> runAll(SqliteDatabase &db, const Progress &progress)
{
    Run run(db, progress);
    run.all();
    return std::move(run.issues);
}

} // namespace AuditChecks
