/*
 * Runs SQLite's own integrity check, then loads the trees and the works into the shared AuditRun
 * and reports missing uuids and references to rows that no longer exist. trees must run before
 * works, which tests each work against the tree uuids and shares their strings. Both must precede
 * the photo checks, which look up owners in the sets and maps filled here. Cover paths are passed
 * to storedPath along with their owners as the rows are checked.
 */
#include "services/audit/tree_work_checks.h"

#include "platform/sqlite_database.h"
#include "services/audit/audit_internal.h"
#include "utils/errors.h"
#include "utils/log.h"

#include <utility>

namespace ormelune {

using namespace AuditInternal;

namespace {

using Sev = AuditSeverity;

// The stored copy of `value` when the set holds it, so that the many rows
// naming one owner share one string.
QString shared(const QSet<QString> &set, const QString &value)
{
    const auto it = set.constFind(value);
    // QString copies share one buffer, so a thousand works of one tree hold its uuid once. A value
    // the set lacks comes back as it is, which keeps dangling references intact.
    return it == set.cend() ? value : *it;
}

QString nullableText(const QVariant &v)
{
    return v.isNull() ? QString() : v.toString();
}

} // namespace

void TreeWorkChecks::integrity()
{
    const QString category = QStringLiteral("Intégrité SQLite");
    try {
        // SQLite answers a single row "ok" for a sound database, otherwise one row per problem;
        // each of those becomes its own finding.
        const QList<Row> rows = m_run.db.query(QStringLiteral("PRAGMA integrity_check"));
        for (const Row &r : rows) {
            const QVariant v = r.isEmpty() ? QVariant() : r.entries().first().second;
            // A NULL or a row without columns gives an empty text, which is not "ok" and is
            // therefore reported.
            const QString value = v.isNull() ? QString() : v.toString();
            if (value != QLatin1String("ok"))
                m_run.add(Sev::error, category, value);
        }
    } catch (const std::exception &e) {
        // A check that could not run is an error finding too, so a database too damaged to be
        // examined does not pass as sound.
        m_run.add(Sev::error, category, QStringLiteral("PRAGMA integrity_check impossible : ") + errorText(e));
        LOG_CONSOLE(Warning, QStringLiteral("⚠️ [audit] PRAGMA integrity_check : ") + errorText(e));
    }
}

void TreeWorkChecks::trees()
{
    forEachRow(
        m_run.db, QStringLiteral("bonsai"),
        QStringLiteral("uuid, nom, espece_uuid, pot_uuid, cover_photo_path, cover_photo_uuid"),
        [this](const RowValues &r) {
            m_run.bonsais.append({column(r, 0), column(r, 1), column(r, 2), column(r, 3), column(r, 4), column(r, 5)});
        });
    // Both sets must be filled before the second loop, or every species and pot a tree names would
    // look deleted.
    m_run.especeUuids = uuidSet(m_run.db, QStringLiteral("espece"));
    m_run.potUuids = uuidSet(m_run.db, QStringLiteral("pot"));
    for (qsizetype i = 0; i < m_run.bonsais.size(); ++i) {
        const TreeRow &t = m_run.bonsais.at(i);
        if (isEmptyValue(t.uuid))
            continue;
        const QString u = t.uuid.toString();
        // The position is stored, not the row, so m_run.bonsais must keep its order from here on.
        m_run.treeRows.insert(u, i);
        m_run.bonsaiUuids.insert(u);
        m_run.bonsaiNoms.insert(u, t.nom);
        // bonsaiNoms keeps the name as stored, NULL included, while treeNames holds ready text
        // with a placeholder for NULL.
        m_run.treeNames.insert(u, t.nom.isNull() ? QStringLiteral("bonsaï inconnu") : t.nom.toString());
        if (!isEmptyValue(t.coverUuid))
            m_run.coverUuids.insert(t.coverUuid.toString());
    }
    for (const TreeRow &t : std::as_const(m_run.bonsais)) {
        const QString l = AuditRun::treeLabel(t);
        if (isEmptyValue(t.uuid))
            m_run.add(Sev::error, QStringLiteral("Bonsaï"), QStringLiteral("« %1 » n’a pas d’UUID").arg(l));
        // An empty species or pot is allowed and gives nothing; only a uuid that matches no row is
        // reported.
        if (!isEmptyValue(t.especeUuid) && !m_run.especeUuids.contains(t.especeUuid.toString()))
            m_run.add(Sev::warning, QStringLiteral("Bonsaï → Espèce"),
                      QStringLiteral("« %1 » : son espèce n’existe plus").arg(l));
        if (!isEmptyValue(t.potUuid) && !m_run.potUuids.contains(t.potUuid.toString()))
            m_run.add(Sev::warning, QStringLiteral("Bonsaï → Pot"),
                      QStringLiteral("« %1 » : son pot n’existe plus").arg(l));
        // Asked once, then used both for the finding and for storedPath.
        const bool onDisk = m_run.fileOnDisk(t.coverPath);
        if (!isEmptyValue(t.coverPath) && !onDisk)
            m_run.add(Sev::error, QStringLiteral("Photo principale"),
                      QStringLiteral("« %1 » : photo principale introuvable sur le disque\n%2")
                          .arg(l, t.coverPath.toString()));
        m_run.storedPath(t.coverPath, onDisk, AuditRun::Owners{{"bonsai", t.uuid}});
    }
}

void TreeWorkChecks::works()
{
    // Types are read before the works that name them. A type without a label still enters the uuid
    // set, so works using it are not reported; it merely has no entry in tacheLabels.
    forEachRow(m_run.db, QStringLiteral("tache_type"), QStringLiteral("uuid, libelle"), [this](const RowValues &t) {
        if (isEmptyValue(column(t, 0)))
            return;
        const QString u = column(t, 0).toString();
        m_run.tacheTypeUuids.insert(u);
        if (!isEmptyValue(column(t, 1)))
            m_run.tacheLabels.insert(u, column(t, 1).toString());
    });
    // Room is made for every work at once, so the map does not have to grow and rehash again and
    // again during the pass.
    m_run.works.reserve(m_run.db.scalar(QStringLiteral("SELECT COUNT(*) FROM travail")).toLongLong());
    // Columns by position, in the order of the list below.
    enum
    {
        wUuid,
        wBonsai,
        wTacheType,
        wPlanned,
        wCover
    };
    forEachRow(
        m_run.db, QStringLiteral("travail"),
        QStringLiteral("uuid, bonsai_uuid, tache_type_uuid, planned_date, cover_photo_path"),
        [this](const RowValues &r) {
            ++m_run.travailCount;
            const QVariant &d = column(r, wPlanned);
            // A NULL date becomes nullopt, so it stays distinct from a stored 0. The two uuid sets
            // must already be filled for the strings to be shared.
            const Work w{shared(m_run.bonsaiUuids, nullableText(column(r, wBonsai))),
                         shared(m_run.tacheTypeUuids, nullableText(column(r, wTacheType))),
                         d.isNull() ? std::nullopt : std::optional<qint64>(d.toLongLong())};
            const QVariant &uuid = column(r, wUuid);
            // A work without a uuid cannot be looked up, so it is not stored, but the checks below
            // still report it from the local copy.
            if (!isEmptyValue(uuid))
                m_run.works.insert(uuid.toString(), w);
            // Written only for a finding: a local date costs more than the checks.
            const auto desc = [&] { return m_run.travailDesc(w); };
            if (isEmptyValue(uuid))
                m_run.add(Sev::error, QStringLiteral("Travail"), desc() + QStringLiteral(" : pas d’UUID"));
            const QVariant &b = column(r, wBonsai);
            // This test and the next exclude each other: a work either names a deleted tree or
            // names none, and both are errors because a work needs its tree. An empty type, by
            // contrast, gives no finding.
            if (!isEmptyValue(b) && !m_run.bonsaiUuids.contains(b.toString()))
                m_run.add(Sev::error, QStringLiteral("Travail → Bonsaï"),
                          desc() + QStringLiteral(" : son bonsaï n’existe plus"));
            if (isEmptyValue(b))
                m_run.add(Sev::error, QStringLiteral("Travail → Bonsaï"),
                          desc() + QStringLiteral(" : aucun bonsaï indiqué"));
            const QVariant &t = column(r, wTacheType);
            if (!isEmptyValue(t) && !m_run.tacheTypeUuids.contains(t.toString()))
                m_run.add(Sev::warning, QStringLiteral("Travail → Type de tâche"),
                          desc() + QStringLiteral(" : son type d’intervention n’existe plus"));
            // The work and its tree are both named as owners, so a missing cover can be looked for
            // in the folders of either. This method does not test the disk itself.
            m_run.storedPath(column(r, wCover), std::nullopt, AuditRun::Owners{{"travail", uuid}, {"bonsai", b}});
        });
}

} // namespace ormelune
