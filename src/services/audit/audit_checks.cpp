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
#include <optional>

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

QSet<QString> uuidSet(const QList<Row> &rows)
{
    QSet<QString> out;
    out.reserve(rows.size());
    for (const Row &r : rows)
        if (!isEmptyValue(r.value("uuid")))
            out.insert(r.value("uuid").toString());
    return out;
}

// Owner uuid -> nom, used where a missing name falls back to the uuid.
QHash<QString, QVariant> nameMap(const QList<Row> &rows)
{
    QHash<QString, QVariant> out;
    for (const Row &r : rows)
        if (!isEmptyValue(r.value("uuid")))
            out.insert(r.value("uuid").toString(), r.value("nom"));
    return out;
}

QString ownerName(const QHash<QString, QVariant> &names, const QString &uuid)
{
    const auto it = names.constFind(uuid);
    return it == names.cend() || it->isNull() ? uuid : it->toString();
}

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
        for (const auto &family : families) {
            if (m_progress)
                m_progress(QString::fromUtf8(family.step));
            (this->*family.check)();
        }
        issues.append(AuditIssue(Sev::info, QStringLiteral("Résumé"),
                                 QStringLiteral("%1 bonsaïs · %2 travaux · %3 photos · %4 notifications")
                                     .arg(m_bonsais.size())
                                     .arg(m_travaux.size())
                                     .arg(m_photos.size())
                                     .arg(m_notificationCount)));
    }

