#pragma once

#include "models/culture_template.h"
#include "models/culture_template_step.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace ormelune {

// Care programmes for the benchmarks, on a generated collection.
class CareFixture
{
public:
    // `count` steps over the year for `programme`, their task types taken in
    // turn from `types` from `seed` on: two steps in three on a day of the
    // month, the third on a weekday of the month.
    static QList<CultureTemplateStep> stepsFor(const QString &programme, int count, int seed, const QStringList &types);
    // Stores an active programme with its steps.
    static CultureTemplate storeProgramme(const QString &uuid, const QString &nom,
                                          const QList<CultureTemplateStep> &steps);
    // `programmes` programmes of 12 steps applied on the clock's day, `links`
    // links in all over the first 400 trees (many trees follow several). 62
    // days later every link is due for the start-up refresh. Returns the
    // number of links.
    static int applyProgrammes(int programmes, int links);
    // The care of a grower who stopped validating: the programmes of
    // applyProgrammes, plus one programme followed by the first `widest`
    // trees by uuid (most of the collection; 0 for none), all applied
    // `months` months before the clock's day and refreshed month by month as
    // starts would (applied again each new year), no day ever validated, so
    // every programme day of those months is still pending. The clock is on
    // its day again afterwards. Returns the number of links of the first
    // year.
    static int applyProgrammesLeftPending(int programmes, int links, int widest, int months);
};

} // namespace ormelune
