#pragma once

#include <QList>
#include <QString>

namespace ormelune {

// A column that holds the path of a file of the collection.
struct StoredPathColumn
{
    enum class Role
    {
        OwnerPicture,      // a picture in a tree's, pot's or work's folder of photos/ (photos and covers)
        SpeciesPicture,    // a species sheet's picture
        SpeciesAttachment, // a file in espece_documents/
        LibraryDocument,   // a bare file name in biblio_documents/
        LibraryThumbnail,  // a cover drawn here from a library document
    };

    QString table;
    QString column;
    Role role;
    bool notNull; // the schema forbids NULL: a path taken away is left empty

    // Files an archive brings in with its rows (a library's files and the
    // thumbnails drawn here are not).
    bool broughtByImport() const { return role <= Role::SpeciesAttachment; }
};

// The one list of the columns that hold stored paths: whatever reads,
// rewrites or checks them goes through it, so a column added to the schema is
// added here once.
class StoredPathColumns
{
public:
    static const QList<StoredPathColumn> &all();
    static QList<StoredPathColumn> withRole(StoredPathColumn::Role role);
    // The columns that name a file of photos/: the pictures, the covers of
    // trees, pots and works, and the species' pictures.
    static QList<StoredPathColumn> pictures();
};

} // namespace ormelune
