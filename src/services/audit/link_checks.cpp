/*
 * Reports the rows that name something gone (reminders, programme links, substrate lines) and the
 * pots given to several trees. Each method appends its findings to the shared run and compares
 * uuids with what that run already holds, so the trees, their names, the pot names and the works
 * must be read first; an empty set would make every reference look orphaned. reminders() also
 * fills templateUuids, which templateLinks() reads, so it has to run before it. An empty or NULL
 * reference is no orphan: only a uuid that finds no row is reported.
 */
#include "services/audit/link_checks.h"

#include "platform/sqlite_database.h"
#include "services/audit/audit_internal.h"
#include "utils/french_dates.h"

#include <QDateTime>
#include <QHash>

#include <algorithm>
#include <utility>

namespace ormelune {

using namespace AuditInternal;

namespace {

using Sev = AuditSeverity;

// How the grower knows a reminder: by its title, else by its day.
QString reminderLabel(const QVariant &title, const QVariant &dateTime)
{
    if (!isEmptyValue(title))
        return QStringLiteral("Rappel « %1 »").arg(title.toString().trimmed());
    if (!dateTime.isNull())
        return QStringLiteral("Rappel sans titre du %1").arg(FrenchDates::dayOfMs(dateTime.toLongLong()));
    return QStringLiteral("Rappel sans titre");
}

} // namespace

void LinkChecks::reminders()
{
    m_run.templateUuids = uuidSet(m_run.db, QStringLiteral("culture_template"));
    forEachRow(m_run.db, QStringLiteral("notifications"),
               QStringLiteral("uuid, payload, isCustom, bonsai_uuid, travail_uuid, title, dateTime"),
               [this](const RowValues &r) {
                   // Counted before the filter below, so the total includes the custom reminders,
                   // which are not checked further. A NULL isCustom reads as 0 and is checked.
                   ++m_run.notificationCount;
                   if (column(r, 2).toLongLong() == 1)
                       return;
                   const auto notify = [&](const QString &category, const QString &what) {
                       AuditIssue issue(Sev::warning, category,
                                        reminderLabel(column(r, 5), column(r, 6)) + QStringLiteral(" : ") + what);
                       // The finding carries the row's uuid, which is what
                       // deleteOrphanNotification() takes to remove it.
                       issue.setNotificationUuid(column(r, 0).toString());
                       m_run.issues.append(issue);
                   };
                   const QVariant &payload = column(r, 1);
                   if (!payload.isNull() && payload.toString().startsWith(QLatin1String("template:"))) {
                       // "template:ab:3" splits into three parts and "ab" is looked up among the
                       // programmes. "template:ab" has too few parts and "template::3" an empty
                       // uuid, so both are reported as invalid rather than orphaned.
                       const QStringList parts = payload.toString().split(QLatin1Char(':'));
                       if (parts.size() >= 3 && !parts.at(1).isEmpty()) {
                           if (!m_run.templateUuids.contains(parts.at(1)))
                               notify(QStringLiteral("Rappel de programme orphelin"),
                                      QStringLiteral("son programme n’existe plus"));
                       } else {
                           notify(QStringLiteral("Rappel de programme invalide"),
                                  QStringLiteral("il ne dit pas à quel programme il se rapporte"));
                       }
                       // Must leave here: the test below takes the payload for the uuid of a work
                       // and would report every programme reminder as orphaned. Its work and tree
                       // columns are therefore not checked either.
                       return;
                   }
                   const QString category = QStringLiteral("Rappel orphelin");
                   // The three tests are independent, so one reminder can give up to three
                   // findings, all with the same category and the same reminder uuid.
                   if (!isEmptyValue(payload) && !m_run.works.contains(payload.toString()))
                       notify(category, QStringLiteral("l’intervention qu’il ouvre n’existe plus"));
                   const QVariant &t = column(r, 4);
                   if (!isEmptyValue(t) && !m_run.works.contains(t.toString()))
                       notify(category, QStringLiteral("son intervention n’existe plus"));
                   const QVariant &b = column(r, 3);
                   if (!isEmptyValue(b) && !m_run.bonsaiUuids.contains(b.toString()))
                       notify(category, QStringLiteral("son bonsaï n’existe plus"));
               });
}

void LinkChecks::templateLinks()
{
    QHash<QString, QString> templateNames;
    forEachRow(m_run.db, QStringLiteral("culture_template"), QStringLiteral("uuid, nom"), [&](const RowValues &t) {
        // Programmes without a name are left out, so a lookup then gives an empty text and the
        // message is written without a name.
        if (!isEmptyValue(column(t, 0)) && !isEmptyValue(column(t, 1)))
            templateNames.insert(column(t, 0).toString(), column(t, 1).toString());
    });
    forEachRow(m_run.db, QStringLiteral("bonsai_culture_template"),
               QStringLiteral("uuid, bonsai_uuid, template_uuid, annee"), [&](const RowValues &l) {
                   const QVariant &b = column(l, 1), &t = column(l, 2), &a = column(l, 3);
                   const auto link = [&](const QString &message) {
                       AuditIssue issue(Sev::warning, QStringLiteral("Lien de programme orphelin"),
                                        a.isNull() ? message
                                                   : message + QStringLiteral(" (année %1)").arg(a.toString()));
                       issue.setLinkUuid(column(l, 0).toString());
                       m_run.issues.append(issue);
                   };
                   // Both ends are tested on their own: a link whose tree and programme are both
                   // gone gives two findings with the same link uuid, the first without the
                   // programme's name and the second without the tree's, unless treeNames still
                   // knows it.
                   const bool treeGone = !isEmptyValue(b) && !m_run.bonsaiUuids.contains(b.toString());
                   const bool templateGone = !isEmptyValue(t) && !m_run.templateUuids.contains(t.toString());
                   if (treeGone) {
                       const QString name = templateNames.value(t.toString());
                       link(name.isEmpty()
                                ? QStringLiteral("Programme appliqué à un bonsaï qui n’existe plus")
                                : QStringLiteral("Programme « %1 » appliqué à un bonsaï qui n’existe plus").arg(name));
                   }
                   if (templateGone) {
                       const bool named = !isEmptyValue(b) && m_run.treeNames.contains(b.toString());
                       link(named ? QStringLiteral("« %1 » est lié à un programme qui n’existe plus")
                                        .arg(m_run.treeNames.value(b.toString()))
                                  : QStringLiteral("Bonsaï lié à un programme qui n’existe plus"));
                   }
               });
}

void LinkChecks::substratLines()
{
    const QSet<QString> substrats = uuidSet(m_run.db, QStringLiteral("substrat"));
    const QString category = QStringLiteral("Substrat de travail orphelin");
    forEachRow(m_run.db, QStringLiteral("travaux_substrat"), QStringLiteral("travail_uuid, substrat_uuid"),
               [&](const RowValues &l) {
                   const QVariant &t = column(l, 0), &s = column(l, 1);
                   // A line whose work exists is described by its tree, task and day. When the
                   // work is gone there is nothing left to describe, and the text falls back to
                   // "Ligne de substrat".
                   const QString c = m_run.lineCtx(t);
                   if (!isEmptyValue(t) && !m_run.works.contains(t.toString())) {
                       AuditIssue issue(Sev::warning, category,
                                        c + QStringLiteral(" — son intervention n’existe plus"));
                       // Only this finding carries the work's uuid. The one for a missing
                       // substrate, below, is plain text, and a line missing both gives one of
                       // each.
                       issue.setTravailUuid(t.toString());
                       m_run.issues.append(issue);
                   }
                   if (!isEmptyValue(s) && !substrats.contains(s.toString()))
                       m_run.add(Sev::warning, category, QStringLiteral("%1 — substrat supprimé").arg(c));
               });
}

void LinkChecks::sharedPots()
{
    // From the trees already read, in table order, as the database lists them.
    QHash<QString, QStringList> byPot;
    for (const TreeRow &b : std::as_const(m_run.bonsais))
        if (!isEmptyValue(b.potUuid))
            byPot[b.potUuid.toString()] << QStringLiteral("« %1 »").arg(txt(b.nom));
    QStringList pots = byPot.keys();
    // The keys of a hash come in no fixed order; sorting them by uuid keeps the findings in the
    // same order from one run to the next.
    std::sort(pots.begin(), pots.end());
    for (const QString &pot : pots) {
        const QStringList &names = byPot.value(pot);
        // A pot named by one tree is the normal case. If trees A and B name pot p and C names q,
        // only p is reported, shared between 2 trees, with A and B listed in table order.
        if (names.size() < 2)
            continue;
        // ownerName() shows the uuid when the pot has no known name, so a pot whose row is gone is
        // still reported.
        m_run.add(
            Sev::warning, QStringLiteral("Pot partagé"),
            QStringLiteral("Pot « %1 » partagé entre %2 bonsaïs : %3")
                .arg(ownerName(m_run.potNoms, pot), QString::number(names.size()), names.join(QStringLiteral(", "))));
    }
}

} // namespace ormelune
