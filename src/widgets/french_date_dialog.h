#pragma once

#include <QDate>
#include <functional>
#include <optional>

class QCalendarWidget;
class QWidget;

namespace ormelune {

class OverlayDialog;

// The date picker of every form: a French month calendar (fr_FR, weeks from
// Monday) between a first and a last day, with the chosen day shown as
// dd/MM/yyyy above it. It answers the picked day, or none on "Annuler", a
// click outside or Escape.
//
// A stored date outside the range is shown as it is, never moved into the
// range: "OK" without picking another day then answers none, so the caller
// keeps what it has. Inside the range, "OK" answers the day shown.
//
// Usage (returns at once; the answer never comes once `context` is gone):
//   FrenchDateDialog::pick(this, m_plannedDay, QDate(2000, 1, 1), QDate(2100, 1, 1),
//                          [this](std::optional<QDate> day) { if (day) setPlannedDay(*day); });
class FrenchDateDialog
{
public:
    static OverlayDialog *pick(QWidget *context, const QDate &initial, const QDate &first, const QDate &last,
                               std::function<void(std::optional<QDate> day)> onResult,
                               const QString &title = QStringLiteral("Choisir une date"));
};

} // namespace ormelune
