#pragma once

#include <QString>

// The photo tree of the data root: per-owner folders under photos/.
// Every folder removed here is resolved inside photos/ and removed through
// AppFile's confined helpers; anything that resolves elsewhere is refused.
class PhotoService
{
public:
    // The photos root (created when missing). Falls back to
    // Documents/Ormelune/photos when the data root cannot be resolved.
    static QString basePhotoDirectory();

    // Remove every folder of an owner, whatever earlier name it carries:
    // photos/bonsai_<uuid>_*, photos/pot_<uuid>_*, and travail_<uuid>_* at any
    // depth. One failing folder is logged and the others are still tried.
    static void cleanAllForBonsai(const QString &bonsaiUuid);
    static void cleanAllForPot(const QString &potUuid);
    static void cleanAllForTravail(const QString &travailUuid);
};
