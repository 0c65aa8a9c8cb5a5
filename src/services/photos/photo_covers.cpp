#include "services/photos/photo_covers.h"

#include "repositories/bonsai_repository.h"
#include "repositories/pot_repository.h"

namespace ormelune {

void PhotoCovers::storeTreeCover(const QString &bonsaiUuid, const std::optional<QString> &path,
                                 const std::optional<QString> &photoUuid)
{
    BonsaiRepository::instance().updateCoverPhoto(bonsaiUuid, path, photoUuid);
}

void PhotoCovers::storePotCover(const QString &potUuid, const std::optional<QString> &path,
                                const std::optional<QString> &photoUuid)
{
    PotRepository::instance().updatePotCoverPhoto(potUuid, path, photoUuid);
}

} // namespace ormelune
