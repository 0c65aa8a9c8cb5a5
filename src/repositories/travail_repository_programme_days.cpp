#include "repositories/travail_repository.h"

#include "platform/sqlite_database.h"
#include "repositories/programme_work_ledger.h"
#include "utils/local_date_time.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <optional>

// The programme days still owed: the days a care programme planned works on
// that are not all done yet, and the works of one such day, as the group
// entry lists them.

namespace ormelune {

namespace {

QString textOf(const QVariant &v)
{
    return v.isValid() && !v.isNull() ? v.toString() : QString();
}

} // namespace

QList<PendingTemplateDay> TravailRepository::fetchPendingTemplateDays()
{
    struct Day
    {
        PendingTemplateDay day;
        bool dated = false;
        qint64 firstRow = 0;
        QString firstStep;
        QSet<QByteArray> trees;
    };
    QList<Day> days;
    QHash<QString, qsizetype> dayOf; // day group → its place in `days`
    LocalMoments moments;
    // The group being read and its day's span (the row ordering gathers a
    // group's works).
    QByteArray group;
    std::optional<QPair<qint64, qint64>> span;
    // Each day group's works still to do, gathered through
    // idx_travail_group_uuid; the unary + keeps idx_travail_done out. A work
    // moved off its day stands on the day it is planned now, with its
    // programme, so that it can be validated there.
    database()->forEachRow(
        QStringLiteral("SELECT group_uuid, planned_date, rowid, bonsai_uuid, template_step_uuid FROM travail "
                       "WHERE +done = 0 AND template_step_uuid IS NOT NULL AND template_step_uuid != '' "
                       "AND group_uuid IS NOT NULL AND group_uuid != '' ORDER BY group_uuid, bonsai_uuid"),
        {}, [&](const StatementRow &row) {
            if (const QByteArrayView g = row.utf8(0); g != group) {
                group = g.toByteArray();
                span = ProgrammeWorkLedger::daySpan(group, moments);
            }
            const bool isNumber = row.kind(1) == StatementRow::Kind::Integer;
            const QVariant planned = isNumber ? QVariant() : row.value(1);
            const qint64 date = isNumber ? row.integer(1) : 0;
            const bool moved = isNumber ? span && (date < span->first || date >= span->second)
                                        : !ProgrammeWorkLedger::onItsDay(span, planned);
            const QString key = !moved ? QString::fromUtf8(group)
                : isNumber             ? ProgrammeWorkLedger::dayGroupAt(group, date, moments)
                                       : QString();
            if (key.isEmpty())
                return;
            auto at = dayOf.constFind(key);
            if (at == dayOf.constEnd()) {
                at = dayOf.insert(key, days.size());
                days.emplaceBack().day.groupUuid = key;
            }
            Day &d = days[*at];
            ++d.day.works;
            d.trees.insert(row.utf8(3).toByteArray());
            d.day.trees = d.trees.size();
            // The day's date and programme are those of its earliest work,
            // the first stored of those that share that moment.
            bool hasDate = isNumber;
            const qint64 when = isNumber ? date : planned.toLongLong(&hasDate);
            const qint64 rowid = row.integer(2);
            const bool earlier =
                hasDate && (!d.dated || when < d.day.plannedDate || (when == d.day.plannedDate && rowid < d.firstRow));
            if (earlier || (!d.dated && (d.firstStep.isEmpty() || rowid < d.firstRow))) {
                d.dated = hasDate;
                d.day.plannedDate = hasDate ? when : 0;
                d.firstRow = rowid;
                d.firstStep = row.text(4);
            }
        });

    struct Programme
    {
        QString uuid;
        std::optional<QString> nom;
        std::optional<QString> couleur;
    };
    QHash<QString, Programme> ofStep;
    database()->forEachRow(QStringLiteral("SELECT s.uuid, s.template_uuid, ct.nom, ct.couleur "
                                          "FROM culture_template_step s "
                                          "LEFT JOIN culture_template ct ON ct.uuid = s.template_uuid"),
                           {}, [&](const StatementRow &row) {
                               Programme &p = ofStep[row.text(0)];
                               p.uuid = textOf(row.value(1));
                               if (row.kind(2) != StatementRow::Kind::Null)
                                   p.nom = row.text(2);
                               if (row.kind(3) != StatementRow::Kind::Null)
                                   p.couleur = row.text(3);
                           });

    // Days of the same date keep the order of their earliest works' rows.
    std::stable_sort(days.begin(), days.end(), [](const Day &a, const Day &b) {
        return a.day.plannedDate != b.day.plannedDate ? a.day.plannedDate < b.day.plannedDate : a.firstRow < b.firstRow;
    });
    QList<PendingTemplateDay> out;
    out.reserve(days.size());
    for (Day &d : days) {
        if (const auto programme = ofStep.constFind(d.firstStep); programme != ofStep.cend()) {
            d.day.templateUuid = programme->uuid;
            d.day.templateNom = programme->nom;
            d.day.templateCouleur = programme->couleur;
        }
        out.append(std::move(d.day));
    }
    return out;
}

QList<PendingTemplateTravail> TravailRepository::fetchPendingTemplateTravauxOfDay(const QString &groupUuid)
{
    QList<PendingTemplateTravail> out;
    const auto text = [](const StatementRow &row, int column) -> std::optional<QString> {
        if (row.kind(column) == StatementRow::Kind::Null)
            return std::nullopt;
        return row.kind(column) == StatementRow::Kind::Text ? row.text(column) : row.value(column).toString();
    };
    // The day's own works through idx_travail_group_uuid, not every pending
    // work through idx_travail_done: the unary + keeps that index out.
    LocalMoments moments;
    const auto span = ProgrammeWorkLedger::daySpan(groupUuid.toUtf8(), moments);
    // The works of the programme's other days moved onto this one join it:
    // their groups share this one's start ("<programme>-").
    const QString programme = span ? groupUuid.left(groupUuid.size() - 8) : groupUuid;
    const QByteArray ownGroup = groupUuid.toUtf8();
    const QVariantList args = {groupUuid, programme, programme + QLatin1Char('~'), span ? span->first : qint64(0),
                               span ? span->second : qint64(0)};
    database()->forEachRow(QStringLiteral("SELECT t.uuid, b.nom, b.espece, b.cover_photo_path, t.commentaire, "
                                          "t.bonsai_uuid, tt.libelle, t.planned_date, t.group_uuid "
                                          "FROM travail t LEFT JOIN bonsai b ON b.uuid = t.bonsai_uuid "
                                          "LEFT JOIN tache_type tt ON tt.uuid = t.tache_type_uuid "
                                          "WHERE (t.group_uuid = ? OR (t.group_uuid >= ? AND t.group_uuid < ? "
                                          "AND t.planned_date >= ? AND t.planned_date < ?)) "
                                          "AND +t.done = 0 AND t.template_step_uuid IS NOT NULL "
                                          "AND t.template_step_uuid != '' ORDER BY t.planned_date ASC, t.rowid ASC"),
                           args, [&](const StatementRow &row) {
                               // A work moved to another day is that day's now.
                               const QByteArrayView own = row.utf8(8);
                               if (own == ownGroup ? !ProgrammeWorkLedger::onItsDay(span, row.value(7))
                                                   : ProgrammeWorkLedger::onItsDay(
                                                       ProgrammeWorkLedger::daySpan(own, moments), row.value(7)))
                                   return;
                               PendingTemplateTravail &w = out.emplaceBack();
                               w.travailUuid = text(row, 0).value_or(QString());
                               w.bonsaiNom = text(row, 1).value_or(QString());
                               w.bonsaiEspece = text(row, 2);
                               w.coverPhotoPath = text(row, 3);
                               w.travailCommentaire = text(row, 4);
                               w.bonsaiUuid = text(row, 5).value_or(QString());
                               w.tacheLibelle = text(row, 6);
                           });
    return out;
}

} // namespace ormelune
