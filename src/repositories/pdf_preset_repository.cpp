/*
 * Loads presets from the `pdf_presets` table as PdfPreset values and saves or deletes them by
 * uuid. Reads and writes alike take the connection from DatabaseCore at each call, and the rows
 * read as presets pass through one conversion. A save moves the default mark inside a transaction,
 * and a delete refuses the preset that holds it, so another preset must become the default first.
 */
#include "repositories/pdf_preset_repository.h"

#include "repositories/pdf_preset_writes.h"

#include "platform/clock.h"
#include "platform/sqlite_database.h"
#include "storage/database_core.h"

namespace ormelune {

namespace {

std::optional<QString> optionalText(const QVariant &v)
{
    // NULL or an invalid value gives none; an empty text stays a present, empty value.
    return v.isNull() || !v.isValid() ? std::nullopt : std::optional<QString>(v.toString());
}

PdfPreset presetOf(const Row &row)
{
    // The flag counts only when it is exactly 1, as in the SQL that looks for the default; NULL
    // converts to 0 and reads as not default.
    return PdfPreset{
        row.value(QStringLiteral("uuid")).toString(),         optionalText(row.value(QStringLiteral("name"))),
        optionalText(row.value(QStringLiteral("json"))),      row.value(QStringLiteral("is_default")).toLongLong() == 1,
        row.value(QStringLiteral("created_at")).toLongLong(), row.value(QStringLiteral("updated_at")).toLongLong()};
}

QList<Row> presetRows(SqliteDatabase &db, const QString &uuid)
{
    return db.query(QStringLiteral("SELECT * FROM pdf_presets WHERE uuid = ? LIMIT 1"), {uuid});
}

std::optional<PdfPreset> firstPreset(const QList<Row> &rows)
{
    return rows.isEmpty() ? std::nullopt : std::optional<PdfPreset>(presetOf(rows.first()));
}

} // namespace

PdfPresetRepository &PdfPresetRepository::instance()
{
    static PdfPresetRepository repository;
    return repository;
}

std::optional<PdfPreset> PdfPresetRepository::getDefaultPdfPreset()
{
    // Held in a variable of its own so that the connection `db` refers to stays owned until the
    // method returns.
    const auto dbHandle = DatabaseCore::instance().database();
    SqliteDatabase &db = *dbHandle;
    return firstPreset(db.query(QStringLiteral("SELECT * FROM pdf_presets WHERE is_default = 1 LIMIT 1")));
}

QList<PdfPreset> PdfPresetRepository::listPdfPresets()
{
    const auto dbHandle = DatabaseCore::instance().database();
    SqliteDatabase &db = *dbHandle;
    QList<PdfPreset> presets;
    for (const Row &row : db.query(QStringLiteral("SELECT * FROM pdf_presets ORDER BY updated_at DESC")))
        presets.append(presetOf(row));
    return presets;
}

std::optional<PdfPreset> PdfPresetRepository::getPdfPresetByUuid(const QString &uuid)
{
    const auto dbHandle = DatabaseCore::instance().database();
    SqliteDatabase &db = *dbHandle;
    return firstPreset(presetRows(db, uuid));
}

void PdfPresetWrites::upsertPdfPreset(const QString &uuid, const QString &name, const QString &json, bool setAsDefault)
{
    const auto dbHandle = DatabaseCore::instance().database();
    SqliteDatabase &db = *dbHandle;
    // Clearing the old default and writing the new one belong together: alone,
    // the first step would leave the editor without any default preset.
    db.transaction([&] {
        // One stamp serves both writes, so a former default and the preset replacing it end with
        // the same `updated_at`.
        const qint64 now = Clock::nowMs();
        if (setAsDefault)
            db.execute(QStringLiteral("UPDATE pdf_presets SET is_default = 0, updated_at = ? WHERE is_default = 1"),
                       {now});
        // The stored flag is carried over as it is.
        const QList<Row> existing = presetRows(db, uuid);
        if (existing.isEmpty()) {
            db.insert(QStringLiteral("pdf_presets"),
                      Row{{"uuid", uuid},
                          {"name", name},
                          {"json", json},
                          {"is_default", qint64(setAsDefault ? 1 : 0)},
                          {"created_at", now},
                          {"updated_at", now}});
            return;
        }
        // Saving the default preset with `setAsDefault` false keeps its 1: a save can give the
        // mark but not take it from the preset being saved.
        const qint64 isDefault = setAsDefault ? 1 : existing.first().value(QStringLiteral("is_default")).toLongLong();
        // `created_at` is left out, so it keeps the moment of the first insert.
        db.update(QStringLiteral("pdf_presets"),
                  Row{{"name", name}, {"json", json}, {"updated_at", now}, {"is_default", isDefault}},
                  QStringLiteral("uuid = ?"), {uuid});
    });
}

bool PdfPresetWrites::deletePdfPreset(const QString &uuid)
{
    const auto dbHandle = DatabaseCore::instance().database();
    SqliteDatabase &db = *dbHandle;
    const std::optional<PdfPreset> existing = PdfPresetRepository::instance().getPdfPresetByUuid(uuid);
    // An unknown uuid and the default preset both give false, with nothing deleted.
    if (!existing || existing->isDefault)
        return false;
    return db.execute(QStringLiteral("DELETE FROM pdf_presets WHERE uuid = ?"), {uuid}) > 0;
}

} // namespace ormelune
