#pragma once

#include "collection_generator.h"

#include <QString>
#include <optional>

namespace ormelune {

class SqliteDatabase;

// The large collection of the benchmarks with the skew a grower's has: the
// generator's 2,000 trees, 100,000 works and 200,000 photo rows, one tree
// with 303 works, 43 care programmes on 1,090 links and one followed by
// 1,300 trees, applied a year before the clock's day and refreshed month by
// month, no day ever validated: hundreds of programme days are pending, the
// widest of 1,300 works. The works are stored in random order (each one's
// date drawn apart from its row) or in the order of their dates (as a
// grower enters them).
class GrowerCollection
{
public:
    enum class WorkOrder
    {
        Random,
        ByDate
    };

    static constexpr int kBusiestTreeWorks = 303;
    static constexpr int kProgrammes = 43;
    static constexpr int kLinks = 1090;
    static constexpr int kWidestProgramme = 1300;
    static constexpr int kMonthsLeftPending = 12;

    // "random" or "date"; none for another word.
    static std::optional<WorkOrder> orderNamed(const QString &name);
    static const char *orderName(WorkOrder order);

    // Fills the open, fresh database of the data root; the clock is left
    // on its day.
    static void make(SqliteDatabase &db, quint32 seed, WorkOrder order);

    struct Shape
    {
        qint64 trees = 0;
        qint64 works = 0;
        QString busiestTree;
        qint64 busiestTreeWorks = 0;
        // The pending programme day with the most works.
        QString busiestDay;
        qint64 busiestDayWorks = 0;
        qint64 pendingDays = 0;
        // Pending programme days before the clock's day.
        qint64 overdueDays = 0;
    };
    static Shape shapeOf(SqliteDatabase &db);
    // One line that says it, for the benchmark's output.
    static void print(const Shape &shape, quint32 seed, WorkOrder order);
};

} // namespace ormelune
