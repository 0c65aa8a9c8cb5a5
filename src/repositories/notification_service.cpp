/*
 * Keeps reminders as rows of `notifications`; nothing is shown by the system, so the table is the
 * whole result. Reminders of a planned work are rebuilt as a set: rescheduleTravailReminders
 * deletes the old ones, derives a moment per day count, and passes each through
 * scheduleNotification, which drops past moments, to saveNotificationToDb, which refuses
 * duplicates and finds a free id. Custom reminders survive that rebuild, since only rows with
 * `isCustom` at 0 are deleted. Ids are derived from uuids, so the same reminder asks for the same
 * id each time.
 */
#include "repositories/notification_service.h"

#include "models/travail.h"
#include "platform/clock.h"
#include "platform/sqlite_database.h"
#include "storage/database_core.h"
#include "storage/settings_service.h"
#include "utils/json_util.h"
#include "utils/local_date_time.h"
#include "utils/log.h"

#include <cmath>
#include <set>

namespace ormelune {

namespace {

// Clears the top bit, so that an id fits a signed int and is not negative.
constexpr quint32 kIdMask = 0x7fffffff;

// Looks at the length and the four dashes only; whether the rest is hexadecimal is left to the
// caller, which checks its conversion.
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
        // The cast matters where char is signed: a byte such as 0xC3 would otherwise be widened
        // with its upper bits set and give another hash.
        h ^= quint8(byte);
        h *= 16777619u;
    }
    return h;
}

QString textOf(const QVariant &v)
{
    return v.isValid() && !v.isNull() ? v.toString() : QString();
}

QString shownMoment(const QDateTime &moment)
{
    return moment.toString(Qt::ISODateWithMs);
}

// Beyond this many days no planned moment gives a date: such entries are
// typing slips, dropped before any arithmetic on them.
constexpr double kMaxReminderDays = 100000;

} // namespace

void NotificationService::init()
{
    Log::console(QStringLiteral("🔕 Pas de notification système sur ce bureau : les rappels restent dans la base."));
}

std::optional<Row> NotificationService::reminderForPayload(const QString &payload)
{
    // All reminders of one planned work carry the work's uuid as payload, so several rows may
    // match. Any one of them is returned, which is enough to learn the work it belongs to.
    const auto rows = DatabaseCore::instance().database()->query(
        QStringLiteral("SELECT uuid, isCustom, travail_uuid FROM notifications WHERE payload = ? LIMIT 1"), {payload});
    if (rows.isEmpty())
        return std::nullopt;
    return rows.first();
}

QList<PendingNotification> NotificationService::pendingNotifications()
{
    return {};
}

QList<Row> NotificationService::loadSavedNotifications()
{
    auto db = DatabaseCore::instance().database();
    // A row imported without `isCustom` is not custom: it expires like the
    // others instead of staying listed for ever.
    const int purged = db->remove(
        QStringLiteral("notifications"),
        QStringLiteral("dateTime < ? AND (IFNULL(isCustom, 0) = 0 OR (isCustom = 1 AND repeatEveryMs IS NULL))"),
        {Clock::nowMs()});
    if (purged > 0)
        Log::console(QStringLiteral("🧹 %1 notification(s) expirées supprimées de la DB").arg(purged));
    return db->query(QStringLiteral("SELECT * FROM notifications ORDER BY dateTime ASC"));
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

// Reads the stored list leniently: missing, blank or malformed JSON, or JSON that is no array,
// gives an empty list, and an entry that is no number is skipped, so ["7", 3] gives 3. Order,
// repeats and negative counts are kept; reminderDays filters them.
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
        // The bound also keeps the conversion to int below defined, as a double outside the range
        // of int has no valid result.
        if (!std::isfinite(number) || std::fabs(number) > kMaxReminderDays)
            continue;
        // Truncation goes towards zero: 1.9 becomes 1, and 0.5 becomes 0, which reminderDays then
        // drops.
        days.append(int(std::trunc(number)));
    }
    return days;
}

