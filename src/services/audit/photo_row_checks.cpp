/*
 * Reads the pot, species and photo tables into the shared AuditRun, reports rows whose file, owner
 * or cover does not hold, and ends with the findings of the photo folders. photoRows depends on
 * the uuid sets, works and cover uuids that TreeWorkChecks gathers, so trees and works must run
 * first. In turn it fills the lists, names, photo paths and groups that the pot, species,
 * coherence and group checks read. photoFolders belongs after every check that hands over stored
 * paths, because folders are judged by the files those paths name.
 */
#include "services/audit/photo_row_checks.h"

#include "platform/sqlite_database.h"
#include "services/audit/audit_internal.h"
#include "utils/errors.h"
#include "utils/log.h"

namespace ormelune {

using namespace AuditInternal;

namespace {

using Sev = AuditSeverity;

// Only a text value can match: a NULL or a number is refused even if its text form would equal the
// expected word.
bool typeIs(const QVariant &type, const QString &expected)
{
    return type.typeId() == QMetaType::QString && type.toString() == expected;
}

} // namespace

void PhotoRowChecks::photoRows()
{
    // Pots and species are loaded whole before the photo pass, which needs their cover uuids to
    // know which photo paths to remember.
    forEachRow(m_run.db, QStringLiteral("pot"), QStringLiteral("uuid, nom, cover_photo_path, cover_photo_uuid"),
               [this](const RowValues &r) {
                   m_run.pots.append({column(r, 0), column(r, 1), column(r, 2), column(r, 3)});
               });
    forEachRow(m_run.db, QStringLiteral("espece"), QStringLiteral("uuid, nom, photo_path, cover_photo_uuid"),
               [this](const RowValues &r) {
                   m_run.especes.append({column(r, 0), column(r, 1), column(r, 2), column(r, 3)});
               });
    for (qsizetype i = 0; i < m_run.pots.size(); ++i) {
        const PotRow &p = m_run.pots.at(i);
        if (!isEmptyValue(p.uuid)) {
            m_run.potNoms.insert(p.uuid.toString(), p.nom);
            // The position in m_run.pots is stored, not the row, so that list must not be
            // reordered or shortened afterwards.
            m_run.potRows.insert(p.uuid.toString(), i);
        }
        if (!isEmptyValue(p.coverUuid))
            m_run.coverUuids.insert(p.coverUuid.toString());
    }
    for (const EspeceRow &e : std::as_const(m_run.especes)) {
        if (!isEmptyValue(e.uuid))
            m_run.especeNoms.insert(e.uuid.toString(), e.nom);
        if (!isEmptyValue(e.coverUuid))
            m_run.coverUuids.insert(e.coverUuid.toString());
    }

    // Columns by position, in the order of the list below.
    enum
    {
        pUuid,
        pPath,
        pType,
        pBonsai,
        pPot,
        pTravail,
        pTacheType,
        pEspece,
        pUpdated,
        pCreated
    };
    // One entry per owner column, so a new kind of owner needs only a new line here. The null set
    // for works is deliberate: they are kept in a map with their details, and the loop below looks
    // there instead.
    const struct
    {
        int column;
        const char *owner;
        const QSet<QString> *known;
    } refs[] = {{pBonsai, "son bonsaï n’existe plus", &m_run.bonsaiUuids},
                {pPot, "son pot n’existe plus", &m_run.potUuids},
                {pTravail, "son intervention n’existe plus", nullptr},
                {pTacheType, "son type d’intervention n’existe plus", &m_run.tacheTypeUuids},
                {pEspece, "son espèce n’existe plus", &m_run.especeUuids}};
    const QString cover = QStringLiteral("cover"), especeCover = QStringLiteral("espece_cover");
    const QStringList faces = AuditRun::faceTypes();
    // One pass for every photo family: each row is checked, then leaves
    // only what the grouped checks and the folder checks need.
    forEachRow(
        m_run.db, QStringLiteral("photo"),
        QStringLiteral("uuid, path, type, bonsai_uuid, pot_uuid, travail_uuid, tache_type_uuid, espece_uuid, "
                       "updated_at, created_at"),
        [&](const RowValues &p) {
            ++m_run.photoCount;
            const QVariant &uuid = column(p, pUuid);
            const QVariant &path = column(p, pPath);
            // Runs only when a finding needs the text; a NULL path gets a placeholder so that the
            // message does not end on a blank line.
            const auto shown = [&] { return path.isNull() ? QStringLiteral("(chemin vide)") : path.toString(); };
            // The answer is kept for storedPath at the end of the row, so the file is not looked
            // up twice here. No test for an empty path guards the finding, unlike for the covers
            // of pots and species.
            const bool onDisk = m_run.fileOnDisk(path);
            if (!onDisk)
                m_run.add(Sev::error, QStringLiteral("Photo"),
                          QStringLiteral("Photo introuvable sur le disque\n%1").arg(shown()));
            for (const auto &ref : refs) {
                const QVariant &v = column(p, ref.column);
                const bool known = ref.known ? ref.known->contains(v.toString()) : m_run.works.contains(v.toString());
                // An empty reference is no orphan. Each column is judged alone, so a row naming a
                // deleted tree and a deleted pot gives two findings.
                if (!isEmptyValue(v) && !known)
                    m_run.add(Sev::warning, QStringLiteral("Photo orpheline"),
                              QStringLiteral("Photo : %1\n%2").arg(QString::fromUtf8(ref.owner), shown()));
            }
            const QVariant &bonsai = column(p, pBonsai), &pot = column(p, pPot), &travail = column(p, pTravail),
                           &espece = column(p, pEspece);
            // An intervention type does not count as a parent: a row with only tache_type_uuid set
            // is reported here. The test is on empty columns, so a row naming a deleted tree is an
            // orphan, not a row without parent.
            if (isEmptyValue(bonsai) && isEmptyValue(pot) && isEmptyValue(travail) && isEmptyValue(espece)) {
                AuditIssue issue(
                    Sev::warning, QStringLiteral("Photo sans parent"),
                    QStringLiteral("Photo rattachée à rien (ni bonsaï, ni pot, ni intervention, ni espèce)\n%1")
                        .arg(shown()));
                issue.setPhotoUuid(uuid.toString());
                if (!isEmptyValue(path))
                    issue.setFilePath(path.toString());
                m_run.issues.append(issue);
            }

            // Only the paths of photos that some cover names are kept, which bounds the map by the
            // number of covers. checkCoverUuid reads an absent entry as a photo that does not
            // exist, so coverUuids must be complete before this pass starts.
            if (!isEmptyValue(uuid) && m_run.coverUuids.contains(uuid.toString()))
                m_run.photoPaths.insert(uuid.toString(), path.toString());
            const QVariant &type = column(p, pType);
            const bool isCover = typeIs(type, cover);
            const bool isFace = type.typeId() == QMetaType::QString && faces.contains(type.toString());
            const bool hasEspece = !isEmptyValue(espece);
            if (isCover || isFace || hasEspece) {
                const QVariant &updated = column(p, pUpdated);
                // The stamp is updated_at, or created_at when the former is NULL; if both are NULL
                // the row sorts last in its group.
                const GroupedPhoto kept{uuid, path,
                                        updated.isValid() && !updated.isNull() ? updated : column(p, pCreated)};
                // The tests are independent, not alternatives: a cover row naming both a tree and
                // a pot enters both groups and can be a duplicate in each.
                if (isCover && !isEmptyValue(bonsai))
                    m_run.treeCovers[bonsai.toString()].append(kept);
                if (isCover && !isEmptyValue(pot))
                    m_run.potCovers[pot.toString()].append(kept);
                // Both types count as a species cover, so one "cover" and one "espece_cover" of
                // the same species already make a duplicate.
                if (hasEspece && (isCover || typeIs(type, especeCover)))
                    m_run.especeCovers[espece.toString()].append(kept);
                if (isFace && !isEmptyValue(bonsai))
                    m_run.faces[type.toString()][bonsai.toString()].append(kept);
                // Pictures of every type count towards the limit of five, the covers included.
                if (hasEspece)
                    m_run.especePhotos[espece.toString()].append(kept);
            }
            // The species is not passed as an owner: photo folders are named for a tree, a pot or
            // a work.
            m_run.storedPath(path, onDisk, AuditRun::Owners{{"bonsai", bonsai}, {"pot", pot}, {"travail", travail}});
        });
}

void PhotoRowChecks::potCovers()
{
    for (const PotRow &p : std::as_const(m_run.pots)) {
        // Works from the rows photoRows loaded, without a new query. A pot with no cover path is
        // normal and gives no finding.
        const bool onDisk = m_run.fileOnDisk(p.coverPath);
        if (!isEmptyValue(p.coverPath) && !onDisk)
            m_run.add(Sev::error, QStringLiteral("Photo principale"),
                      QStringLiteral("Pot « %1 » : photo principale introuvable sur le disque\n%2")
                          .arg(txt(p.nom), p.coverPath.toString()));
        m_run.storedPath(p.coverPath, onDisk, AuditRun::Owners{{"pot", p.uuid}});
    }
}

void PhotoRowChecks::especePhotos()
{
    for (const EspeceRow &e : std::as_const(m_run.especes)) {
        if (!isEmptyValue(e.photoPath) && !m_run.fileOnDisk(e.photoPath))
            m_run.add(Sev::error, QStringLiteral("Photo espèce"),
                      QStringLiteral("Espèce « %1 » : photo introuvable sur le disque\n%2")
                          .arg(txt(e.nom), e.photoPath.toString()));
        // No owner is given, since no photo folder is named for a species.
        m_run.storedPath(e.photoPath, std::nullopt, std::nullopt);
    }
}

// The uuid is the starting point: without one nothing is checked. A uuid missing from photoPaths
// gives the first message; a known uuid whose photo path differs from a non-empty cover path gives
// the second. A known uuid beside an empty cover path is accepted.
void PhotoRowChecks::checkCoverUuid(const QString &label, const QVariant &coverPath, const QVariant &coverUuid)
{
    if (isEmptyValue(coverUuid))
        return;
    QString message;
    const auto it = m_run.photoPaths.constFind(coverUuid.toString());
    // Both sides go through normAbs, so the stored texts are not compared as they are written.
    if (it == m_run.photoPaths.cend())
        message = label + QStringLiteral(" : cover_photo_uuid introuvable dans la table photo");
    else if (!isEmptyValue(coverPath) && normAbs(*it) != normAbs(coverPath.toString()))
        message = label + QStringLiteral(" : cover_photo_path et cover_photo_uuid désignent deux fichiers différents");
    else
        return;
    AuditIssue issue(Sev::warning, QStringLiteral("Photo principale incohérente"), message);
    issue.setCoverRepairable(true);
    m_run.issues.append(issue);
}

void PhotoRowChecks::coverCoherence()
{
    // Must follow photoRows: with photoPaths still empty, every cover uuid would be reported as
    // absent from the photo table.
    for (const TreeRow &r : std::as_const(m_run.bonsais))
        checkCoverUuid(QStringLiteral("Bonsaï « %1 »").arg(txt(r.nom)), r.coverPath, r.coverUuid);
    for (const PotRow &r : std::as_const(m_run.pots))
        checkCoverUuid(QStringLiteral("Pot « %1 »").arg(txt(r.nom)), r.coverPath, r.coverUuid);
    for (const EspeceRow &r : std::as_const(m_run.especes))
        checkCoverUuid(QStringLiteral("Espèce « %1 »").arg(txt(r.nom)), r.photoPath, r.coverUuid);
}

void PhotoRowChecks::photoFolders()
{
    // A failed scan becomes a warning in the report, so the findings already appended stay and the
    // reader learns that the folder part is incomplete.
    try {
        scanFolders();
    } catch (const std::exception &e) {
        m_run.add(Sev::warning, QStringLiteral("Audit incomplet"),
                  QStringLiteral("Vérification des dossiers photos impossible : ") + errorText(e));
        LOG_CONSOLE(Warning, QStringLiteral("⚠️ [audit] Scan dossiers photos échoué : ") + errorText(e));
    }
}

void PhotoRowChecks::scanFolders()
{
    const PhotoFolderScan &photos = m_run.listing();
    // Comes before any return or throw below, so files the walk removed are told even when the
    // folders cannot be judged.
    photos.reportTidied(m_run.issues);
    // Without a photos folder there is nothing to report, but a walk error must go on to
    // reportFolders, which throws it.
    if (!photos.rootExists && !photos.error)
        return;
    // A held reference error stops the scan before any folder is judged: with references
    // incomplete, a used picture could pass as one that nothing names.
    if (m_run.referenceError())
        std::rethrow_exception(m_run.referenceError());
    // The walk's error is thrown after the findings are appended, so what was read before the
    // failure is still reported.
    photos.reportFolders(
        m_run.issues, [this](const QString &key) { return m_run.ownerLabel(key); },
        [this](const QString &folder) { return m_run.keptCopyUsing(folder); });
}

} // namespace ormelune
