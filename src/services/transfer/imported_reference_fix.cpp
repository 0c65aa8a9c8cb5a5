#include "services/transfer/imported_reference_fix.h"

#include "platform/clock.h"
#include "platform/sqlite_database.h"
#include "services/transfer/transfer_internal.h"
#include "storage/app_file.h"
#include "storage/app_paths.h"
#include "storage/stored_path_columns.h"
#include "utils/log.h"

using namespace TransferInternal;

namespace {

// The first live row of `table` whose name column, trimmed and lower-cased,
// equals `name` lower-cased, with a non-empty uuid.
QString liveUuidByName(SqliteDatabase &live, const QString &table, const QString &column, const QString &name)
{
    const QString key = name.trimmed().toLower();
    for (const Row &r : live.query(QStringLiteral("SELECT uuid, %1 AS n FROM %2").arg(column, table))) {
        const QString uuid = textOf(r.value(QStringLiteral("uuid")));
        if (!uuid.isEmpty() && nameKey(r.value(QStringLiteral("n"))) == key)
            return uuid;
    }
    return {};
}

} // namespace

namespace ImportedReferenceFix {

void remapStaleReferenceUuids(SqliteDatabase &live, SqliteDatabase &archive)
{
    struct Pass
    {
        const char *ownerTable, *column, *targetTable, *nameColumn, *alsoPhotos, *line;
    };
    // Names compare with the merge's own key (Unicode lower case), so a
    // substrate named Écorce finds écorce as the task types and species do.
    const Pass passes[] = {
        {"travail", "tache_type_uuid", "tache_type", "libelle", "photo", "🔄 tache_type_uuid remappé : %1 → %2 (%3)"},
        {"travaux_substrat", "substrat_uuid", "substrat", "nom", nullptr, "🔄 substrat_uuid remappé : %1 → %2 (%3)"},
        {"bonsai", "espece_uuid", "espece", "nom", "photo", "🔄 espece_uuid remappé : %1 → %2 (%3)"},
    };
    for (const Pass &p : passes) {
        const QString owner = QLatin1String(p.ownerTable), column = QLatin1String(p.column);
        const QString target = QLatin1String(p.targetTable), nameColumn = QLatin1String(p.nameColumn);
        const QList<Row> stale = live.query(
            QStringLiteral("SELECT DISTINCT %2 AS s FROM %1 WHERE %2 IS NOT NULL AND %2 != '' "
                           "AND NOT EXISTS (SELECT 1 FROM %3 WHERE %3.uuid = %1.%2)")
                .arg(owner, column, target));
        for (const Row &r : stale) {
            const QVariant staleUuid = r.value(QStringLiteral("s"));
            const QString name = textOf(archive.scalar(
                QStringLiteral("SELECT %1 FROM %2 WHERE uuid = ? LIMIT 1").arg(nameColumn, target), {staleUuid})).trimmed();
            if (name.isEmpty())
                continue;
            const QString newUuid = liveUuidByName(live, target, nameColumn, name);
            if (newUuid.isEmpty())
                continue;
            const qint64 now = Clock::nowMs();
            live.execute(QStringLiteral("UPDATE %1 SET %2 = ?, updated_at = ? WHERE %2 = ?").arg(owner, column),
                         {newUuid, now, staleUuid});
            if (p.alsoPhotos)
                live.execute(QStringLiteral("UPDATE photo SET %1 = ?, updated_at = ? WHERE %1 = ?").arg(column),
                             {newUuid, now, staleUuid});
            Log::console(QLatin1String(p.line).arg(staleUuid.toString(), newUuid, name));
        }
    }
}

void clearForeignPaths(SqliteDatabase &live, SqliteDatabase &archive)
{
    const QString root = AppPaths::getRoot();
    const auto insideRoot = [&](const QString &table, const QString &value) {
        QString p = value;
        p.replace(QLatin1Char('\\'), QLatin1Char('/'));
        if (p.split(QLatin1Char('/')).contains(QStringLiteral("..")))
            return false;
        // A library file is a bare name inside biblio_documents.
        if (table == QLatin1String("documents"))
            return !p.contains(QLatin1Char('/'));
        return AppPaths::isRelative(value) && AppFile::isInside(AppPaths::toAbsPath(p), root);
    };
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
                if (insideRoot(table, value.toString()))
                    return;
                const int n = live.execute(QStringLiteral("UPDATE %1 SET %2 = ? WHERE uuid = ? AND %2 = ?").arg(table, column),
                                           {pc.notNull ? QVariant(QString()) : QVariant(), r.value(QStringLiteral("uuid")), value});
                if (n > 0)
                    Log::console(QStringLiteral("🚨 Chemin de l'archive hors du dossier de données, effacé (%1.%2) : %3")
                                     .arg(table, column, value.toString()));
            },
            QStringLiteral("uuid, %1 AS p").arg(column), QStringLiteral("%1 IS NOT NULL AND %1 != ''").arg(column));
    }
}

} // namespace ImportedReferenceFix
