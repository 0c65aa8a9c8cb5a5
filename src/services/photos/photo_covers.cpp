#include "services/photos/photo_covers.h"

#include "repositories/bonsai_repository.h"
#include "repositories/espece_repository.h"
#include "repositories/photo_repository.h"
#include "repositories/pot_repository.h"

namespace ormelune {

void PhotoCovers::setTravailCover(const QString &travailUuid, const QString &path)
{
    PhotoRepository::instance().setTravailCoverPhoto(travailUuid, path);
}

void PhotoCovers::setPotCover(const QString &potUuid, const QString &path)
{
    PhotoRepository::instance().setPotCoverPhoto(potUuid, path);
}

void PhotoCovers::setEspeceCover(const QString &especeUuid, const std::optional<QString> &path)
{
    EspeceRepository::instance().updateEspeceCoverPhoto(especeUuid, path);
}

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
