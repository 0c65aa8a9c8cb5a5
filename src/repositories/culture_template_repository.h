#pragma once

#include "models/bonsai_culture_template.h"
#include "models/culture_template.h"
#include "models/culture_template_step.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <utility>

namespace ormelune {

class SqliteDatabase;

// The only reader and writer of the care programmes (`culture_template`),
// their yearly steps (`culture_template_step`) and the links that put one
// tree on one programme for one year (`bonsai_culture_template`). Holds no
// rows; every call asks DatabaseCore for the open database. Database errors
// reach the caller.
// Its writes are in CultureTemplateWrites (repositories/culture_template_writes.h), which only the core includes.
class CultureTemplateRepository
{
public:
    static CultureTemplateRepository &instance();

    // By month, day, then position.
    QList<CultureTemplateStep> fetchStepsForTemplate(const QString &templateUuid);
    std::optional<CultureTemplate> fetchTemplateByUuid(const QString &uuid);
    // The programme and its steps; none (and no step read) when it is gone.
    std::optional<QPair<CultureTemplate, QList<CultureTemplateStep>>> fetchFullTemplate(const QString &uuid);
    // By name, upper case before lower case.
    QList<CultureTemplate> fetchAllTemplates();
    // Step uuid → programme uuid, for every step.
    QHash<QString, QString> fetchStepTemplateMap();
    // The programmes these steps belong to, each once; a step gone gives none.
    QStringList fetchTemplateUuidsOfSteps(const QStringList &stepUuids);
    // The `annee` of the programme's active links, each once (none for a
    // link without a year).
    QList<std::optional<qint64>> fetchActiveLinkYears(const QString &templateUuid);
    // Active links, newest first. A row that cannot be read fails the call,
    // unless `unreadable` is given: such rows are then left out and their
    // uuids put there, so one damaged link cannot stop the others.
    QList<BonsaiCultureTemplate> fetchAllActiveLinks(QStringList *unreadable = nullptr);
    // Every year, active or not, in table order.
    QList<BonsaiCultureTemplate> fetchLinksForTemplate(const QString &templateUuid);
    // Every programme and year, newest first.
    QList<BonsaiCultureTemplate> fetchLinksForBonsai(const QString &bonsaiUuid);

private:
    CultureTemplateRepository() = default;
    std::shared_ptr<SqliteDatabase> database();
};

} // namespace ormelune
