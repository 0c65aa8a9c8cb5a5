/*
 * Builds the benchmarks' large collection, then measures what was really stored. Filling goes in
 * two stages, generated rows first and care programmes second, and the counts are read back with
 * SQL instead of being taken from the constants, so the printed line describes the database
 * itself. The shape is a snapshot: it has to be taken after the filling, and again after later
 * writes.
 */
#include "grower_collection.h"

#include "care_fixture.h"

#include "platform/clock.h"
#include "platform/sqlite_database.h"

#include <cstdio>

namespace ormelune {

// The match is exact and case-sensitive, so "Date" or an empty word gives nullopt and the caller
// chooses what to do. The words must stay the ones orderName() returns.
std::optional<GrowerCollection::WorkOrder> GrowerCollection::orderNamed(const QString &name)
{
    if (name == QLatin1String("random"))
        return WorkOrder::Random;
    if (name == QLatin1String("date"))
        return WorkOrder::ByDate;
    return std::nullopt;
}

const char *GrowerCollection::orderName(WorkOrder order)
{
    switch (order) {
    case WorkOrder::Random: return "random";
    case WorkOrder::ByDate: return "date";
    }
    // Reached only by a value outside the enumeration, such as a cast integer; print() still gets
    // a valid string.
    return "?";
}

void GrowerCollection::make(SqliteDatabase &db, quint32 seed, WorkOrder order)
{
    CollectionGenerator::Sizes sizes;
    sizes.seed = seed;
    sizes.worksOnFirstTree = kBusiestTreeWorks;
    sizes.worksInDateOrder = order == WorkOrder::ByDate;
    CollectionGenerator::generate(db, sizes);
    // Runs after generate() because programmes are linked to trees, which must already exist. No
    // database is passed here.
    CareFixture::applyProgrammesLeftPending(kProgrammes, kLinks, kWidestProgramme, kMonthsLeftPending);
}

GrowerCollection::Shape GrowerCollection::shapeOf(SqliteDatabase &db)
{
    Shape shape;
    shape.trees = db.scalar(QStringLiteral("SELECT COUNT(*) FROM bonsai")).toLongLong();
    shape.works = db.scalar(QStringLiteral("SELECT COUNT(*) FROM travail")).toLongLong();
    // Without works, value(0) gives a default Row instead of reading past the end of the list.
    // Between equally busy trees, SQLite's choice is unspecified.
    const Row tree = db.query(QStringLiteral("SELECT bonsai_uuid, COUNT(*) AS n FROM travail GROUP BY bonsai_uuid "
                                             "ORDER BY n DESC LIMIT 1"))
                         .value(0);
    shape.busiestTree = tree.value(QStringLiteral("bonsai_uuid")).toString();
    shape.busiestTreeWorks = tree.value(QStringLiteral("n")).toLongLong();
    // Pending programme days as group entry lists them.
    const QString pending = QStringLiteral("FROM travail WHERE done = 0 AND group_uuid IS NOT NULL AND group_uuid != "
                                           "'' AND template_step_uuid IS NOT NULL "
                                           "AND template_step_uuid != ''");
    // The shared text starts at FROM, so each query adds its own columns before it and its
    // grouping after it.
    const Row day = db.query(QStringLiteral("SELECT group_uuid, COUNT(*) AS n ") + pending
                             + QStringLiteral(" GROUP BY group_uuid ORDER BY n DESC LIMIT 1"))
                        .value(0);
    shape.busiestDay = day.value(QStringLiteral("group_uuid")).toString();
    shape.busiestDayWorks = day.value(QStringLiteral("n")).toLongLong();
    shape.pendingDays = db.scalar(QStringLiteral("SELECT COUNT(DISTINCT group_uuid) ") + pending).toLongLong();
    // A group counts once, by its earliest pending date: works planned at now - 1 and now + 5 make
    // one overdue day. A group with only NULL dates is left out, since NULL < ? is not true.
    shape.overdueDays = db.scalar(QStringLiteral("SELECT COUNT(*) FROM (SELECT group_uuid, MIN(planned_date) AS d ")
                                      + pending + QStringLiteral(" GROUP BY group_uuid) WHERE d < ?"),
                                  {Clock::nowMs()})
                            .toLongLong();
    return shape;
}

void GrowerCollection::print(const Shape &shape, quint32 seed, WorkOrder order)
{
    std::printf("\nseed %u, works in %s order: %lld trees, %lld works; the busiest tree has %lld works; %lld pending "
                "programme days, %lld of them overdue, the busiest with %lld works\n\n",
                unsigned(seed), orderName(order), (long long)shape.trees, (long long)shape.works,
                (long long)shape.busiestTreeWorks, (long long)shape.pendingDays, (long long)shape.overdueDays,
                (long long)shape.busiestDayWorks);
}

} // namespace ormelune