private:
    SqliteDatabase &m_db;
    const AuditChecks::Progress &m_progress;
    QList<Row> m_bonsais, m_travaux, m_photos, m_pots, m_especes, m_tacheTypes, m_lines;
    QSet<QString> m_bonsaiUuids, m_especeUuids, m_potUuids, m_travailUuids, m_tacheTypeUuids, m_templateUuids;
    QHash<QString, QString> m_treeNames;  // nom, or "bonsaï inconnu"
    QHash<QString, QVariant> m_bonsaiNoms, m_potNoms, m_especeNoms;
    QHash<QString, QString> m_tacheLabels;
    QHash<QString, QVariant> m_tacheModes;
    QHash<QString, Row> m_travailByUuid;
    QHash<QString, QString> m_photoPaths;
    qsizetype m_notificationCount = 0;
    std::optional<PhotoFolderScan> m_listing;

    const PhotoFolderScan &listing()
    {
        if (!m_listing) {
            m_listing.emplace();
            m_listing->build();
        }
        return *m_listing;
    }

    bool fileOnDisk(const QVariant &path)
    {
        if (isEmptyValue(path))
            return false;
        const QString abs = AppPaths::toAbsPath(path.toString());
        if (listing().files.contains(abs))
            return true;
        const QFileInfo info(abs);
        return info.exists() && info.isFile();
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

    QString treeLabel(const Row &r) const
    {
        return r.value("nom").isNull() ? QStringLiteral("uuid=") + txt(r.value("uuid")) : r.value("nom").toString();
    }

    void trees()
    {
        m_bonsais = m_db.query(QStringLiteral(
            "SELECT uuid, nom, espece_uuid, pot_uuid, cover_photo_path, cover_photo_uuid FROM bonsai"));
        m_especeUuids = uuidSet(m_db.query(QStringLiteral("SELECT uuid FROM espece")));
        m_potUuids = uuidSet(m_db.query(QStringLiteral("SELECT uuid FROM pot")));
        m_bonsaiUuids = uuidSet(m_bonsais);
        m_bonsaiNoms = nameMap(m_bonsais);
        for (const Row &r : m_bonsais)
            if (!isEmptyValue(r.value("uuid")))
                m_treeNames.insert(r.value("uuid").toString(), r.value("nom").isNull()
                                                                   ? QStringLiteral("bonsaï inconnu")
                                                                   : r.value("nom").toString());
        for (const Row &r : m_bonsais) {
            const QString l = treeLabel(r);
            if (isEmptyValue(r.value("uuid")))
                add(Sev::error, QStringLiteral("Bonsaï"), QStringLiteral("« %1 » n'a pas d'UUID").arg(l));
            const QVariant esp = r.value("espece_uuid");
            if (!isEmptyValue(esp) && !m_especeUuids.contains(esp.toString()))
                add(Sev::warning, QStringLiteral("Bonsaï → Espèce"),
                    QStringLiteral("« %1 » a espece_uuid=%2 introuvable").arg(l, esp.toString()));
            const QVariant pot = r.value("pot_uuid");
            if (!isEmptyValue(pot) && !m_potUuids.contains(pot.toString()))
                add(Sev::warning, QStringLiteral("Bonsaï → Pot"),
                    QStringLiteral("« %1 » a pot_uuid=%2 introuvable").arg(l, pot.toString()));
            const QVariant cover = r.value("cover_photo_path");
            if (!isEmptyValue(cover) && !fileOnDisk(cover))
                add(Sev::error, QStringLiteral("Photo cover"),
                    QStringLiteral("« %1 » : cover introuvable sur disque\n%2").arg(l, cover.toString()));
        }
    }

    std::optional<QString> dayOf(const Row &work) const
    {
        const QVariant d = work.value("planned_date");
        if (d.isNull())
            return std::nullopt;
        return QDateTime::fromMSecsSinceEpoch(d.toLongLong()).date().toString(QStringLiteral("dd/MM/yyyy"));
    }

    QString travailDesc(const Row &w) const
    {
        const QVariant b = w.value("bonsai_uuid");
        const QString n = b.isNull() ? QStringLiteral("?") : m_treeNames.value(b.toString(), QStringLiteral("?"));
        QStringList known;
        const QVariant t = w.value("tache_type_uuid");
        if (!t.isNull() && m_tacheLabels.contains(t.toString()))
            known << m_tacheLabels.value(t.toString());
        if (const auto day = dayOf(w))
            known << *day;
        QString out = QStringLiteral("Travail « %1 »").arg(n);
        if (!known.isEmpty())
            out += QStringLiteral(" — ") + known.join(QStringLiteral(" — "));
        return out;
    }

    QString travailCtx(const Row &w) const
    {
        const QVariant b = w.value("bonsai_uuid");
        const QString n = b.isNull() ? QStringLiteral("bonsaï inconnu")
                                     : m_treeNames.value(b.toString(), QStringLiteral("bonsaï inconnu"));
        const QString day = dayOf(w).value_or(QStringLiteral("date inconnue"));
        const QVariant t = w.value("tache_type_uuid");
        if (!t.isNull() && m_tacheLabels.contains(t.toString()))
            return QStringLiteral("« %1 » — %2 (%3)").arg(n, m_tacheLabels.value(t.toString()), day);
        return QStringLiteral("« %1 » (%2)").arg(n, day);
    }

    void works()
    {
        m_travaux = m_db.query(
            QStringLiteral("SELECT uuid, bonsai_uuid, tache_type_uuid, planned_date, cover_photo_path FROM travail"));
        m_tacheTypes = m_db.query(QStringLiteral("SELECT uuid, libelle, substrat_mode FROM tache_type"));
        m_travailUuids = uuidSet(m_travaux);
        m_tacheTypeUuids = uuidSet(m_tacheTypes);
        for (const Row &t : m_tacheTypes) {
            if (isEmptyValue(t.value("uuid")))
                continue;
            const QString u = t.value("uuid").toString();
            if (!isEmptyValue(t.value("libelle")))
                m_tacheLabels.insert(u, t.value("libelle").toString());
            m_tacheModes.insert(u, t.value("substrat_mode"));
        }
        // Columns by position, in the order of the SELECT above.
        enum { wUuid, wBonsai, wTacheType };
        m_travailByUuid.reserve(m_travaux.size());
        for (const Row &w : m_travaux)
            if (!isEmptyValue(col(w, wUuid)))
                m_travailByUuid.insert(col(w, wUuid).toString(), w);
        for (const Row &w : m_travaux) {
            // Written only for a finding: a local date costs more than the checks.
            const auto d = [&] { return travailDesc(w); };
            if (isEmptyValue(col(w, wUuid)))
                add(Sev::error, QStringLiteral("Travail"), d() + QStringLiteral(" : pas d'UUID"));
            const QVariant &b = col(w, wBonsai);
            if (!isEmptyValue(b) && !m_bonsaiUuids.contains(b.toString()))
                add(Sev::error, QStringLiteral("Travail → Bonsaï"),
                    QStringLiteral("%1 : bonsai_uuid=%2 introuvable").arg(d(), b.toString()));
            if (isEmptyValue(b))
                add(Sev::error, QStringLiteral("Travail → Bonsaï"), d() + QStringLiteral(" : bonsai_uuid manquant"));
            const QVariant &t = col(w, wTacheType);
            if (!isEmptyValue(t) && !m_tacheTypeUuids.contains(t.toString()))
                add(Sev::warning, QStringLiteral("Travail → Type de tâche"),
                    QStringLiteral("%1 : tache_type_uuid=%2 introuvable").arg(d(), t.toString()));
        }
    }

    // Columns of m_photos, in the order of its SELECT: the loops over the
    // whole table read them by position.
    enum PhotoColumn { pUuid, pPath, pType, pBonsai, pPot, pTravail, pTacheType, pEspece, pUpdated, pCreated };
    static const QVariant &col(const Row &r, int column) { return r.entries().at(column).second; }

    void photoRows()
    {
        // Read once for every photo family: the grouped checks work on these
        // rows in table order instead of scanning the table again per group.
        m_photos = m_db.query(QStringLiteral("SELECT uuid, path, type, bonsai_uuid, pot_uuid, travail_uuid, "
                                             "tache_type_uuid, espece_uuid, updated_at, created_at FROM photo"));
        m_pots = m_db.query(QStringLiteral("SELECT uuid, nom, cover_photo_path, cover_photo_uuid FROM pot"));
        m_especes = m_db.query(QStringLiteral("SELECT uuid, nom, photo_path, cover_photo_uuid FROM espece"));
        m_potNoms = nameMap(m_pots);
        m_especeNoms = nameMap(m_especes);
        m_photoPaths.reserve(m_photos.size());
        for (const Row &p : m_photos)
            if (!isEmptyValue(col(p, pUuid)))
                m_photoPaths.insert(col(p, pUuid).toString(), col(p, pPath).toString());

        const struct
        {
            int column;
            QLatin1String name;
            const QSet<QString> *known;
        } refs[] = {{pBonsai, QLatin1String("bonsai_uuid"), &m_bonsaiUuids},
                    {pPot, QLatin1String("pot_uuid"), &m_potUuids},
                    {pTravail, QLatin1String("travail_uuid"), &m_travailUuids},
                    {pTacheType, QLatin1String("tache_type_uuid"), &m_tacheTypeUuids},
                    {pEspece, QLatin1String("espece_uuid"), &m_especeUuids}};
        for (const Row &p : m_photos) {
            const auto u = [&] { return col(p, pUuid).isNull() ? QStringLiteral("?") : col(p, pUuid).toString(); };
            const QVariant &path = col(p, pPath);
            const auto shown = [&] { return path.isNull() ? QStringLiteral("(chemin vide)") : path.toString(); };
            if (!fileOnDisk(path))
                add(Sev::error, QStringLiteral("Photo"),
                    QStringLiteral("Photo uuid=%1 introuvable sur disque\n%2").arg(u(), shown()));
            for (const auto &ref : refs) {
                const QVariant &v = col(p, ref.column);
                if (!isEmptyValue(v) && !ref.known->contains(v.toString()))
                    add(Sev::warning, QStringLiteral("Photo orpheline"),
                        QStringLiteral("Photo uuid=%1 : %2=%3 inexistant").arg(u(), ref.name, v.toString()));
            }
            if (isEmptyValue(col(p, pBonsai)) && isEmptyValue(col(p, pPot)) && isEmptyValue(col(p, pTravail))
                && isEmptyValue(col(p, pEspece))) {
                AuditIssue issue(Sev::warning, QStringLiteral("Photo sans parent"),
                                 QStringLiteral("Photo uuid=%1 n'appartient à aucune entité\n%2").arg(u(), shown()));
                issue.photoUuid = col(p, pUuid).toString();
                if (!isEmptyValue(path))
                    issue.filePath = path.toString();
                issues.append(issue);
            }
        }
    }

    void potCovers()
    {
        for (const Row &p : m_pots) {
            const QVariant cover = p.value("cover_photo_path");
            if (!isEmptyValue(cover) && !fileOnDisk(cover))
                add(Sev::error, QStringLiteral("Photo cover"),
                    QStringLiteral("Pot « %1 » : cover introuvable sur disque\n%2").arg(txt(p.value("nom")),
                                                                                         cover.toString()));
        }
    }

    void especePhotos()
    {
        for (const Row &e : m_especes) {
            const QVariant path = e.value("photo_path");
            if (!isEmptyValue(path) && !fileOnDisk(path))
                add(Sev::error, QStringLiteral("Photo espèce"),
                    QStringLiteral("Espèce « %1 » : photo introuvable sur disque\n%2").arg(txt(e.value("nom")),
                                                                                            path.toString()));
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
        for (const Row &r : m_bonsais)
            checkCoverUuid(QStringLiteral("Bonsaï « %1 »").arg(txt(r.value("nom"))), r.value("cover_photo_path"),
                           r.value("cover_photo_uuid"));
        for (const Row &r : m_pots)
            checkCoverUuid(QStringLiteral("Pot « %1 »").arg(txt(r.value("nom"))), r.value("cover_photo_path"),
                           r.value("cover_photo_uuid"));
        for (const Row &r : m_especes)
            checkCoverUuid(QStringLiteral("Espèce « %1 »").arg(txt(r.value("nom"))), r.value("photo_path"),
                           r.value("cover_photo_uuid"));
    }

    // Photo rows (indices into m_photos) grouped by the text of `column`,
    // empty values left out; groups in ascending owner order, rows in table
    // order.
    QList<std::pair<QString, QList<qsizetype>>> groupPhotos(int column,
                                                           const std::function<bool(const Row &)> &keep) const
    {
        QHash<QString, QList<qsizetype>> byOwner;
        for (qsizetype i = 0; i < m_photos.size(); ++i) {
            const Row &r = m_photos.at(i);
            const QVariant &owner = col(r, column);
            if (!isEmptyValue(owner) && keep(r))
                byOwner[owner.toString()].append(i);
        }
        return sortedGroups(std::move(byOwner));
    }

    static QList<std::pair<QString, QList<qsizetype>>> sortedGroups(QHash<QString, QList<qsizetype>> &&byOwner)
    {
        QList<std::pair<QString, QList<qsizetype>>> out;
        out.reserve(byOwner.size());
        for (auto it = byOwner.begin(); it != byOwner.end(); ++it)
            out.append({it.key(), std::move(it.value())});
        std::sort(out.begin(), out.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
        return out;
    }

    // Newest first by COALESCE(updated_at, created_at), as SQLite orders
    // them (NULL last, then numbers, text and blobs); ties keep table order.
    QList<qsizetype> newestFirst(QList<qsizetype> rows) const
    {
        const auto stamp = [this](qsizetype i) {
            const Row &r = m_photos.at(i);
            const QVariant &u = col(r, pUpdated);
            return u.isValid() && !u.isNull() ? u : col(r, pCreated);
        };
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
        std::stable_sort(rows.begin(), rows.end(), [&](qsizetype a, qsizetype b) {
            const QVariant va = stamp(a), vb = stamp(b);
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

    static bool typeIs(const Row &r, const QString &type)
    {
        const QVariant &v = col(r, pType);
        return v.typeId() == QMetaType::QString && v.toString() == type;
    }

    // Every row of a group after the newest becomes a finding.
    template<typename Make>
    void duplicateRows(const QList<qsizetype> &group, Make make)
    {
        const QList<qsizetype> rows = newestFirst(group);
        for (qsizetype i = 1; i < rows.size(); ++i)
            issues.append(make(m_photos.at(rows.at(i))));
    }

    void duplicateCovers()
    {
        const QString category = QStringLiteral("Cover dupliquée");
        const QString cover = QStringLiteral("cover"), especeCover = QStringLiteral("espece_cover");
        const auto isCover = [&](const Row &r) { return typeIs(r, cover); };
        const struct
        {
            int column;
            QString prefix;
            const QHash<QString, QVariant> *names;
            std::function<bool(const Row &)> keep;
        } owners[] = {{pBonsai, QString(), &m_bonsaiNoms, isCover},
                      {pPot, QStringLiteral("Pot "), &m_potNoms, isCover},
                      {pEspece, QStringLiteral("Espèce "), &m_especeNoms,
                       [&](const Row &r) { return typeIs(r, cover) || typeIs(r, especeCover); }}};
        for (const auto &o : owners) {
            for (const auto &[owner, group] : groupPhotos(o.column, o.keep)) {
                if (group.size() < 2)
                    continue;
                const QString head = QStringLiteral("%1« %2 » : %3 covers en base, photo obsolète\n")
                                         .arg(o.prefix, ownerName(*o.names, owner), QString::number(group.size()));
                duplicateRows(group, [&](const Row &r) {
                    AuditIssue issue(Sev::warning, category, head + fileName(r.value("path")));
                    issue.photoUuid = r.value("uuid").toString();
                    return issue;
                });
            }
        }
    }

    void duplicateFaces()
    {
        const QStringList faces{QStringLiteral("gauche"), QStringLiteral("droite"), QStringLiteral("nebari"),
                                QStringLiteral("arriere")};
        // One pass over the rows for the four faces.
        QHash<QString, QHash<QString, QList<qsizetype>>> byFace;
        for (qsizetype i = 0; i < m_photos.size(); ++i) {
            const Row &r = m_photos.at(i);
            const QVariant &type = col(r, pType);
            const QVariant &owner = col(r, pBonsai);
            if (type.typeId() == QMetaType::QString && !isEmptyValue(owner) && faces.contains(type.toString()))
                byFace[type.toString()][owner.toString()].append(i);
        }
        for (const QString &face : faces) {
            for (const auto &[owner, group] : sortedGroups(byFace.take(face))) {
                if (group.size() < 2)
                    continue;
                const QString head = QStringLiteral("« %1 » : %2 photos « %3 » en base — ancienne version\n")
                                         .arg(ownerName(m_bonsaiNoms, owner), QString::number(group.size()), face);
                duplicateRows(group, [&](const Row &r) {
                    AuditIssue issue(Sev::warning, QStringLiteral("Face dupliquée"), head + fileName(r.value("path")));
                    issue.photoUuid = r.value("uuid").toString();
                    if (!isEmptyValue(r.value("path")))
                        issue.filePath = r.value("path").toString();
                    return issue;
                });
            }
        }
    }

    void especeExcess()
    {
        for (const auto &[uuid, group] : groupPhotos(pEspece, [](const Row &) { return true; })) {
            if (group.size() <= 5)
                continue;
            QList<QVariantMap> photos;
            for (const qsizetype i : newestFirst(group)) {
                const Row &r = m_photos.at(i);
                photos.append(QVariantMap{{QStringLiteral("uuid"), r.value("uuid")},
                                          {QStringLiteral("path"), r.value("path").toString()}});
            }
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
        QSet<QString> absRefs;
        absRefs.reserve(m_photos.size() + m_bonsais.size() + m_travaux.size() + m_pots.size() + m_especes.size());
        const QString prefix = plainRootPrefix();
        for (const Row &r : m_photos)
            addReference(absRefs, col(r, pPath), prefix);
        for (const Row &r : m_bonsais)
            addReference(absRefs, r.value("cover_photo_path"), prefix);
        for (const Row &r : m_travaux)
            addReference(absRefs, r.value("cover_photo_path"), prefix);
        for (const Row &r : m_pots)
            addReference(absRefs, r.value("cover_photo_path"), prefix);
        for (const Row &r : m_especes)
            addReference(absRefs, r.value("photo_path"), prefix);

        photos.reportFolders(absRefs, issues, missingReferences(), ownerLabels());
    }

    // Stored paths whose file is missing, with the owners they belong to: a
    // folder holding those files is to be relinked, never deleted.
    QList<PhotoFolderRelink::MissingRef> missingReferences()
    {
        using Relink = PhotoFolderRelink;
        QList<Relink::MissingRef> out;
        const auto add = [&](const QVariant &path, const QSet<QString> &keys) {
            if (!isEmptyValue(path) && !fileOnDisk(path))
                out.append(Relink::missingRef(path.toString(), keys));
        };
        const QString tree = QStringLiteral("bonsai"), pot = QStringLiteral("pot"), work = QStringLiteral("travail");
        for (const Row &r : m_photos)
            add(col(r, pPath), {Relink::ownerKey(tree, col(r, pBonsai).toString()),
                                Relink::ownerKey(pot, col(r, pPot).toString()),
                                Relink::ownerKey(work, col(r, pTravail).toString())});
        for (const Row &r : m_bonsais)
            add(r.value("cover_photo_path"), {Relink::ownerKey(tree, r.value("uuid").toString())});
        for (const Row &r : m_pots)
            add(r.value("cover_photo_path"), {Relink::ownerKey(pot, r.value("uuid").toString())});
        for (const Row &r : m_travaux)
            add(r.value("cover_photo_path"), {Relink::ownerKey(work, r.value("uuid").toString()),
                                              Relink::ownerKey(tree, r.value("bonsai_uuid").toString())});
        return out;
    }

    // Owner key ("bonsai_<uuid>"…) → how the grower knows that owner.
    QHash<QString, QString> ownerLabels() const
    {
        QHash<QString, QString> out;
        for (const Row &r : m_bonsais)
            if (!isEmptyValue(r.value("uuid")))
                out.insert(PhotoFolderRelink::ownerKey(QStringLiteral("bonsai"), r.value("uuid").toString()),
                           QStringLiteral("bonsaï « %1 »").arg(treeLabel(r)));
        for (const Row &r : m_pots)
            if (!isEmptyValue(r.value("uuid")))
                out.insert(PhotoFolderRelink::ownerKey(QStringLiteral("pot"), r.value("uuid").toString()),
                           QStringLiteral("pot « %1 »").arg(txt(r.value("nom"))));
        for (const Row &w : m_travaux)
            if (!isEmptyValue(col(w, 0)))
                out.insert(PhotoFolderRelink::ownerKey(QStringLiteral("travail"), col(w, 0).toString()),
                           travailDesc(w).replace(0, 1, QStringLiteral("t")));
        return out;
    }

    void reminders()
    {
        const QList<Row> rows = m_db.query(
            QStringLiteral("SELECT uuid, payload, isCustom, bonsai_uuid, travail_uuid FROM notifications"));
        m_notificationCount = rows.size();
        m_templateUuids = uuidSet(m_db.query(QStringLiteral("SELECT uuid FROM culture_template")));
        for (const Row &r : rows) {
            if (r.value("isCustom").toLongLong() == 1)
                continue;
            const QString u = txt(r.value("uuid"));
            const auto notify = [&](const QString &category, const QString &message) {
                AuditIssue issue(Sev::warning, category, message);
                issue.notificationUuid = r.value("uuid").toString();
                issues.append(issue);
            };
            const QVariant payload = r.value("payload");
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
                continue;
            }
            const QString category = QStringLiteral("Notification orpheline");
            if (!isEmptyValue(payload) && !m_travailUuids.contains(payload.toString()))
                notify(category,
                       QStringLiteral("Notification uuid=%1 : payload=%2 (travail inexistant)").arg(u, payload.toString()));
            const QVariant t = r.value("travail_uuid");
            if (!isEmptyValue(t) && !m_travailUuids.contains(t.toString()))
                notify(category, QStringLiteral("Notification uuid=%1 : travail_uuid=%2 inexistant").arg(u, t.toString()));
            const QVariant b = r.value("bonsai_uuid");
            if (!isEmptyValue(b) && !m_bonsaiUuids.contains(b.toString()))
                notify(category, QStringLiteral("Notification uuid=%1 : bonsai_uuid=%2 inexistant").arg(u, b.toString()));
        }
    }

    void templateLinks()
    {
        const QList<Row> links =
            m_db.query(QStringLiteral("SELECT uuid, bonsai_uuid, template_uuid, annee FROM bonsai_culture_template"));
        for (const Row &l : links) {
            const QVariant b = l.value("bonsai_uuid"), t = l.value("template_uuid"), a = l.value("annee");
            const auto link = [&](QString message, const char *otherKey, const QVariant &other) {
                if (!other.isNull())
                    message += QStringLiteral("\n%1=%2").arg(QLatin1String(otherKey), other.toString());
                if (!a.isNull())
                    message += QStringLiteral("\nannée=") + a.toString();
                AuditIssue issue(Sev::warning, QStringLiteral("Template orphelin"), message);
                issue.linkUuid = l.value("uuid").toString();
                issues.append(issue);
            };
            if (!isEmptyValue(b) && !m_bonsaiUuids.contains(b.toString()))
                link(QStringLiteral("Lien template orphelin : bonsai_uuid=%1 introuvable").arg(b.toString()), "template", t);
            if (!isEmptyValue(t) && !m_templateUuids.contains(t.toString()))
                link(QStringLiteral("Lien template orphelin : template_uuid=%1 introuvable").arg(t.toString()), "bonsai", b);
        }
    }

    QString lineCtx(const QVariant &travailUuid) const
    {
        if (travailUuid.isNull() || !m_travailByUuid.contains(travailUuid.toString()))
            return QStringLiteral("travail inconnu");
        return travailCtx(m_travailByUuid.value(travailUuid.toString()));
    }

    void substratLines()
    {
        m_lines = m_db.query(QStringLiteral("SELECT travail_uuid, substrat_uuid FROM travaux_substrat"));
        const QSet<QString> substrats = uuidSet(m_db.query(QStringLiteral("SELECT uuid FROM substrat")));
        const QString category = QStringLiteral("Substrat de travail orphelin");
        for (const Row &l : m_lines) {
            const QVariant t = l.value("travail_uuid"), s = l.value("substrat_uuid");
            const QString c = lineCtx(t);
            if (!isEmptyValue(t) && !m_travailUuids.contains(t.toString())) {
                AuditIssue issue(Sev::warning, category, c + QStringLiteral(" — travail_uuid introuvable"));
                issue.travailUuid = t.toString();
                issues.append(issue);
            }
            if (!isEmptyValue(s) && !substrats.contains(s.toString()))
                add(Sev::warning, category,
                    QStringLiteral("%1 — substrat %2… supprimé").arg(c, shortId(s.toString())));
        }
    }

    void substratModes()
    {
        QSet<QString> reported;
        for (const Row &l : m_lines) {
            const QVariant t = l.value("travail_uuid");
            if (isEmptyValue(t) || !m_travailByUuid.contains(t.toString()) || reported.contains(t.toString()))
                continue;
            const Row work = m_travailByUuid.value(t.toString());
            const QVariant type = work.value("tache_type_uuid");
            if (isEmptyValue(type) || !m_tacheTypeUuids.contains(type.toString()))
                continue;
            const QVariant mode = m_tacheModes.value(type.toString());
            if (!mode.isNull()
                && (mode.toString() == QLatin1String("auto") || mode.toString() == QLatin1String("manual")))
                continue;
            reported.insert(t.toString());
            const QString label = m_tacheLabels.value(type.toString(), shortId(type.toString()));
            AuditIssue issue(Sev::warning, QStringLiteral("Substrat incohérent"),
                             QStringLiteral("%1 — tâche « %2 » ne devrait pas avoir de substrat")
                                 .arg(travailCtx(work), label));
            issue.travailUuid = t.toString();
            issues.append(issue);
        }
    }

    void sharedPots()
    {
        // From the trees already read, in table order, as the database lists them.
        QHash<QString, QStringList> byPot;
        for (const Row &b : m_bonsais) {
            const QVariant pot = b.value("pot_uuid");
            if (!isEmptyValue(pot))
                byPot[pot.toString()] << QStringLiteral("« %1 »").arg(txt(b.value("nom")));
        }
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
