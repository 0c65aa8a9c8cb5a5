#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

namespace ormelune {

// One stored reminder (table `notifications`). Texts NULL in the table read
// as empty; `bonsaiUuid` and `travailUuid` tell NULL (none) from a text.
struct Reminder
{
    qint64 id = 0;
    QString uuid;
    // The set it belongs to: a work's reminders, a programme day, a custom
    // series.
    QString groupUuid;
    std::optional<QString> bonsaiUuid;
    std::optional<QString> travailUuid;
    QString title;
    QString body;
    qint64 dateTime = 0; // due moment, ms since the epoch
    // What opening the reminder leads to (NotificationRouter).
    QString payload;
    // Written by the grower, not derived from a work or a programme.
    bool isCustom = false;
    // The period of a repeating custom series.
    std::optional<qint64> repeatEveryMs;
};

} // namespace ormelune
