#pragma once

#include "models/photo_model.h"
#include "models/pot.h"

#include <QList>
#include <QString>
#include <optional>

namespace ormelune {

// The covers of works and pots chosen among their pictures, and the one a
// pot's page finds for it when its row records none. No picture file is
// touched; a new picture made a cover is PotService's and BonsaiService's,
// a species' cover EspeceService's.
namespace PhotoCovers {

// Makes the picture at `path` the cover of a work or a pot, in one
// transaction. The owner keeps its former cover uuid when no row records
// that path. A pot's former "cover" photos become plain "pot" photos and
// the chosen one, when recorded, becomes its "cover".
void setTravailCover(const QString &travailUuid, const QString &path);
void setPotCover(const QString &potUuid, const QString &path);

struct PotCover
{
    QString path;                     // the picture shown as the cover; empty for none
    std::optional<QString> photoUuid; // set when the cover was found and stored just now
};

// The pot's cover: the one its row records, else its newest "cover"
// picture, else its newest picture (`photos` newest first). One found that
// way is stored as the pot's cover, with the uuid of the pot's row for it;
// a failure to store it is logged and the picture is still shown. Stored
// paths are compared as stored, so reading a pot never rewrites a path it
// can read. `stored` none (the pot is gone) stores nothing.
PotCover settlePotCover(const std::optional<Pot> &stored, const QList<PhotoModel> &photos);

} // namespace PhotoCovers

} // namespace ormelune
