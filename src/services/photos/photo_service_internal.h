#pragma once

// Helpers shared by the pieces of the photo service (storing, renames,
// re-alignment after an import). Not for use outside src/services/photos/.

#include "utils/row.h"

#include <QString>
#include <QStringList>

namespace ormelune {

class FolderMoves;
class SqliteDatabase;

namespace PhotoServiceInternal {

// The four faces of a tree, as photo types.
inline const QStringList kFaces = {QStringLiteral("nebari"), QStringLiteral("arriere"), QStringLiteral("gauche"),
                                   QStringLiteral("droite")};

QString join(const QString &a, const QString &b);
// A folder that is no symbolic link.
bool isRealDir(const QString &path);
// Something stands at `path`, be it a dangling link.
bool taken(const QString &path);
// `uuid` when it can be part of a folder name; AppError for the grower otherwise.
QString checkedFolderPart(const QString &uuid);
// Creates `path` with its parents; throws FileWriteError saying why the disk refused.
void makeFolder(const QString &path);

inline QString textOf(const Row &row, const char *column)
{
    return row.value(QLatin1String(column)).toString();
}

// Rewrites, in one transaction, the stored paths of the pictures that moved
// from photos/<oldName>/ to photos/<newName>/: the photo rows, the owner's
// cover and, for a tree, its works' covers. `kind` is "bonsai" or "pot".
void updatePathsInDb(SqliteDatabase &db, const QString &kind, const QString &ownerUuid, const QString &oldName,
                     const QString &newName, const FolderMoves &moves);

// Through the hooks of PhotoService: the image cache's eviction and the
// fixed pauses (which tests replace).
void clearImageCache(const QString &absPath);
void pauseIfAsked(int ms);

} // namespace PhotoServiceInternal

} // namespace ormelune
