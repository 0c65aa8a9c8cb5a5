/*
 * Stores reminders as rows of the `notifications` table and passes a launch payload to the
 * navigation once that is ready. Rescheduling a work deletes its automatic rows, turns its JSON
 * day offsets into moments, and sends each through scheduleNotification to saveNotificationToDb,
 * which picks a free id and inserts in one transaction. The launch payload, readiness check and
 * handler share one process-wide state and are set separately; a payload that comes too early
 * waits for another tryConsumePendingLaunchPayload call.
 */
#include "services/notification_service.h"

#include "models/travail.h"
#include "platform/clock.h"
#include "platform/sqlite_database.h"
#include "services/database_core.h"
#include "utils/json_util.h"
#include "utils/log.h"

#include <algorithm>
#include <cmath>

namespace {

// Either callback may be empty: without a readiness check the payload keeps waiting, and without a
// handler it is cleared undelivered.
struct LaunchState
{
    QString pendingPayload;
    std::function<bool()> navigatorReady;
    std::function<void(const QString &)> handler;
};

LaunchState &state()
{
    static LaunchState s;
    return s;
}

// Clears the top bit, so that an id fits a non-negative int: ffffffff becomes 2147483647. That
// leaves -1 free to mean no id.
constexpr quint32 kIdMask = 0x7fffffff;

// Looks only at the length and the four hyphens; whether the first group is hexadecimal is settled
// by the conversion in idFromUuid.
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
        // Without the cast, a byte above 127 could be sign-extended where char is signed and flip
        // the upper 24 bits, giving another id on another platform.
        h ^= quint8(byte);
        h *= 16777619u;
    }
    return h;
}

// NULL and an absent value both read as empty text, so they compare equal to a reminder without a
// uuid.
QString textOf(const QVariant &v)
{
    return v.isValid() && !v.isNull() ? v.toString() : QString();
}

QString shownMoment(const QDateTime &moment)
{
    return moment.toString(Qt::ISODateWithMs);
}

} // namespace

void NotificationService::init()
{
    Log::console(QStringLiteral("🔕 Notifications locales uniquement sur Android / iOS. Init ignorée sur windows."));
}

void NotificationService::tryConsumePendingLaunchPayload()
{
    LaunchState &s = state();
    if (s.pendingPayload.isEmpty())
        return;
    if (!s.navigatorReady || !s.navigatorReady()) {
        Log::console(QStringLiteral("⏳ Navigator pas encore prêt, payload conservé"));
        return;
    }
    const QString payload = s.pendingPayload;
    // Cleared before the handler runs, so that a handler calling back in here finds nothing
    // pending and the payload is not delivered twice.
    s.pendingPayload.clear();
    Log::console(QStringLiteral("🧭 Consommation payload notification → ") + payload);
    if (s.handler)
        s.handler(payload);
}

void NotificationService::setPendingLaunchPayload(const QString &payload) { state().pendingPayload = payload; }
QString NotificationService::pendingLaunchPayload() { return state().pendingPayload; }

void NotificationService::setNavigatorReadyCheck(std::function<bool()> check)
{
    state().navigatorReady = std::move(check);
}

void NotificationService::setPayloadHandler(std::function<void(const QString &)> handler)
{
    state().handler = std::move(handler);
}

// Has no `isCustom` condition, unlike the removal for a work: custom reminders of the tree go too.
void NotificationService::removeNotificationsForBonsaiUuid(const QString &bonsaiUuid)
{
    auto db = DatabaseCore::instance().database();
    db->remove(QStringLiteral("notifications"), QStringLiteral("bonsai_uuid = ?"), {bonsaiUuid});
    Log::console(QStringLiteral("🗑 Notifications DB du bonsaï ") + bonsaiUuid + QStringLiteral(" supprimées (desktop/web)"));
}

