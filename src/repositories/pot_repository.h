#pragma once

#include "models/pot.h"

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

    // Plain insert: a uuid already taken fails.
    void insertPot(const Pot &pot);
    // Every column, NULLs included, except a missing `created_at`.
    int updatePot(const Pot &pot);
    void updatePotCoverPhoto(const QString &uuid, const std::optional<QString> &path,
                             const std::optional<QString> &photoUuid);
    // In one transaction: tombstone, the pot's photo rows, the trees' links,
    // the pot; then its photo folders, then the files its rows and cover
    // named elsewhere under photos/ (a file still named by another row or
    // cover stays; anything outside photos/ is refused). An unknown uuid gets
    // no tombstone and deletes no row, but its leftover folders still go.
    void deletePotCompletely(const QString &uuid);
    void updatePotCoverPhotoPaths();

private:
    PotRepository() = default;
    std::shared_ptr<SqliteDatabase> database();
};

} // namespace ormelune
