#include "repositories/pdf_preset_repository.h"

#include "platform/clock.h"
#include "platform/sqlite_database.h"
#include "storage/database_core.h"

namespace ormelune {

namespace {

std::optional<Row> firstRow(const QList<Row> &rows)
{
    return rows.isEmpty() ? std::nullopt : std::optional<Row>(rows.first());
}

} // namespace

PdfPresetRepository &PdfPresetRepository::instance()
{
    static PdfPresetRepository repository;
    return repository;
}

std::optional<Row> PdfPresetRepository::getDefaultPdfPresetRow()
{
    const auto dbHandle = DatabaseCore::instance().database();
    SqliteDatabase &db = *dbHandle;
    return firstRow(db.query(QStringLiteral("SELECT * FROM pdf_presets WHERE is_default = 1 LIMIT 1")));
}

QList<Row> PdfPresetRepository::listPdfPresets()
{
    const auto dbHandle = DatabaseCore::instance().database();
    SqliteDatabase &db = *dbHandle;
    return db.query(QStringLiteral("SELECT * FROM pdf_presets ORDER BY updated_at DESC"));
}

std::optional<Row> PdfPresetRepository::getPdfPresetByUuid(const QString &uuid)
{
    const auto dbHandle = DatabaseCore::instance().database();
    SqliteDatabase &db = *dbHandle;
    return firstRow(db.query(QStringLiteral("SELECT * FROM pdf_presets WHERE uuid = ? LIMIT 1"), {uuid}));
}

void PdfPresetRepository::upsertPdfPreset(const QString &uuid, const QString &name, const QString &json,
                                          bool setAsDefault)
{
    const auto dbHandle = DatabaseCore::instance().database();
    SqliteDatabase &db = *dbHandle;
    // Clearing the old default and writing the new one belong together: alone,
    // the first step would leave the editor without any default preset.
    db.transaction([&] {
        const qint64 now = Clock::nowMs();
        if (setAsDefault)
            db.execute(QStringLiteral("UPDATE pdf_presets SET is_default = 0, updated_at = ? WHERE is_default = 1"),
                       {now});
        const std::optional<Row> existing = getPdfPresetByUuid(uuid);
        if (!existing) {
            db.insert(QStringLiteral("pdf_presets"), Row{{"uuid", uuid},
                                                         {"name", name},
                                                         {"json", json},
                                                         {"is_default", qint64(setAsDefault ? 1 : 0)},
                                                         {"created_at", now},
                                                         {"updated_at", now}});
            return;
        }
        const qint64 isDefault =
            setAsDefault ? 1 : existing->value(QStringLiteral("is_default")).toLongLong();
        db.update(QStringLiteral("pdf_presets"),
                  Row{{"name", name}, {"json", json}, {"updated_at", now}, {"is_default", isDefault}},
                  QStringLiteral("uuid = ?"), {uuid});
    });
}

bool PdfPresetRepository::deletePdfPreset(const QString &uuid)
{
    const auto dbHandle = DatabaseCore::instance().database();
    SqliteDatabase &db = *dbHandle;
    const std::optional<Row> existing = getPdfPresetByUuid(uuid);
    if (!existing || existing->value(QStringLiteral("is_default")).toLongLong() == 1)
        return false;
    return db.execute(QStringLiteral("DELETE FROM pdf_presets WHERE uuid = ?"), {uuid}) > 0;
}

} // namespace ormelune
