#pragma once

#include "models/travail.h"

#include <QDateTime>

namespace ormelune {

// Whether a work is done, late or planned, and which moment stands for it.
// All date-times are local. A work neither done nor late counts as planned.
class TravailStatusService
{
public:
    static bool isDone(const Travail &t);
    // Not done and planned on a day before today (any hour of today is on time).
    static bool isLate(const Travail &t);
    static QDateTime plannedDateTime(const Travail &t);
    // The done moment when one is recorded (> 0), whatever `done` says; else
    // the planned moment.
    static QDateTime effectiveDoneDateTime(const Travail &t);

    static QDateTime startOfDay(const QDateTime &dt);
};

} // namespace ormelune
