/*
 * Keeps the references and paths brought by an archive usable in the live database, in two
 * independent passes. One works on a single row still in memory: it checks each path column as
 * text, rewrites or empties what it cannot accept, and hands back report lines. The other works in
 * SQL on rows already stored, loading the dropped and kept identifiers into a temporary table and
 * redirecting each listed reference column through it.
 */
#include "services/transfer/imported_reference_fix.h"

#include "platform/sqlite_database.h"
#include "services/transfer/transfer_internal.h"
#include "services/transfer/transfer_messages.h"
#include "storage/app_paths.h"
#include "storage/stored_path_columns.h"
#include "utils/log.h"

namespace ormelune {

using namespace TransferInternal;

namespace ImportedReferenceFix {

void repointDroppedRows(SqliteDatabase &live, const EntityMerge::NameRemap &remap)
{
    struct Reference
    {
        // `target` is the table the reference points to; it must match the key used in `remap`, or
        // the column finds no pairs.
        const char *table, *column, *target;
    };
    static const Reference references[] = {
        {"travail", "tache_type_uuid", "tache_type"},
        {"photo", "tache_type_uuid", "tache_type"},
        {"culture_template_step", "tache_type_uuid", "tache_type"},
        {"travaux_substrat", "substrat_uuid", "substrat"},
        {"bonsai", "espece_uuid", "espece"},
        {"photo", "espece_uuid", "espece"},
        {"espece_document", "espece_uuid", "espece"},
        {"document_topics", "espece_uuid", "espece"},
        {"document_topics", "document_uuid", "documents"},
    };
    bool any = false;
    for (const auto &map : remap)
        any = any || !map.isEmpty();
    // With nothing dropped, no temporary table is created and no row is touched.
    if (!any)
        return;
    // One statement per reference column, whatever the number of rows
    // dropped: the pairs sit in a temporary table of this connection.
    live.execute(QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS import_name_remap "
                                "(target TEXT NOT NULL, dropped TEXT NOT NULL, kept TEXT NOT NULL, "
                                "PRIMARY KEY (target, dropped))"));
    // The table may already exist on this connection if an earlier call threw before the final
    // DROP; pairs left in it would redirect references of this import.
    live.execute(QStringLiteral("DELETE FROM temp.import_name_remap"));
    for (auto it = remap.constBegin(); it != remap.constEnd(); ++it)
        for (auto pair = it->constBegin(); pair != it->constEnd(); ++pair) {
            live.execute(QStringLiteral(
                             "INSERT OR REPLACE INTO temp.import_name_remap (target, dropped, kept) VALUES (?, ?, ?)"),
                         {it.key(), pair.key(), pair.value()});
            LOG_CONSOLE(Info,
                        QStringLiteral("🔄 %1 fusionné par son nom : %2 → %3").arg(it.key(), pair.key(), pair.value()));
        }
    for (const Reference &r : references) {
        const QString table = QLatin1String(r.table), column = QLatin1String(r.column);
        if (!live.columnExists(table, column))
            continue;
        // With the pair (espece, A, B), a photo whose `espece_uuid` is A gets B. The WHERE clause
        // matters: without it, the subquery would find nothing for the other rows and set their
        // reference to NULL. The primary key on target and dropped leaves at most one kept row per
        // lookup.
        const int n = live.execute(
            QStringLiteral(
                "UPDATE %1 SET %2 = (SELECT kept FROM temp.import_name_remap WHERE target = ? AND dropped = %1.%2) "
                "WHERE %2 IN (SELECT dropped FROM temp.import_name_remap WHERE target = ?)")
                .arg(table, column),
            {QLatin1String(r.target), QLatin1String(r.target)});
        if (n > 0)
            LOG_CONSOLE(
                Info,
                QStringLiteral("🔄 %1.%2 : %3 référence(s) reportée(s) sur la ligne gardée").arg(table, column).arg(n));
    }
    live.execute(QStringLiteral("DROP TABLE temp.import_name_remap"));
}

QStringList refusePathsOutsideTheirFolder(const QString &table, const QString &uuid, Row &data)
{
    // Decided on the text alone: a root-relative path of plain pieces,
    // inside the one folder the column names files of.
    const auto allowed = [](const QString &folder, const QString &value) {
        // Backslashes are unified in a copy, so that `photos\..\x` is split and refused like
        // `photos/../x`; the stored value is not changed by this.
        QString p = value;
        p.replace(QLatin1Char('\\'), QLatin1Char('/'));
        const QStringList pieces = p.split(QLatin1Char('/'));
        for (const QString &piece : pieces)
            if (piece.isEmpty() || piece == QLatin1String(".") || piece == QLatin1String(".."))
                return false;
        // Two pieces at least means the folder's own name is refused, while `photos/a.jpg` passes.
        // Empty pieces were refused above, which covers a leading, doubled or trailing slash.
        return AppPaths::isRelative(value) && pieces.size() >= 2 && pieces.first() == folder;
    };
    QStringList refused;
    for (const StoredPathColumn &pc : StoredPathColumns::all()) {
        // A library file keeps its bare name, and thumbnails are drawn here:
        // neither is taken from an archive as a path.
        if (pc.table != table || !pc.broughtByImport() || !data.contains(pc.column))
            continue;
        const QString value = textOf(data.value(pc.column));
        if (value.isEmpty())
            continue;
        const bool attachment = pc.role == StoredPathColumn::Role::SpeciesAttachment;
        const QString folder = attachment ? kEspeceDocs : kPhotos;
        if (allowed(folder, value))
            continue;
        if (!attachment) {
            const std::optional<QString> part = photoTreePart(value);
            // The extracted part goes through the same check again, so a `..` inside it still
            // leads to refusal.
            if (part && allowed(folder, kPhotos + QLatin1Char('/') + *part)) {
                data.insert(pc.column, kPhotos + QLatin1Char('/') + *part);
                continue;
            }
        }
        LOG_CONSOLE(Warning,
                    QStringLiteral("🚨 Chemin de l'archive hors de son dossier, refusé (%1.%2) : %3")
                        .arg(table, pc.column, value));
        refused.append(refusedRowText(
            table, uuid,
            QStringLiteral("chemin « %1 » refusé (hors de %2/)").arg(TransferMessages::shortened(value, 60), folder)));
        // Only the path is emptied, the rest of the row stays; a NOT NULL column gets an empty
        // string because NULL would make the write fail.
        data.insert(pc.column, pc.notNull ? QVariant(QString()) : QVariant());
    }
    return refused;
}

} // namespace ImportedReferenceFix

} // namespace ormelune