void NotificationService::removeNotificationsForTravailUuid(const QString &travailUuid)
{
    auto db = DatabaseCore::instance().database();
    db->remove(QStringLiteral("notifications"), QStringLiteral("travail_uuid = ? AND isCustom = 0"), {travailUuid});
    Log::console(QStringLiteral("🗑 Notifications DB du travail ") + travailUuid + QStringLiteral(" supprimées (desktop/web)"));
}

// A plain uuid gives its first eight hex digits: 0000002a-… becomes 42. Other texts fold all their
// hex digits together, and a text without any is hashed. Different uuids can share an id, which
// saveNotificationToDb sorts out.
int NotificationService::idFromUuid(const QString &uuid)
{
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
    quint32 combined = 0;
    for (qsizetype at = 0; at < digits.size(); at += 8) {
        // Padded on the right: for a work's uuid followed by _3, the fifth piece is 30000000. The
        // suffix _30 gives the same piece and so the same id, and the second reminder to be saved
        // moves to the next free one.
        const QString piece = digits.mid(at, 8).leftJustified(8, QLatin1Char('0'));
        combined ^= piece.toUInt(nullptr, 16);
    }
    return int(combined & kIdMask);
}

int NotificationService::scheduleNotification(const ScheduledNotification &n)
{
    Log::dev(QStringLiteral("🔕 Plugin ignoré sur windows — sauvegarde DB uniquement."));
    // A moment already past writes no row; the caller gets back the id it gave, or -1.
    if (n.dateTime.toMSecsSinceEpoch() < Clock::nowMs()) {
        Log::dev(QStringLiteral("⛔ Ignore notification passée (") + n.title + QStringLiteral(" → ")
                 + shownMoment(n.dateTime) + QLatin1Char(')'));
        return n.id.value_or(-1);
    }
    ScheduledNotification row = n;
    if (!row.id)
        row.id = idFromUuid(n.uuid);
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
    // Only where the search starts: the id written may be a later one.
    const int wanted = n.id ? *n.id : idFromUuid(n.uuid);
    // Looking for a free id and inserting must see the same table.
    const std::optional<int> written = db->transaction([&]() -> std::optional<int> {
        if (!n.uuid.isEmpty()) {
            // A uuid already stored wins: its row keeps its old date and texts, so changing a
            // reminder means deleting it first.
            const QVariant existing =
                db->scalar(QStringLiteral("SELECT id FROM notifications WHERE uuid = ? LIMIT 1"), {n.uuid});
            if (existing.isValid())
                return std::nullopt;
        }
        qint64 id = wanted;
        // Ids run from 0 to 2^31 - 1 and wrap; a full range cannot happen
        // with a table of this size, but the walk is bounded all the same.
        const qint64 rows = db->scalar(QStringLiteral("SELECT COUNT(*) FROM notifications")).toLongLong();
        // One more try than there are rows: with 2 rows, 3 different ids are looked at, and at
        // least one must be free.
        for (qint64 tried = 0; tried <= rows; ++tried) {
            const auto holder = db->query(QStringLiteral("SELECT uuid FROM notifications WHERE id = ?"), {id});
            if (holder.isEmpty())
                break;
            if (textOf(holder.first().value("uuid")) == n.uuid)
                return std::nullopt;   // both without a uuid: the same reminder
            // After 2147483647 the mask brings the id back to 0.
            id = (id + 1) & kIdMask;
        }
        // Optional fields without a value become NULL, while a missing payload falls back to the
        // uuid for callers that come here directly.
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
        // With the Ignore rule, a result of 0 means no row was added, and it is reported as a
        // duplicate.
        if (db->insert(QStringLiteral("notifications"), row, ConflictRule::Ignore) == 0)
            return std::nullopt;
        return int(id);
    });
    if (!written) {
        Log::dev(QStringLiteral("⚠️ Notification ignorée (doublon) : uuid=") + n.uuid);
        const QVariant existing =
            db->scalar(QStringLiteral("SELECT id FROM notifications WHERE uuid = ? LIMIT 1"), {n.uuid});
        // The stored row may have been moved off its first id, so its real id is looked up;
        // `wanted` serves when no row matches the uuid.
        return existing.isValid() ? int(existing.toLongLong()) : wanted;
    }
    Log::dev(QStringLiteral("💾 Notification ajoutée → id=%1 | uuid=%2 | group=%3").arg(*written).arg(n.uuid, n.groupUuid));
    return *written;
}

