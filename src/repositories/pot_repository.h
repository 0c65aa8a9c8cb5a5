#pragma once

#include "models/pot.h"
#include "utils/path_remap.h"

#include <QList>
#include <QString>
#include <memory>
#include <optional>

namespace ormelune {

class SqliteDatabase;

// Reads and writes the table `pot`: the pot grid and its search, one pot and
// its cover, the pot form's writes, the pots still free for a tree, the
// deletion of a pot, and the cover re-synchronisation. Holds no rows;
// database errors reach the caller.
// Its writes are in PotWrites (repositories/pot_writes.h), which only the core includes.
class PotRepository
{
public:
    static PotRepository &instance();

    // By name under NOCASE, ascending.
    QList<Pot> fetchAllPots();
    // Accent-insensitive search in name, shape, size, colour, material and
    // notes, in name order; a blank text lists every pot.
    QList<Pot> searchPots(const QString &query);
    // The pot; a missing cover path is completed (in the record only) from
    // one of its "cover" photos.
    std::optional<Pot> fetchPotByUuid(const QString &uuid);
    // The path to show as the pot's cover: its newest "cover"/"pot_cover"
    // photo, else its newest photo; none without photos.
    std::optional<QString> fetchCoverPhotoPath(const QString &potUuid);
    // Pots no other tree uses (the given tree's own pot included); an empty
    // uuid stands for a tree not saved yet.
    QList<Pot> fetchAvailablePotsForBonsai(const QString &bonsaiUuid);
    bool potNameExists(const QString &name, const std::optional<QString> &editedUuid);

    // The cover path the pot's row holds (empty when none); nothing for a
    // pot this installation does not have.
    std::optional<QString> fetchStoredCoverPath(const QString &uuid);

private:
    PotRepository() = default;
    std::shared_ptr<SqliteDatabase> database();
};

} // namespace ormelune