QPair<QString, QString> NotificationService::buildTravailNotificationText(const QString &bonsaiNom,
                                                                          const std::optional<QString> &commentaire,
                                                                          int days, const QDateTime &planned,
                                                                          const QString &tacheLabel)
{
    const QString title = tacheLabel + QStringLiteral(" — ") + bonsaiNom + QStringLiteral(" 🌱");
    QString body = QStringLiteral("J-") + QString::number(days) + QStringLiteral(" · Prévu le ")
                   + planned.toString(QStringLiteral("dd/MM/yyyy"));
    const QString note = commentaire.value_or(QString()).trimmed();
    if (!note.isEmpty())
        body += QLatin1Char('\n') + note;
    // The body comes first and the title second. Both are QString, so a caller that unpacks them
    // the other way round still compiles.
    return {body, title};
}

QString NotificationService::plannedWorkReminderTitle(const QString &tacheLabel, const QString &bonsaiNom)
{
    return QStringLiteral("N’oubliez pas : ") + tacheLabel + QStringLiteral(" – ") + bonsaiNom + QStringLiteral(" 🌱");
}

QDateTime NotificationService::travailReminderMoment(qint64 plannedDate, int days)
{
    // The time of day of the planned moment is dropped and the days are counted on the calendar: a
    // work planned on the 10th at 18:00 with 3 days gives the 7th at the time set for
    // notifications. Taking off 24-hour blocks instead would drift by an hour across a clock
    // change.
    const QDate plannedDay = QDateTime::fromMSecsSinceEpoch(plannedDate).date();
    return localDateTime(plannedDay.addDays(-days), SettingsService::getNotifTime());
}

void NotificationService::rescheduleTravailReminders(const QString &bonsaiNom,
                                                     const std::optional<QString> &commentaire,
                                                     const Travail &travail, const QString &tacheLabel)
{
    auto db = DatabaseCore::instance().database();
    // The old reminders and the new ones are one change: a failure keeps the old.
    db->transaction([&] {
        // Must come before the inserts: the new reminders reuse the uuids of the old ones, and
        // saveNotificationToDb would skip them as duplicates, leaving the old text and date. For a
        // finished work this removal is all that happens.
        removeNotificationsForTravailUuid(travail.uuid());
        if (travail.done == 1)
            return;
        const QDateTime planned = QDateTime::fromMSecsSinceEpoch(travail.plannedDate);
        for (const int days : reminderDays(travail.remindersJson)) {
            const QDateTime due = travailReminderMoment(travail.plannedDate, days);
            // A day count whose moment has gone by is left out while the others go on: two days
            // before the work, a list of 7 and 1 leaves only the 1.
            if (!due.isValid() || due.toMSecsSinceEpoch() < Clock::nowMs())
                continue;
            const auto [body, title] = buildTravailNotificationText(bonsaiNom, commentaire, days, planned, tacheLabel);
            // Work uuid plus day count, as in "<uuid>_7", makes each reminder of a work distinct
            // yet the same at every rebuild. The group, payload and `travail_uuid` all hold the
            // bare work uuid, so the set can be found by any of them.
            const QString uuid = travail.uuid() + QLatin1Char('_') + QString::number(days);
            // saveNotificationToDb opens a transaction of its own inside this one, so
            // SqliteDatabase::transaction has to accept being nested.
            scheduleNotification({.title = title,
                                  .body = body,
                                  .dateTime = due,
                                  .uuid = uuid,
                                  .groupUuid = travail.uuid(),
                                  .isCustom = false,
                                  .id = idFromUuid(uuid),
                                  .payload = travail.uuid(),
                                  .bonsaiUuid = travail.bonsaiUuid(),
                                  .travailUuid = travail.uuid()});
        }
    });
}

