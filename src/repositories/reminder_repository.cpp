/*
 * Turns rows of `notifications` into Reminder values and back, and deletes rows by the keys they
 * carry. Both fetches select the same columns and pass their rows through reminderOf;
 * insertReminder writes those columns in the other direction. Insertion is the one operation of
 * several steps: duplicate test, walk to a free id and insert share a transaction. Apart from the
 * purge of expired rows, deletions by group, payload, tree or id take custom reminders too, while
 * those by work spare them.
 */
#include "repositories/reminder_repository.h"

#include "repositories/reminder_writes.h"

#include "models/travail.h"
#include "platform/sqlite_database.h"
#include "storage/database_core.h"
#include "utils/log.h"

namespace ormelune {

namespace {

// The connection the writes run on, asked for on every call as the reads do.
std::shared_ptr<SqliteDatabase> database()
{
    return DatabaseCore::instance().database();
}

} // namespace

namespace {

// Keeps the low 31 bits, so that 2147483647 + 1 becomes 0 and a walked id still fits the int that
// insertReminder returns.
constexpr quint32 kIdMask = 0x7fffffff;

// reminderOf looks its values up by these names: a field added there needs its column here as
// well.
const QString kColumns = QStringLiteral(
    "id, uuid, groupUuid, bonsai_uuid, travail_uuid, title, body, dateTime, payload, isCustom, repeatEveryMs");

QString textOf(const QVariant &v)
{
    return v.isValid() && !v.isNull() ? v.toString() : QString();
}

// Unlike textOf, keeps NULL apart from a stored empty text: NULL gives none, an empty text gives a
// set value that is empty.
std::optional<QString> optionalTextOf(const QVariant &v)
{
    return v.isValid() && !v.isNull() ? std::optional<QString>(v.toString()) : std::nullopt;
}

Reminder reminderOf(const Row &row)
{
    Reminder r;
    r.id = row.value(QStringLiteral("id")).toLongLong();
    r.uuid = textOf(row.value(QStringLiteral("uuid")));
    r.groupUuid = textOf(row.value(QStringLiteral("groupUuid")));
    r.bonsaiUuid = optionalTextOf(row.value(QStringLiteral("bonsai_uuid")));
    r.travailUuid = optionalTextOf(row.value(QStringLiteral("travail_uuid")));
    r.title = textOf(row.value(QStringLiteral("title")));
    r.body = textOf(row.value(QStringLiteral("body")));
    r.dateTime = row.value(QStringLiteral("dateTime")).toLongLong();
    r.payload = textOf(row.value(QStringLiteral("payload")));
    r.isCustom = row.value(QStringLiteral("isCustom")).toLongLong() == 1;
    // An imported period that does not read as a number is no period.
    const QVariant repeat = row.value(QStringLiteral("repeatEveryMs"));
    // NULL is how insertReminder stores a missing period. A stored 0 is a number and reads as a
    // period of 0, not as none.
    if (repeat.isValid() && !repeat.isNull()) {
        bool ok = false;
        const qint64 ms = repeat.toLongLong(&ok);
        if (ok)
            r.repeatEveryMs = ms;
    }
    return r;
}

} // namespace

ReminderRepository &ReminderRepository::instance()
{
    static ReminderRepository repo;
    return repo;
}

std::shared_ptr<SqliteDatabase> ReminderRepository::database()
{
    return DatabaseCore::instance().database();
}

// Nothing here relies on a payload being unique: one matching row is returned, in no set order,
// whereas cancelNotificationByPayload deletes them all.
std::optional<Reminder> ReminderRepository::fetchReminderByPayload(const QString &payload)
{
    const auto rows = database()->query(QStringLiteral("SELECT ") + kColumns
                                            + QStringLiteral(" FROM notifications WHERE payload = ? LIMIT 1"),
                                        {payload});
    if (rows.isEmpty())
        return std::nullopt;
    return reminderOf(rows.first());
}

QList<Reminder> ReminderRepository::fetchAllReminders()
{
    QList<Reminder> out;
    for (const Row &row : database()->query(QStringLiteral("SELECT ") + kColumns
                                            + QStringLiteral(" FROM notifications ORDER BY dateTime ASC")))
        out.append(reminderOf(row));
    return out;
}

// The bound is strict: with `nowMs` 1000, a row due at 999 goes and one due at 1000 stays. A
// custom reminder with a period stays however old its moment is.
int ReminderWrites::purgeExpiredReminders(qint64 nowMs)
{
    // A row imported without `isCustom` is not custom: it expires like the
    // others instead of staying listed for ever.
    return database()->remove(
        QStringLiteral("notifications"),
        QStringLiteral("dateTime < ? AND (IFNULL(isCustom, 0) = 0 OR (isCustom = 1 AND repeatEveryMs IS NULL))"),
        {nowMs});
}

// Returns the id the reminder was written under, which differs from `n.id` when another reminder
// holds that one. A duplicate is not an error: nothing is written or updated, and the row already
// there keeps its contents.
int ReminderWrites::insertReminder(const Reminder &n)
{
    auto db = database();
    // Looking for a free id and inserting must see the same table.
    const std::optional<int> written = db->transaction([&]() -> std::optional<int> {
        // An empty uuid identifies nothing, so it is not searched for; such a reminder is only
        // compared with the holders of the ids walked below.
        if (!n.uuid.isEmpty()) {
            const QVariant existing =
                db->scalar(QStringLiteral("SELECT id FROM notifications WHERE uuid = ? LIMIT 1"), {n.uuid});
            if (existing.isValid())
                return std::nullopt;
        }
        qint64 id = n.id;
        // Ids run from 0 to 2^31 - 1 and wrap; a full range cannot happen
        // with a table of this size, but the walk is bounded all the same.
        const qint64 rows = db->scalar(QStringLiteral("SELECT COUNT(*) FROM notifications")).toLongLong();
        // With N rows, N + 1 different ids include a free one, hence `<=`. For three rows at 5, 6
        // and 7 and a wanted id of 5, the fourth try, with `tried` at 3, finds 8 free.
        for (qint64 tried = 0; tried <= rows; ++tried) {
            const auto holder = db->query(QStringLiteral("SELECT uuid FROM notifications WHERE id = ?"), {id});
            if (holder.isEmpty())
                break;
            if (textOf(holder.first().value("uuid")) == n.uuid)
                return std::nullopt; // both without a uuid: the same reminder
            id = (id + 1) & kIdMask;
        }
        const Row row{{"id", id},
                      {"uuid", n.uuid},
                      {"groupUuid", n.groupUuid},
                      {"title", n.title},
                      {"body", n.body},
                      {"dateTime", n.dateTime},
                      {"payload", n.payload},
                      {"isCustom", qint64(n.isCustom ? 1 : 0)},
                      {"repeatEveryMs", n.repeatEveryMs ? QVariant(*n.repeatEveryMs) : QVariant()},
                      {"bonsai_uuid", n.bonsaiUuid ? QVariant(*n.bonsaiUuid) : QVariant()},
                      {"travail_uuid", n.travailUuid ? QVariant(*n.travailUuid) : QVariant()}};
        // The last guard against a conflict the tests above did not meet: a result of 0 is handled
        // as a duplicate, like the earlier exits.
        if (db->insert(QStringLiteral("notifications"), row, ConflictRule::Ignore) == 0)
            return std::nullopt;
        return int(id);
    });
    if (!written) {
        LOG_DEV(Warning, QStringLiteral("⚠️ Notification ignorée (doublon) : uuid=") + n.uuid);
        const QVariant existing =
            db->scalar(QStringLiteral("SELECT id FROM notifications WHERE uuid = ? LIMIT 1"), {n.uuid});
        // The caller gets the id of the row that already has this uuid, or the id it asked for
        // when the look-up finds none.
        return existing.isValid() ? int(existing.toLongLong()) : int(n.id);
    }
    LOG_DEV(
        Info,
        QStringLiteral("💾 Notification ajoutée → id=%1 | uuid=%2 | group=%3").arg(*written).arg(n.uuid, n.groupUuid));
    return *written;
}

void ReminderWrites::cancelNotificationsForGroup(const QString &groupUuid)
{
    database()->remove(QStringLiteral("notifications"), QStringLiteral("groupUuid = ?"), {groupUuid});
    LOG_CONSOLE(Info, QStringLiteral("🔕 Notifications groupe ") + groupUuid + QStringLiteral(" supprimées DB"));
}

void ReminderWrites::cancelNotificationByPayload(const QString &payload)
{
    database()->remove(QStringLiteral("notifications"), QStringLiteral("payload = ?"), {payload});
}

void ReminderWrites::removeNotificationsForBonsaiUuid(const QString &bonsaiUuid)
{
    database()->remove(QStringLiteral("notifications"), QStringLiteral("bonsai_uuid = ?"), {bonsaiUuid});
    LOG_CONSOLE(Info, QStringLiteral("🗑 Notifications DB du bonsaï ") + bonsaiUuid + QStringLiteral(" supprimées"));
}

// Custom reminders attached to the work survive its removal; only those stored with `isCustom` 0
// go.
void ReminderWrites::removeNotificationsForTravailUuid(const QString &travailUuid)
{
    database()->remove(QStringLiteral("notifications"), QStringLiteral("travail_uuid = ? AND isCustom = 0"),
                       {travailUuid});
    LOG_CONSOLE(Info,
                QStringLiteral("🗑 Notifications DB du travail ") + travailUuid + QStringLiteral(" supprimées"));
}

void ReminderWrites::removeNotificationsForTravail(const Travail &travail)
{
    database()->remove(QStringLiteral("notifications"), QStringLiteral("travail_uuid = ? AND isCustom = 0"),
                       {travail.uuid()});
}

void ReminderWrites::removeNotificationsForTravaux(const QStringList &travailUuids)
{
    removeNotificationsForTravaux(*database(), travailUuids);
}

// Runs on the connection it is given, so that the deletions can belong to a transaction the caller
// has open there. Custom reminders are kept, as for a single work.
void ReminderWrites::removeNotificationsForTravaux(SqliteDatabase &db, const QStringList &travailUuids)
{
    QVariantList listed;
    listed.reserve(travailUuids.size());
    for (const QString &uuid : travailUuids)
        listed.append(uuid);
    // Each statement is completed by the `in` text and bound to the `args` handed over with it;
    // the two belong together, so `listed` is not bound directly.
    SqliteDatabase::forEachInList(listed, [&](const QString &in, const QVariantList &args) {
        db.execute(QStringLiteral("DELETE FROM notifications WHERE isCustom = 0 AND travail_uuid") + in, args);
    });
}

void ReminderWrites::removeNotificationFromDb(qint64 id)
{
    database()->remove(QStringLiteral("notifications"), QStringLiteral("id = ?"), {id});
    LOG_CONSOLE(Info, QStringLiteral("🗑 Notification DB %1 supprimée").arg(id));
}

} // namespace ormelune
