/*
 * Keeps one fixed list of path columns and filters it by role, so that callers can walk the
 * collection's files without naming tables themselves.
 */
#include "storage/stored_path_columns.h"

namespace ormelune {

const QList<StoredPathColumn> &StoredPathColumns::all()
{
    using Role = StoredPathColumn::Role;
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const QList<StoredPathColumn> columns{
        {QStringLiteral("photo"), QStringLiteral("path"), Role::OwnerPicture, true},
        {QStringLiteral("bonsai"), QStringLiteral("cover_photo_path"), Role::OwnerPicture, false},
        {QStringLiteral("pot"), QStringLiteral("cover_photo_path"), Role::OwnerPicture, false},
        {QStringLiteral("travail"), QStringLiteral("cover_photo_path"), Role::OwnerPicture, false},
        {QStringLiteral("espece"), QStringLiteral("photo_path"), Role::SpeciesPicture, false},
        {QStringLiteral("espece_document"), QStringLiteral("path"), Role::SpeciesAttachment, true},
        {QStringLiteral("documents"), QStringLiteral("file_path"), Role::LibraryDocument, true},
        {QStringLiteral("documents"), QStringLiteral("thumbnail_path"), Role::LibraryThumbnail, false},
    };
    return columns;
}

QList<StoredPathColumn> StoredPathColumns::withRole(StoredPathColumn::Role role)
{
    QList<StoredPathColumn> found;
    for (const StoredPathColumn &c : all())
        if (c.role == role)
            found.append(c);
    return found;
}

QList<StoredPathColumn> StoredPathColumns::pictures()
{
    // Owner pictures come before species pictures, each in list order; species attachments and
    // library files are left out because they are kept in other folders.
    return withRole(StoredPathColumn::Role::OwnerPicture) + withRole(StoredPathColumn::Role::SpeciesPicture);
}

} // namespace ormelune
