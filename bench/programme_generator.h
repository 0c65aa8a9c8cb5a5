#pragma once

#include "models/culture_template.h"
#include "models/culture_template_step.h"

#include <QList>
#include <QString>
#include <QStringList>

// Care programmes for a generated collection, written and applied through
// the program's own services, as a grower makes them.
class ProgrammeGenerator
{
public:
    // `count` steps spread over the year, of the task types `types`; one in
    // three falls on a weekday of its month, the others on a day.
    static QList<CultureTemplateStep> stepsFor(const QString &programme, int count, int seed, const QStringList &types);
    static CultureTemplate store(const QString &uuid, const QString &nom, const QList<CultureTemplateStep> &steps);
    // `programmes` programmes of 12 steps, applied for the clock's year to
    // `links` trees in all, spread over the first 400 trees (by uuid) so
    // that many follow several. Returns the links made.
    static int applyToCollection(int programmes, int links);
};
