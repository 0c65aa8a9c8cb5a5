#pragma once

#include "models/culture_template_step.h"

#include <QDate>
#include <optional>

namespace ormelune {

// Where a programme step falls in a given year: the one rule shared by the
// scheduling engine, its grouped reminders and the yearly follow-up, so that
// a step shows on the day its work is written.
namespace StepCalendar {

// The day a step without `jour` falls on.
inline constexpr qint64 kDefaultDay = 10;

// The step's local date in `year`: the rank of a weekday in the month for
// a "weekday" step that has both, else day `jour` (10 when unset) counted
// from the 1st, a day past the month's end carrying into the next month.
// None without a month, or for values that name no date (a month outside
// 1–12, a weekday outside 1–7, a rank other than 1–5 or -1).
std::optional<QDate> dateInYear(const CultureTemplateStep &step, int year);
// The nth `weekday` (1 = Monday … 7 = Sunday) of the month; -1 is the
// last one, and a fifth the month lacks falls back to the fourth.
std::optional<QDate> nthWeekdayOfMonth(int year, int month, int weekday, int nth);

} // namespace StepCalendar

} // namespace ormelune
