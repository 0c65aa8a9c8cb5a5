#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace ormelune {

// A custom reminder the grower writes, alone or repeated: the moments of its
// series, the period stored with each row and how it reads, and the writing
// of the series.
namespace CustomReminderSeries {

enum class Repeat
{
    None,
    Daily,
    Weekly,
    Fortnightly,
    Monthly
};

// The moments of a series from `first`: itself only, or six when it
// repeats. Each keeps the local hour and minute of `first` (seconds 0): day
// D + i × period, or month M + i for "Chaque mois", normalised as a calendar
// does (31 January + 1 month = 3 March, 2 March in a leap year).
QList<QDateTime> occurrences(const QDateTime &first, Repeat repeat);
// The stored period: 1, 7, 15 or 30 days in milliseconds; none for None.
std::optional<qint64> repeatEveryMs(Repeat repeat);
// The repetition as the form offers it: "Aucune", "Tous les jours", …
QString repeatChoiceLabel(Repeat repeat);
// "🔁 Tous les jours", "🔁 Chaque semaine", …; empty without a period.
QString repeatLabel(const std::optional<qint64> &ms);
// "Jusqu’au 26/01/2027 18:00 (6 occurrences)" for a series that repeats:
// how long it runs, since nothing adds occurrences later; empty otherwise.
QString untilLabel(const QDateTime &first, Repeat repeat);
// The header of a series from its rows' moments (milliseconds, any order):
// "Prochaine occurrence : …" for the first still to come at `nowMs`, or
// "Série terminée le …" with the last once all are past.
QString nextOccurrenceLabel(const QList<qint64> &moments, qint64 nowMs);
// Writes a series (one new group uuid, one new uuid per row), all its rows
// or none; an occurrence already due is left out. Returns the group uuid.
QString create(const QString &title, const QString &body, const QDateTime &moment, Repeat repeat);
// Every row of the series `groupUuid`, past and to come.
void remove(const QString &groupUuid);

} // namespace CustomReminderSeries

} // namespace ormelune
