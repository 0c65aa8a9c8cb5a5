#pragma once

#include "models/culture_template.h"
#include "models/culture_template_step.h"
#include "platform/sqlite_database.h"
#include "repositories/bonsai_repository.h"
#include "repositories/culture_template_repository.h"
#include "repositories/culture_template_writes.h"
#include "services/care/culture_template_service.h"

#include <QDate>
#include <QStringList>

namespace ormelune {

// Applies to `trees` for the day's year a programme "Printemps" with one step
// of `slug` on `day`, reminded `lead` days before; the day's works are then
// those whose group_uuid is programmeDayGroup(day).
inline void applyOneDayProgramme(const QStringList &trees, const QDate &day, const QString &slug, qint64 lead = 3)
{
    const QString uuid = QStringLiteral("0a1b2c3d-1111-4111-8111-111111111111");
    auto &repository = CultureTemplateRepository::instance();
    const CultureTemplate tpl = CultureTemplateWrites::insertTemplate(CultureTemplate(
        QStringLiteral("Printemps"), std::nullopt, QStringLiteral("#607D8B"), true, lead, {.uuid = uuid}));
    CultureTemplateWrites::replaceStepsForTemplate(
        uuid,
        {CultureTemplateStep(uuid, day.month(),
                             {.uuid = QStringLiteral("step-day"), .tacheTypeSlug = slug, .jour = day.day()})});
    const QList<CultureTemplateStep> steps = repository.fetchStepsForTemplate(uuid);
    QList<Bonsai> bonsais;
    for (const QString &tree : trees)
        bonsais.append(*BonsaiRepository::instance().fetchBonsaiByUuid(tree));
    CultureTemplateService::applyTemplateToBonsais(day.year(), bonsais, steps, tpl);
}

inline QString programmeDayGroup(const QDate &day)
{
    return QStringLiteral("0a1b2c3d-") + day.toString(QStringLiteral("yyyyMMdd"));
}

} // namespace ormelune
