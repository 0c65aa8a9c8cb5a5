/*
 * Stores reminders as database rows, reads the day counts kept as JSON and derives numeric ids
 * from uuids. scheduleNotification shows nothing on screen: it drops a moment already past and
 * otherwise inserts a row through ReminderWrites. Unless the caller gives an id, it comes from
 * idFromUuid, which depends on the text alone, so the same uuid gives the same id in every run.
 * loadSavedNotifications purges expired rows before it reads the list.
 */
#include "services/care/notification_service.h"

#include "platform/clock.h"
#include "repositories/reminder_repository.h"
#include "repositories/reminder_writes.h"
#include "utils/json_util.h"
#include "utils/log.h"

#include <cmath>
#include <set>

namespace ormelune {

namespace {

// Clears the top bit, so an id converted to int is never negative.
constexpr quint32 kIdMask = 0x7fffffff;

// Checks only the length and the four dashes, not the other characters, which is why idFromUuid
// still tests its conversion.
bool isStandardUuid(const QString &text)
{
    if (text.size() != 36)
        return false;
    for (int i : {8, 13, 18, 23})
        if (text.at(i) != QLatin1Char('-'))
            return false;
    return true;
}

bool isHexDigit(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
        || (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

// FNV-1a over the UTF-8 bytes: the same text gives the same id in every run,
// which qHash (seeded per process) would not.
quint32 stableHash(const QString &text)
{
    quint32 h = 2166136261u;
    for (const char byte : text.toUtf8()) {
        // The cast matters where char is signed: a byte of 0x80 or more would be sign-extended,
        // flip the upper 24 bits and give another id.
        h ^= quint8(byte);
        h *= 16777619u;
    }
    return h;
}

QString shownMoment(const QDateTime &moment)
{
    return moment.toString(Qt::ISODateWithMs);
}

// Beyond this many days no planned moment gives a date: such entries are
// typing slips, dropped before any arithmetic on them.
constexpr double kMaxReminderDays = 100000;

} // namespace

QList<Reminder> NotificationService::loadSavedNotifications()
{
    auto &reminders = ReminderRepository::instance();
    const int purged = ReminderWrites::purgeExpiredReminders(Clock::nowMs());
    if (purged > 0)
        LOG_CONSOLE(Info, QStringLiteral("🧹 %1 notification(s) expirées supprimées de la DB").arg(purged));
    return reminders.fetchAllReminders();
}

QList<int> NotificationService::reminderDays(const std::optional<QString> &remindersJson)
{
    // A day count of 0 or below would fall on or after the work itself.
    std::set<int> days;
    for (const int d : storedReminderDays(remindersJson))
        if (d > 0)
            days.insert(d);
    return QList<int>(days.begin(), days.end());
}

// Keeps the stored order, duplicates, zeros and negative counts, unlike reminderDays. Missing,
// blank, unreadable or non-array JSON gives an empty list rather than an error, and entries that
// are not numbers are skipped: [3.9, "2", -1] gives 3, -1.
QList<int> NotificationService::storedReminderDays(const std::optional<QString> &remindersJson)
{
    if (!remindersJson || remindersJson->trimmed().isEmpty())
        return {};
    Json decoded;
    try {
        decoded = parseJson(remindersJson->toUtf8());
    } catch (const std::exception &) {
        return {};
    }
    if (!decoded.is_array())
        return {};
    QList<int> days;
    for (const Json &value : decoded) {
        if (!value.is_number())
            continue;
        const double number = value.get<double>();
        // Must precede the conversion below, since casting a double outside the range of int is
        // undefined.
        if (!std::isfinite(number) || std::fabs(number) > kMaxReminderDays)
            continue;
        days.append(int(std::trunc(number)));
    }
    return days;
}

void NotificationService::cancelNotification(qint64 id)
{
    ReminderWrites::removeNotificationFromDb(id);
}

int NotificationService::idFromUuid(const QString &uuid)
{
    if (isStandardUuid(uuid)) {
        bool ok = false;
        // The first eight hex digits fill 32 bits before the mask: "ffffffff-…" gives 2147483647.
        const quint32 first = QStringView(uuid).left(8).toUInt(&ok, 16);
        if (ok)
            return int(first & kIdMask);
    }
    QString digits;
    for (const QChar c : uuid)
        if (isHexDigit(c))
            digits.append(c);
    if (digits.isEmpty())
        return int(stableHash(uuid) & kIdMask);
    quint32 combined = 0;
    for (qsizetype at = 0; at < digits.size(); at += 8) {
        // Any other text is reduced to its hex digits, cut into groups of eight that are combined
        // by XOR. A short last group is filled with zeros on the right: "day-12" leaves "da12",
        // read as da120000, and the mask makes it 5a120000.
        const QString piece = digits.mid(at, 8).leftJustified(8, QLatin1Char('0'));
        combined ^= piece.toUInt(nullptr, 16);
    }
    return int(combined & kIdMask);
}

int NotificationService::scheduleNotification(const ScheduledNotification &n)
{
    LOG_DEV(Info,
            QStringLiteral("🔕 Pas de notification système sur ce bureau — rappel enregistré en base uniquement."));
    // A moment equal to the present is still written. For an earlier one no row is stored, yet the
    // caller's own id is returned if there was one, so only -1 tells that nothing was written.
    if (n.dateTime.toMSecsSinceEpoch() < Clock::nowMs()) {
        LOG_DEV(Info,
                QStringLiteral("⛔ Ignore notification passée (") + n.title + QStringLiteral(" → ")
                    + shownMoment(n.dateTime) + QLatin1Char(')'));
        return n.id.value_or(-1);
    }
    // Without a payload the uuid takes its place, which lets NotificationRouter::routeForPayload
    // find the row again.
    const Reminder row{.id = n.id ? *n.id : idFromUuid(n.uuid),
                       .uuid = n.uuid,
                       .groupUuid = n.groupUuid,
                       .bonsaiUuid = n.bonsaiUuid,
                       .travailUuid = n.travailUuid,
                       .title = n.title,
                       .body = n.body,
                       .dateTime = n.dateTime.toMSecsSinceEpoch(),
                       .payload = n.payload.value_or(n.uuid),
                       .isCustom = n.isCustom,
                       .repeatEveryMs = n.repeatEveryMs};
    const int id = ReminderWrites::insertReminder(row);
    LOG_DEV(Info,
            QStringLiteral("🔔 Notification programmée → id=%1 | uuid=%2 | group=%3 | %4")
                .arg(id)
                .arg(n.uuid, n.groupUuid, shownMoment(n.dateTime)));
    return id;
}

} // namespace ormelune