void NotificationService::cancelNotificationsForGroup(const QString &groupUuid)
{
    auto db = DatabaseCore::instance().database();
    // Takes custom rows as well. Automatic reminders of a work use the work's uuid as their group.
    db->remove(QStringLiteral("notifications"), QStringLiteral("groupUuid = ?"), {groupUuid});
    Log::console(QStringLiteral("🔕 Notifications groupe ") + groupUuid + QStringLiteral(" supprimées DB (desktop/web)"));
}

void NotificationService::cancelNotificationByPayload(const QString &payload)
{
    // Can remove several rows: all automatic reminders of one work carry that work's uuid as
    // payload.
    DatabaseCore::instance().database()->remove(QStringLiteral("notifications"), QStringLiteral("payload = ?"),
                                                {payload});
}

// Gives distinct whole days in ascending order: [7, 1.9, 7, "x"] becomes 1, 7. Absent, blank or
// malformed JSON, or JSON that is no array, gives an empty list.
QList<int> NotificationService::reminderDaysFromJson(const std::optional<QString> &json)
{
    QList<int> days;
    if (!json || json->trimmed().isEmpty())
        return days;
    try {
        const Json array = parseJson(json->toUtf8());
        if (!array.is_array())
            return days;
        for (const Json &item : array) {
            if (!item.is_number())
                continue;
            const double value = item.get<double>();
            // Out-of-range numbers cannot be a count of days.
            if (!std::isfinite(value) || std::abs(value) > 1e6)
                continue;
            // Cut to whole days before the duplicate test, so 1.2 and 1.9 count as one day.
            const int day = int(std::trunc(value));
            if (!days.contains(day))
                days.append(day);
        }
    } catch (const std::exception &) {
        return {};
    }
    std::sort(days.begin(), days.end());
    return days;
}

void NotificationService::rescheduleTravailReminders(const QString &bonsaiNom, const QString &commentaire,
                                                     const Travail &travail, const QString &tacheLibelle)
{
    // Must come first: saveNotificationToDb ignores a uuid it already holds, so an old row would
    // keep its former date. It also clears the reminders of a work that is done or has none left.
    removeNotificationsForTravailUuid(travail.uuid());
    if (travail.done == 1 || !travail.remindersJson || travail.remindersJson->trimmed().isEmpty())
        return;
    const QDateTime planned = QDateTime::fromMSecsSinceEpoch(travail.plannedDate);
    const QString note = commentaire.trimmed();
    for (int d : reminderDaysFromJson(travail.remindersJson)) {
        // The 64-bit cast matters from 25 days on: 2,160,000,000 ms no longer fits a 32-bit int.
        const QDateTime due = QDateTime::fromMSecsSinceEpoch(travail.plannedDate - qint64(d) * 24 * 3600 * 1000);
        // Offsets already past are dropped one by one: for a work planned in two days with offsets
        // 1 and 7, only the 1 is kept.
        if (due.toMSecsSinceEpoch() < Clock::nowMs())
            continue;
        // One uuid for each offset, distinct because reminderDaysFromJson returns no day twice.
        const QString uuid = travail.uuid() + QLatin1Char('_') + QString::number(d);
        QString body = QStringLiteral("J-%1 · Prévu le %2").arg(d).arg(planned.toString(QStringLiteral("dd/MM/yyyy")));
        if (!note.isEmpty())
            body += QLatin1Char('\n') + note;
        // `isCustom` false together with `travailUuid` is what lets the next rescheduling find and
        // delete this row.
        scheduleNotification({.title = tacheLibelle + QStringLiteral(" — ") + bonsaiNom + QStringLiteral(" 🌱"),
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
}
