#pragma once

#include <QString>
#include <optional>

namespace ormelune {

// The cover a tree's or a pot's page stores for it. No picture file is
// touched; the covers that re-type photos are PhotoRecordService's and
// EspeceService's.
namespace PhotoCovers {

// Records a tree's or a pot's cover as its page stored it (none clears it).
void storeTreeCover(const QString &bonsaiUuid, const std::optional<QString> &path,
                    const std::optional<QString> &photoUuid);
void storePotCover(const QString &potUuid, const std::optional<QString> &path, const std::optional<QString> &photoUuid);

} // namespace PhotoCovers

} // namespace ormelune
