/*
 * Decides whether a stored picture may be deleted or rewritten. Deletion first asks the database
 * whether a row still names the file, under any of three spellings, and is then confined to the
 * photos folder. Rewriting skips the database question but requires the same confinement, and
 * throws when the path fails it.
 */
#include "storage/photo_file_guard.h"

#include "platform/sqlite_database.h"
#include "storage/app_file.h"
#include "storage/app_paths.h"
#include "storage/database_core.h"
#include "storage/stored_path_columns.h"
#include "utils/errors.h"
#include "utils/log.h"

#include <QDir>

namespace ormelune {

bool PhotoFileGuard::isReferenced(SqliteDatabase &db, const QString &path)
{
    if (path.isEmpty())
        return false;
    QString other;
    // The same file in its other form. With no cached root a relative path cannot be made
    // absolute, so the path stands in for itself and the query tests one value twice.
    if (AppPaths::isRelative(path))
        other = AppPaths::cachedRoot() ? QDir::cleanPath(AppPaths::toAbsPath(path)) : path;
    else
        other = AppPaths::toRelPath(path);
    // Rows written on another system may spell the same relative path with
    // "\" separators.
    QString rel = AppPaths::isRelative(path) ? path : other;
    // Whichever form came in, the relative one is respelled: "photos/a/1.jpg" becomes
    // "photos\a\1.jpg".
    rel.replace(QLatin1Char('/'), QLatin1Char('\\'));
    // Built once, with one EXISTS per picture column. The numbered parameters let each test reuse
    // the same three bound values.
    static const QString sql = [] {
        QStringList tests;
        for (const StoredPathColumn &pc : StoredPathColumns::pictures())
            tests << QStringLiteral("EXISTS (SELECT 1 FROM %1 WHERE %2 IN (?1, ?2, ?3))").arg(pc.table, pc.column);
        return QStringLiteral("SELECT 1 WHERE ") + tests.join(QStringLiteral(" OR "));
    }();
    // The outer SELECT yields a row only when at least one EXISTS holds, so a valid scalar means
    // that the file is named.
    return db.scalar(sql, {path, other, rel}).isValid();
}

bool PhotoFileGuard::deleteIfUnreferenced(const QString &path)
{
    if (path.isEmpty() || !AppFile::exists(path))
        return false;
    if (isReferenced(*DatabaseCore::instance().database(), path)) {
        LOG_CONSOLE(Info, QStringLiteral("📁 Fichier conservé, encore utilisé ailleurs : ") + path);
        return false;
    }
    // A stored picture path names a file of the photo tree and nothing else,
    // whatever row or archive it came from.
    return AppFile::deleteFileWithin(path, AppPaths::getPhotosDir());
}

QString PhotoFileGuard::writablePath(const QString &path)
{
    const QString abs = AppPaths::toAbsPath(path);
    const QString photos = AppPaths::getPhotosDir();
    if (path.isEmpty() || !AppFile::isInside(abs, photos)) {
        LOG_CONSOLE(Warning, QStringLiteral("🚨 Écriture refusée (fichier hors de %1) : %2").arg(photos, abs));
        throw AppError::forGrower(
            QStringLiteral("Cette photo n’est pas rangée dans le dossier des photos : elle n’est pas modifiée."));
    }
    return abs;
}

} // namespace ormelune
