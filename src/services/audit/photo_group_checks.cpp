/*
 * Turns the photo rows that PhotoRowChecks::photoRows grouped by owner into findings: obsolete
 * covers, repeated faces, and species with more than five pictures. The checks take the groups out
 * of the shared AuditRun as they read them, so they must run after that pass, and a second call
 * finds nothing. Groups are visited in ascending owner order and ranked newest first, which
 * settles both the order of the findings and which row of a group is spared.
 */
#include "services/audit/photo_group_checks.h"

#include "services/audit/audit_internal.h"

#include <algorithm>
#include <utility>

namespace ormelune {

using namespace AuditInternal;

namespace {

using Sev = AuditSeverity;

// Backslashes become slashes before the cut, so "photos\a\x.jpg" and "photos/a/x.jpg" both give
// "x.jpg". An empty path gives an empty string.
QString fileName(const QVariant &path)
{
    if (isEmptyValue(path))
        return {};
    QString p = path.toString();
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return p.section(QLatin1Char('/'), -1);
}

// Groups in ascending owner order, rows in table order.
QList<std::pair<QString, QList<GroupedPhoto>>> sortedGroups(Groups &&byOwner)
{
    QList<std::pair<QString, QList<GroupedPhoto>>> out;
    out.reserve(byOwner.size());
    // The lists are moved out, not copied, so the map passed in must not be read afterwards.
    for (auto it = byOwner.begin(); it != byOwner.end(); ++it)
        out.append({it.key(), std::move(it.value())});
    std::sort(out.begin(), out.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    return out;
}

// Newest first by COALESCE(updated_at, created_at), as SQLite orders
// them (NULL last, then numbers, text and blobs); ties keep table order.
QList<GroupedPhoto> newestFirst(QList<GroupedPhoto> rows)
{
    // A higher rank sorts first, whatever the values: the text "2024-01-01" comes before the
    // number 1700000000, and a row without any stamp comes last.
    const auto rank = [](const QVariant &v) {
        if (!v.isValid() || v.isNull())
            return 0;
        switch (v.typeId()) {
        case QMetaType::LongLong:
        case QMetaType::Double: return 1;
        case QMetaType::QString: return 2;
        default: return 3;
        }
    };
    std::stable_sort(rows.begin(), rows.end(), [&](const GroupedPhoto &a, const GroupedPhoto &b) {
        const QVariant &va = a.stamp, &vb = b.stamp;
        const int ra = rank(va), rb = rank(vb);
        if (ra != rb)
            return ra > rb;
        switch (ra) {
        case 1:
            // Two integers are compared as integers because a double cannot hold every value above
            // 2^53. An integer against a real falls through to the double comparison.
            if (va.typeId() == QMetaType::LongLong && vb.typeId() == QMetaType::LongLong)
                return va.toLongLong() > vb.toLongLong();
            return va.toDouble() > vb.toDouble();
        // UTF-8 bytes are compared because QString orders by UTF-16 units, which differs for
        // characters beyond U+FFFF.
        case 2: return va.toString().toUtf8() > vb.toString().toUtf8();
        case 3: return va.toByteArray() > vb.toByteArray();
        // Two NULL stamps count as equal, which lets the stable sort keep their table order.
        default: return false;
        }
    });
    return rows;
}

} // namespace

// Every row of a group after the newest becomes a finding.
template <typename Make>
void PhotoGroupChecks::duplicateRows(const QList<GroupedPhoto> &group, Make make)
{
    const QList<GroupedPhoto> rows = newestFirst(group);
    // Starts at 1 to spare the newest row: stamps 10, 30, 20 are sorted to 30, 20, 10, and the
    // rows stamped 20 and 10 become findings.
    for (qsizetype i = 1; i < rows.size(); ++i)
        m_run.issues.append(make(rows.at(i)));
}

void PhotoGroupChecks::duplicateCovers()
{
    const QString category = QStringLiteral("Photo principale en double");
    const struct
    {
        Groups *groups;
        QString prefix;
        const QHash<QString, QVariant> *names;
    } owners[] = {{&m_run.treeCovers, QString(), &m_run.bonsaiNoms},
                  {&m_run.potCovers, QStringLiteral("Pot "), &m_run.potNoms},
                  {&m_run.especeCovers, QStringLiteral("Espèce "), &m_run.especeNoms}};
    for (const auto &o : owners) {
        for (const auto &[owner, group] : sortedGroups(std::exchange(*o.groups, {}))) {
            if (group.size() < 2)
                continue;
            // The count is that of the whole group, newest row included: three covers give two
            // findings that both say 3.
            const QString head = QStringLiteral("%1« %2 » : %3 photos principales en base, photo obsolète\n")
                                     .arg(o.prefix, ownerName(*o.names, owner), QString::number(group.size()));
            duplicateRows(group, [&](const GroupedPhoto &r) {
                AuditIssue issue(Sev::warning, category, head + fileName(r.path));
                issue.setPhotoUuid(r.uuid.toString());
                issue.setDuplicateCover(true);
                return issue;
            });
        }
    }
}

void PhotoGroupChecks::duplicateFaces()
{
    for (const QString &face : AuditRun::faceTypes()) {
        // Grouping is by face, then by tree, so one tree may hold one picture of every face
        // without a finding.
        for (const auto &[owner, group] : sortedGroups(m_run.faces.take(face))) {
            if (group.size() < 2)
                continue;
            const QString head = QStringLiteral("« %1 » : %2 photos « %3 » en base — ancienne version\n")
                                     .arg(ownerName(m_run.bonsaiNoms, owner), QString::number(group.size()), face);
            duplicateRows(group, [&](const GroupedPhoto &r) {
                AuditIssue issue(Sev::warning, QStringLiteral("Face dupliquée"), head + fileName(r.path));
                issue.setPhotoUuid(r.uuid.toString());
                // A row without a path still gives a finding, carried by its uuid alone.
                if (!isEmptyValue(r.path))
                    issue.setFilePath(r.path.toString());
                return issue;
            });
        }
    }
}

void PhotoGroupChecks::especeExcess()
{
    for (const auto &[uuid, group] : sortedGroups(std::exchange(m_run.especePhotos, {}))) {
        // Five pictures pass; a sixth gives a single finding for the species, not one per extra
        // row. Its list holds all six, newest first, so the first five are those the message
        // suggests keeping.
        if (group.size() <= 5)
            continue;
        QList<AuditPhoto> photos;
        for (const GroupedPhoto &r : newestFirst(group))
            photos.append(AuditPhoto{r.uuid.toString(), r.path.toString()});
        AuditIssue issue(Sev::warning, QStringLiteral("Espèce — photos en excès"),
                         QStringLiteral("« %1 » : %2 photos (max 5) — garder les 5 plus récentes ou sélectionner "
                                        "manuellement")
                             .arg(ownerName(m_run.especeNoms, uuid), QString::number(group.size())));
        issue.setPhotos(photos);
        issue.setEspeceUuid(uuid);
        m_run.issues.append(issue);
    }
}

} // namespace ormelune
