/*
 * Sets up a database holding trees and a care programme, runs the real services over it and gives
 * the outcome back as plain strings that a test can compare in one go. Trees and the programme
 * have to be stored before steps are applied, because the application reads the trees back from
 * the repository. The readers turn stored milliseconds into local time, so their text depends on
 * the time zone of the process.
 */
#pragma once

#include "models/bonsai.h"
#include "models/culture_template.h"
#include "models/culture_template_step.h"
#include "repositories/bonsai_repository.h"
#include "repositories/culture_template_repository.h"
#include "repositories/culture_template_writes.h"
#include "services/care/culture_template_service.h"
#include "support/db_fixture.h"

#include <QStringList>

namespace ormelune {

// A collection on a fixed moment with trees and one care programme whose uuid
// begins with 0a1b2c3d, stored through the repository as the editor would.
struct CareFixture : DbFixture
{
    // Steps made by the helpers below belong to this uuid. Its first eight characters begin the
    // day identifiers the tests expect, such as 0a1b2c3d-20260401 for 1 April 2026.
    static inline const QString kProgramme = QStringLiteral("0a1b2c3d-1111-4111-8111-111111111111");

    explicit CareFixture(const QDateTime &now) : DbFixture(now) { }

    void addTree(const QString &uuid, const QString &nom) { db->insert("bonsai", Row{{"uuid", uuid}, {"nom", nom}}); }
    // Dereferences the fetched result unchecked, so the uuid must already have gone through
    // addTree.
    Bonsai tree(const QString &uuid) { return *BonsaiRepository::instance().fetchBonsaiByUuid(uuid); }

    CultureTemplate programme(qint64 lead = 1, bool notif = true, const QString &uuid = kProgramme)
    {
        const CultureTemplate tpl(QStringLiteral("Printemps"), std::nullopt, QStringLiteral("#607D8B"), notif, lead,
                                  {.uuid = uuid});
        return CultureTemplateWrites::insertTemplate(tpl);
    }

    // Stores the steps, then applies them to the trees.
    void apply(const CultureTemplate &tpl, int year, const QStringList &trees, const QList<CultureTemplateStep> &steps)
    {
        CultureTemplateWrites::replaceStepsForTemplate(tpl.uuid(), steps);
        QList<Bonsai> bonsais;
        for (const QString &uuid : trees)
            bonsais.append(tree(uuid));
        // The steps are read back instead of passed straight on, so the service works from what
        // was stored.
        CultureTemplateService::applyTemplateToBonsais(
            year, bonsais, CultureTemplateRepository::instance().fetchStepsForTemplate(tpl.uuid()), tpl);
    }

    QStringList column(const QString &sql)
    {
        QStringList out;
        // Keeps only the first selected column of each row, so the query should select just one.
        for (const Row &row : db->query(sql))
            out.append(row.entries().first().second.toString());
        return out;
    }
    qint64 count(const QString &sql) { return db->scalar(sql).toLongLong(); }

    // "tree|yyyy-MM-dd HH:mm|group|step" per work, by date then tree.
    QStringList works()
    {
        QStringList out;
        for (const Row &row : db->query("SELECT * FROM travail ORDER BY planned_date, bonsai_uuid, template_step_uuid"))
            out.append(row["bonsai_uuid"].toString() + "|"
                       + QDateTime::fromMSecsSinceEpoch(row["planned_date"].toLongLong()).toString("yyyy-MM-dd HH:mm")
                       + "|" + row["group_uuid"].toString() + "|" + row["template_step_uuid"].toString());
        return out;
    }

    // "uuid|due yyyy-MM-dd HH:mm|body" per reminder row, by due moment.
    QStringList reminders()
    {
        QStringList out;
        // The uuid settles the order of rows due at the same moment, which keeps the compared list
        // stable.
        for (const Row &row : db->query("SELECT * FROM notifications ORDER BY dateTime, uuid"))
            out.append(row["uuid"].toString() + "|"
                       + QDateTime::fromMSecsSinceEpoch(row["dateTime"].toLongLong()).toString("yyyy-MM-dd HH:mm") + "|"
                       + row["body"].toString());
        return out;
    }
};

inline CultureTemplateStep fixedStep(const QString &uuid, std::optional<qint64> mois, std::optional<qint64> jour,
                                     const QString &slug = {}, const QString &comment = {})
{
    // An empty slug or comment becomes an absent value, not an empty string. With neither, the
    // reminder label shows "?" for the step.
    return CultureTemplateStep(CareFixture::kProgramme, mois,
                               {.uuid = uuid,
                                .tacheTypeSlug = slug.isEmpty() ? std::nullopt : std::optional<QString>(slug),
                                .commentaire = comment.isEmpty() ? std::nullopt : std::optional<QString>(comment),
                                .jour = jour});
}

inline CultureTemplateStep weekdayStep(const QString &uuid, qint64 mois, std::optional<qint64> weekday,
                                       std::optional<qint64> nth, std::optional<qint64> jour = std::nullopt)
{
    // weekday 7 with nth -1 means the last Sunday of the month: 30 March in 2025.
    return CultureTemplateStep(
        CareFixture::kProgramme, mois,
        {.uuid = uuid, .jour = jour, .anchorMode = QStringLiteral("weekday"), .weekday = weekday, .weekdayNth = nth});
}

} // namespace ormelune