void NotificationService::removeNotificationsForTravail(const Travail &travail)
{
    DatabaseCore::instance().database()->remove(QStringLiteral("notifications"),
                                                QStringLiteral("travail_uuid = ? AND isCustom = 0"),
                                                {travail.uuid()});
}

void NotificationService::removeNotificationFromDb(qint64 id)
{
    // Removes one row. If it belongs to a planned work and is still to come, the next
    // rescheduleTravailReminders writes it again.
    DatabaseCore::instance().database()->remove(QStringLiteral("notifications"), QStringLiteral("id = ?"), {id});
    Log::console(QStringLiteral("🗑 Notification DB %1 supprimée").arg(id));
}

void NotificationService::removeNotificationsForBonsaiUuid(const QString &bonsaiUuid)
{
    auto db = DatabaseCore::instance().database();
    // No filter on `isCustom`: the tree's custom reminders go as well.
    db->remove(QStringLiteral("notifications"), QStringLiteral("bonsai_uuid = ?"), {bonsaiUuid});
    Log::console(QStringLiteral("🗑 Notifications DB du bonsaï ") + bonsaiUuid + QStringLiteral(" supprimées"));
}

void NotificationService::removeNotificationsForTravailUuid(const QString &travailUuid)
{
    auto db = DatabaseCore::instance().database();
    db->remove(QStringLiteral("notifications"), QStringLiteral("travail_uuid = ? AND isCustom = 0"), {travailUuid});
    Log::console(QStringLiteral("🗑 Notifications DB du travail ") + travailUuid + QStringLiteral(" supprimées"));
}

