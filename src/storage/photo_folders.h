#pragma once

#include <QString>

// The photos root and the removal of an owner's picture folders. Deleting a
// tree, pot, work or species clears its folders once the rows are gone; the
// repositories do that through here, below the photo service that stores
// pictures.
class PhotoFolders
{
public:
    // The photos root (created when missing). Falls back to
    // Documents/Ormelune/photos when the data root cannot be resolved.
    static QString basePhotoDirectory();
    // A uuid becomes part of a folder name (and the whole name of a species
    // folder): one that could step out of its folder is refused, whatever
    // database or archive it came from.
    static bool isSafeFolderPart(const QString &uuid);

    // Remove every folder of an owner, whatever earlier name it carries:
    // photos/bonsai_<uuid>_*, photos/pot_<uuid>_*, and travail_<uuid>_* at any
    // depth. One failing folder is logged and the others are still tried.
    static void cleanAllForBonsai(const QString &bonsaiUuid);
    static void cleanAllForPot(const QString &potUuid);
    static void cleanAllForTravail(const QString &travailUuid);
    // photos/especes/<uuid> with its files, removed only inside photos/especes/.
    static void cleanAllForEspece(const QString &especeUuid);
};
