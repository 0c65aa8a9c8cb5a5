#include "services/transfer/imported_reference_fix.h"

#include "platform/sqlite_database.h"
#include "services/transfer/transfer_internal.h"
#include "services/transfer/transfer_messages.h"
#include "storage/app_paths.h"
#include "storage/stored_path_columns.h"
#include "utils/log.h"

namespace ormelune {

using namespace TransferInternal;

namespace {

// SQL that holds for the paths `allowed` surely takes (plain pieces in the
// column's folder): only the others are read back, a large archive's
// pictures are not.
QString surelyAllowedSql(const QString &table, const QString &column)
{
    if (table == QLatin1String("documents"))
        return QStringLiteral("typeof(%1) = 'text' AND instr(%1, '/') = 0 AND instr(%1, '\\') = 0 "
                              "AND %1 NOT IN ('.', '..')")
            .arg(column);
    const QString head =
        table == QLatin1String("espece_document") ? QStringLiteral("espece_documents/") : QStringLiteral("photos/");
    return QStringLiteral("typeof(%1) = 'text' AND substr(%1, 1, %2) = '%3' AND length(%1) > %2 "
                          "AND instr(%1, '\\') = 0 AND instr(%1, '//') = 0 AND instr(%1, '/./') = 0 "
                          "AND instr(%1, '/../') = 0 AND substr(%1, -1) != '/' AND substr(%1, -2) != '/.' "
                          "AND substr(%1, -3) != '/..'")
        .arg(column)
        .arg(head.size())
        .arg(head);
}

} // namespace

namespace ImportedReferenceFix {

void repointDroppedRows(SqliteDatabase &live, const EntityMerge::NameRemap &remap)
{
    struct Reference
    {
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
    if (!any)
        return;
    // One statement per reference column, whatever the number of rows
    // dropped: the pairs sit in a temporary table of this connection.
    live.execute(QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS import_name_remap "
                                "(target TEXT NOT NULL, dropped TEXT NOT NULL, kept TEXT NOT NULL, "
                                "PRIMARY KEY (target, dropped))"));
    live.execute(QStringLiteral("DELETE FROM temp.import_name_remap"));
    for (auto it = remap.constBegin(); it != remap.constEnd(); ++it)
        for (auto pair = it->constBegin(); pair != it->constEnd(); ++pair) {
            live.execute(QStringLiteral(
                             "INSERT OR REPLACE INTO temp.import_name_remap (target, dropped, kept) VALUES (?, ?, ?)"),
                         {it.key(), pair.key(), pair.value()});
            Log::console(QStringLiteral("🔄 %1 fusionné par son nom : %2 → %3").arg(it.key(), pair.key(), pair.value()));
        }
    for (const Reference &r : references) {
        const QString table = QLatin1String(r.table), column = QLatin1String(r.column);
        if (!live.columnExists(table, column))
            continue;
        const int n = live.execute(
            QStringLiteral(
                "UPDATE %1 SET %2 = (SELECT kept FROM temp.import_name_remap WHERE target = ? AND dropped = %1.%2) "
                "WHERE %2 IN (SELECT dropped FROM temp.import_name_remap WHERE target = ?)")
                .arg(table, column),
            {QLatin1String(r.target), QLatin1String(r.target)});
        if (n > 0)
            Log::console(
                QStringLiteral("🔄 %1.%2 : %3 référence(s) reportée(s) sur la ligne gardée").arg(table, column).arg(n));
    }
    live.execute(QStringLiteral("DROP TABLE temp.import_name_remap"));
}

QStringList clearForeignPaths(SqliteDatabase &live, SqliteDatabase &archive)
{
    // Decided on the text alone: a root-relative path of plain pieces,
    // inside the one folder the column names files of.
    const auto folderOf = [](const QString &table) {
        return table == QLatin1String("espece_document") ? QStringLiteral("espece_documents")
                                                         : QStringLiteral("photos");
    };
    const auto allowed = [&](const QString &table, const QString &value) {
        QString p = value;
        p.replace(QLatin1Char('\\'), QLatin1Char('/'));
        const QStringList pieces = p.split(QLatin1Char('/'));
        for (const QString &piece : pieces)
            if (piece.isEmpty() || piece == QLatin1String(".") || piece == QLatin1String(".."))
                return false;
        // A library file is a bare name inside biblio_documents.
        if (table == QLatin1String("documents"))
            return pieces.size() == 1;
        return AppPaths::isRelative(value) && pieces.size() >= 2 && pieces.first() == folderOf(table);
    };
    QStringList refused;
    for (const StoredPathColumn &pc : StoredPathColumns::all()) {
        // Thumbnails are drawn here, never taken from an archive.
        if (pc.role == StoredPathColumn::Role::LibraryThumbnail)
            continue;
        const QString &table = pc.table, &column = pc.column;
        if (!archive.columnExists(table, column) || !live.columnExists(table, column))
            continue;
        // A page at a time: the photo table of a large archive does not
        // sit in memory whole.
        TransferInternal::forEachArchiveRow(
            archive, table,
            [&](const Row &r) {
                const QVariant value = r.value(QStringLiteral("p"));
                if (allowed(table, value.toString()))
                    return;
                const int n = live.execute(
                    QStringLiteral("UPDATE %1 SET %2 = ? WHERE uuid = ? AND %2 = ?").arg(table, column),
                    {pc.notNull ? QVariant(QString()) : QVariant(), r.value(QStringLiteral("uuid")), value});
                if (n > 0) {
                    Log::console(QStringLiteral("🚨 Chemin de l'archive hors de son dossier, effacé (%1.%2) : %3")
                                     .arg(table, column, value.toString()));
                    refused.append(refusedRowText(table, textOf(r.value(QStringLiteral("uuid"))),
                                                  QStringLiteral("chemin « %1 » refusé (%2)")
                                                      .arg(TransferMessages::shortened(value.toString(), 60),
                                                           table == QLatin1String("documents")
                                                               ? QStringLiteral("un nom de fichier seul est attendu")
                                                               : QStringLiteral("hors de %1/").arg(folderOf(table)))));
                }
            },
            QStringLiteral("uuid, %1 AS p").arg(column),
            QStringLiteral("%1 IS NOT NULL AND %1 != '' AND NOT (%2)").arg(column, surelyAllowedSql(table, column)));
    }
    return refused;
}

} // namespace ImportedReferenceFix

} // namespace ormelune
