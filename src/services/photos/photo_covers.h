#pragma once

#include <QString>
#include <optional>

namespace ormelune {

// Which stored picture a work, a pot or a species shows as its cover. No
// picture file is touched.
namespace PhotoCovers {

// The picture at `path` becomes the cover of the work, or of the pot (whose
// photos are re-typed so that it alone is its "cover"), in one transaction.
void setTravailCover(const QString &travailUuid, const QString &path);
void setPotCover(const QString &potUuid, const QString &path);
// Sets, or with no path clears, the species' main picture and re-types its
// photos accordingly.
void setEspeceCover(const QString &especeUuid, const std::optional<QString> &path);
// Records a tree's or a pot's cover as its page stored it (none clears it).
void storeTreeCover(const QString &bonsaiUuid, const std::optional<QString> &path,
                    const std::optional<QString> &photoUuid);
void storePotCover(const QString &potUuid, const std::optional<QString> &path, const std::optional<QString> &photoUuid);

} // namespace PhotoCovers

} // namespace ormelune
