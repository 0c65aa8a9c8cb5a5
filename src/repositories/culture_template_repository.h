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

    // Stored with created_at = updated_at = now (replacing a row with the
    // same uuid); returns the record as given.
    CultureTemplate insertTemplate(const CultureTemplate &tpl);
    // Every column of the record with updated_at = now.
    void updateTemplate(const CultureTemplate &tpl);
    // The programme's steps become `steps`, in this order (`ordre` from 0),
    // in one transaction; steps that are no longer there get a tombstone.
    // Returns the steps stored before the call, in table order: comparing
    // them with the new ones tells which steps changed.
    QList<CultureTemplateStep> replaceStepsForTemplate(const QString &templateUuid,
                                                       const QList<CultureTemplateStep> &steps);
    // One link per tree, programme and year: an active one is returned as
    // it is, an inactive one is reactivated as never generated, else the
    // given record is stored. Returns the link in force.
    BonsaiCultureTemplate insertLink(const BonsaiCultureTemplate &link);
    void deactivateLink(const QString &linkUuid);
    void updateGeneratedUntil(const QString &linkUuid, const QDateTime &until);
    // Tombstone and row in one transaction; nothing else.
    void deleteLink(const QString &linkUuid);
    // The tree's links, each with its tombstone, as the tree goes.
    void deleteLinksForBonsai(const QString &bonsaiUuid);
    // Tombstone and row in one transaction; the step's works stay.
    void deleteStep(const QString &stepUuid);
    // The programme's steps, its links and itself, each with its tombstone
    // (joining an open transaction). Its works are the caller's
    // (CultureTemplateService::deleteTemplate). Returns the numbers of steps
    // and links deleted.
    std::pair<qsizetype, qsizetype> deleteTemplateRows(const QString &uuid);

private:
    CultureTemplateRepository() = default;
    std::shared_ptr<SqliteDatabase> database();
};

} // namespace ormelune