int NotificationService::idFromUuid(const QString &uuid)
{
    // Takes the first 8 hexadecimal digits: a uuid starting with "ffffffff" gives 0x7fffffff once
    // masked. If those characters are not hexadecimal, the general way below is used.
    if (isStandardUuid(uuid)) {
        bool ok = false;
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
    // Reminder uuids such as "<uuid>_3" are longer than 36 characters and come here. All their
    // hexadecimal digits are cut into blocks of 8, the last filled with zeros on the right, and
    // combined by XOR, so that the day count weighs on the id too. After 32 digits of uuid, "3"
    // and "30" both end as "30000000" and give the same id; saveNotificationToDb then moves the
    // second to the next free one.
    quint32 combined = 0;
    for (qsizetype at = 0; at < digits.size(); at += 8) {
        const QString piece = digits.mid(at, 8).leftJustified(8, QLatin1Char('0'));
        combined ^= piece.toUInt(nullptr, 16);
    }
    return int(combined & kIdMask);
}

int NotificationService::scheduleNotification(const ScheduledNotification &n)
{
    Log::dev(QStringLiteral("🔕 Pas de notification système sur ce bureau — rappel enregistré en base uniquement."));
    // Nothing is written for a past moment. The return value is then the id asked for, or -1
    // without one, so a returned id does not prove that a row exists.
    if (n.dateTime.toMSecsSinceEpoch() < Clock::nowMs()) {
        Log::dev(QStringLiteral("⛔ Ignore notification passée (") + n.title + QStringLiteral(" → ")
                 + shownMoment(n.dateTime) + QLatin1Char(')'));
        return n.id.value_or(-1);
    }
    ScheduledNotification row = n;
    if (!row.id)
        row.id = idFromUuid(n.uuid);
    // Without a payload the reminder is known by its own uuid, so reminderForPayload can still
    // find it.
    if (!row.payload)
        row.payload = n.uuid;
    const int id = saveNotificationToDb(row);
    Log::dev(QStringLiteral("🔔 Notification programmée → id=%1 | uuid=%2 | group=%3 | %4")
                 .arg(id)
                 .arg(n.uuid, n.groupUuid, shownMoment(n.dateTime)));
    return id;
}

int NotificationService::saveNotificationToDb(const ScheduledNotification &n)
{
    auto db = DatabaseCore::instance().database();
    const int wanted = n.id ? *n.id : idFromUuid(n.uuid);
    // Looking for a free id and inserting must see the same table.
    const std::optional<int> written = db->transaction([&]() -> std::optional<int> {
        // A uuid already stored wins over the new content: the row is not updated. To change a
        // reminder, delete it first. An empty uuid identifies nothing and skips this test.
        if (!n.uuid.isEmpty()) {
            const QVariant existing =
                db->scalar(QStringLiteral("SELECT id FROM notifications WHERE uuid = ? LIMIT 1"), {n.uuid});
            if (existing.isValid())
                return std::nullopt;
        }
        qint64 id = wanted;
        // Ids run from 0 to 2^31 - 1 and wrap; a full range cannot happen
        // with a table of this size, but the walk is bounded all the same.
        const qint64 rows = db->scalar(QStringLiteral("SELECT COUNT(*) FROM notifications")).toLongLong();
        // With n rows, n + 1 different ids are looked at, so at least one is free. The mask turns
        // 2^31 - 1 plus one into 0, which keeps the walk within range.
        for (qint64 tried = 0; tried <= rows; ++tried) {
            const auto holder = db->query(QStringLiteral("SELECT uuid FROM notifications WHERE id = ?"), {id});
            if (holder.isEmpty())
                break;
            if (textOf(holder.first().value("uuid")) == n.uuid)
                return std::nullopt;   // both without a uuid: the same reminder
            id = (id + 1) & kIdMask;
        }
        const Row row{{"id", id},
                      {"uuid", n.uuid},
                      {"groupUuid", n.groupUuid},
                      {"title", n.title},
                      {"body", n.body},
                      {"dateTime", n.dateTime.toMSecsSinceEpoch()},
                      {"payload", n.payload.value_or(n.uuid)},
                      {"isCustom", qint64(n.isCustom ? 1 : 0)},
                      {"repeatEveryMs", n.repeatEveryMs ? QVariant(*n.repeatEveryMs) : QVariant()},
                      {"bonsai_uuid", n.bonsaiUuid ? QVariant(*n.bonsaiUuid) : QVariant()},
                      {"travail_uuid", n.travailUuid ? QVariant(*n.travailUuid) : QVariant()}};
        if (db->insert(QStringLiteral("notifications"), row, ConflictRule::Ignore) == 0)
            return std::nullopt;
        return int(id);
    });
    if (!written) {
        Log::dev(QStringLiteral("⚠️ Notification ignorée (doublon) : uuid=") + n.uuid);
        // For a refused duplicate the caller gets the id of the row already stored, which may
        // differ from `wanted` if the walk had moved it; `wanted` is the fallback when no row has
        // this uuid.
        const QVariant existing =
            db->scalar(QStringLiteral("SELECT id FROM notifications WHERE uuid = ? LIMIT 1"), {n.uuid});
        return existing.isValid() ? int(existing.toLongLong()) : wanted;
    }
    Log::dev(QStringLiteral("💾 Notification ajoutée → id=%1 | uuid=%2 | group=%3").arg(*written).arg(n.uuid, n.groupUuid));
    return *written;
}

void NotificationService::cancelNotificationsForGroup(const QString &groupUuid)
{
    auto db = DatabaseCore::instance().database();
    // Covers custom reminders too, as the group is the only condition.
    db->remove(QStringLiteral("notifications"), QStringLiteral("groupUuid = ?"), {groupUuid});
    Log::console(QStringLiteral("🔕 Notifications groupe ") + groupUuid + QStringLiteral(" supprimées DB"));
}

void NotificationService::cancelNotificationByPayload(const QString &payload)
{
    // Given a work's uuid, this removes all its planned reminders at once, since they share it as
    // payload.
    DatabaseCore::instance().database()->remove(QStringLiteral("notifications"), QStringLiteral("payload = ?"),
                                                {payload});
}

} // namespace ormelune
