#pragma once

#include "models/travail.h"

#include <QDateTime>

namespace ormelune {

// Whether a work is done, late or planned, and which moment stands for it.
// All date-times are local. A work neither done nor late counts as planned.
namespace TravailStatusService {

bool isDone(const Travail &t);
// Not done and planned on a day before today (any hour of today is on time).
bool isLate(const Travail &t);
QDateTime plannedDateTime(const Travail &t);
// The done moment when one is recorded (> 0), whatever `done` says; else
// the planned moment.
QDateTime effectiveDoneDateTime(const Travail &t);

QDateTime startOfDay(const QDateTime &dt);

} // namespace TravailStatusService

} // namespace ormelune
