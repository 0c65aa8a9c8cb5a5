/*
 * Writes the substrate lines of a work's mix and keeps the deletion log in step with them. The
 * deletes by work, by line and by replacement read the uuids first, log a tombstone for each, then
 * delete, all in one transaction, so that log and table change together. A replacement puts its
 * new lines in through the single-line insert, which completes a line with its substrate's name.
 * Detaching a substrate deletes nothing: it only cuts the link from the lines to it.
 */
#include "repositories/travail_writes.h"

#include "models/travaux_substrat.h"
#include "platform/clock.h"
#include "platform/sqlite_database.h"
#include "storage/database_core.h"
#include "storage/deletion_log_service.h"
#include "utils/errors.h"
#include "utils/log.h"

// A work's mix lines (`travaux_substrat`): each substrate of the mix a work
// put in, with its share. They belong to the works' family and are written
// with their work, by the same writes as the work's own row.

namespace ormelune {

namespace {

// The connection the writes run on, asked for on every call as the reads do.
std::shared_ptr<SqliteDatabase> database()
{
    return DatabaseCore::instance().database();
}

// A missing value and a NULL count alike here. A text that is empty but present is neither, so it
// is stored as it stands.
bool isNullValue(const QVariant &v)
{
    return !v.isValid() || v.isNull();
}

} // namespace

void TravailWrites::insertTravauxSubstrat(const TravauxSubstrat &line)
{
    TravauxSubstrat::checkPourcentage(line.pourcentage());
    const auto dbHandle = database();
    SqliteDatabase &db = *dbHandle;
    Row row = line.toMap();
    const QString substratUuid = row.value(QStringLiteral("substrat_uuid")).toString();
    // The line carries its own copy of the substrate's name and description, which stays readable
    // once the link is cut. A line that arrives with a name keeps both fields as given; one whose
    // substrate is not found goes in without a name.
    if (isNullValue(row.value(QStringLiteral("substrat_nom"))) && !substratUuid.isEmpty()) {
        const QList<Row> found =
            db.query(QStringLiteral("SELECT nom, description FROM substrat WHERE uuid = ? LIMIT 1"), {substratUuid});
        if (!found.isEmpty()) {
            row.insert(QStringLiteral("substrat_nom"), found.first().value(QStringLiteral("nom")));
            row.insert(QStringLiteral("substrat_description"), found.first().value(QStringLiteral("description")));
        }
    }
    // NULL values are left out, so those columns take the table's default. Under Replace a
    // conflicting stored line goes whole: a description it had is not carried over when the new
    // line brings none.
    Row values;
    for (const auto &[key, value] : row)
        if (!isNullValue(value))
            values.insert(key, value);
    db.insert(QStringLiteral("travaux_substrat"), DatabaseCore::withUpdatedAt(values), ConflictRule::Replace);
    LOG_DEV(Info, QStringLiteral("🪴 TravauxSubstrat inséré → uuid=") + line.uuid());
}

void TravailWrites::deleteTravauxSubstratsForTravail(const QString &travailUuid)
{
    const auto dbHandle = database();
    SqliteDatabase &db = *dbHandle;
    db.transaction([&] {
        // The uuids have to be read before the DELETE, which leaves nothing to name in the log. A
        // work without lines logs nothing.
        for (const Row &row :
             db.query(QStringLiteral("SELECT uuid FROM travaux_substrat WHERE travail_uuid = ?"), {travailUuid}))
            DeletionLogService::instance().log(db, row.value(QStringLiteral("uuid")).toString(),
                                               QStringLiteral("travaux_substrat"));
        db.execute(QStringLiteral("DELETE FROM travaux_substrat WHERE travail_uuid = ?"), {travailUuid});
    });
}

int TravailWrites::deleteTravauxSubstrat(const QString &uuid)
{
    const auto dbHandle = database();
    SqliteDatabase &db = *dbHandle;
    return db.transaction([&] {
        // A tombstone for a line this installation never had would travel in
        // transfers and delete it elsewhere.
        if (!db.scalar(QStringLiteral("SELECT 1 FROM travaux_substrat WHERE uuid = ? LIMIT 1"), {uuid}).isValid())
            return 0;
        DeletionLogService::instance().log(db, uuid, QStringLiteral("travaux_substrat"));
        const int n = db.execute(QStringLiteral("DELETE FROM travaux_substrat WHERE uuid = ?"), {uuid});
        LOG_DEV(Info, QStringLiteral("🗑️ TravauxSubstrat supprimé → uuid=") + uuid);
        return n;
    });
}

void TravailWrites::replaceTravailMix(const QString &travailUuid, const QList<TravauxSubstrat> &lines)
{
    // Every share is checked before the transaction opens, so a refused last line cannot cost the
    // work its former mix.
    for (const TravauxSubstrat &line : lines)
        TravauxSubstrat::checkPourcentage(line.pourcentage());
    const auto dbHandle = database();
    SqliteDatabase &db = *dbHandle;
    db.transaction([&] {
        // Only lines whose substrate still exists are replaced. With one line on a known substrate
        // and one detached (NULL, for which IN is never true), the first goes and the second stays
        // beside the new lines. An empty `lines` thus removes the known substrates and keeps the
        // others.
        const QString ofExisting = QStringLiteral("travail_uuid = ? AND substrat_uuid IN (SELECT uuid FROM substrat)");
        for (const Row &row :
             db.query(QStringLiteral("SELECT uuid FROM travaux_substrat WHERE ") + ofExisting, {travailUuid}))
            DeletionLogService::instance().log(db, row.value(QStringLiteral("uuid")).toString(),
                                               QStringLiteral("travaux_substrat"));
        db.execute(QStringLiteral("DELETE FROM travaux_substrat WHERE ") + ofExisting, {travailUuid});
        for (const TravauxSubstrat &line : lines)
            insertTravauxSubstrat(line);
    });
}

// Runs on the caller's connection, hence inside its transaction if one is open, and returns how
// many lines it changed. Name and description stay on the line; with its uuid NULL,
// replaceTravailMix will no longer remove it.
int TravailWrites::detachSubstratFromMixes(SqliteDatabase &db, const QString &substratUuid)
{
    return db.execute(QStringLiteral("UPDATE travaux_substrat SET substrat_uuid = NULL, updated_at = ? "
                                     "WHERE substrat_uuid = ?"),
                      {Clock::nowMs(), substratUuid});
}

} // namespace ormelune
