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
    // Writes the given columns of the pot form (name, shape, size, colour,
    // material, notes) and stamps `updated_at`; returns the rows changed.
    int updatePotColumns(const QString &uuid, const Row &columns);
    void updatePotCoverPhoto(const QString &uuid, const std::optional<QString> &path,
                             const std::optional<QString> &photoUuid);
    // Makes `path` the pot's cover; the pot keeps its former cover uuid
    // when `photoUuid` is empty.
    void setCoverPath(const QString &uuid, const QString &path, const QString &photoUuid, qint64 now);
    // The same in the caller's transaction on `db`; returns the rows changed.
    int setCoverPath(SqliteDatabase &db, const QString &uuid, const QString &path, const QString &photoUuid,
                     qint64 now);
    // In the caller's transaction on `db`: the cover paths holding `part`,
    // each rewritten where `remap` says its picture went, keeping the rows'
    // `updated_at`.
    void rewriteCoverPaths(SqliteDatabase &db, const QString &part, const PathRemap &remap);
    // The cover path the pot's row holds (empty when none); nothing for a
    // pot this installation does not have.
    std::optional<QString> fetchStoredCoverPath(const QString &uuid);
    // Tombstones and deletes the pot's own row (joining an open
    // transaction). The whole deletion is PotService::deletePot.
    void deletePotRow(const QString &uuid);
    // Clears the covers that name the deleted picture, by path and by uuid.
    void clearCoversNaming(const QString &path, const std::optional<QString> &photoUuid, qint64 now);
    void updatePotCoverPhotoPaths();

private:
    PotRepository() = default;
    std::shared_ptr<SqliteDatabase> database();
};

} // namespace ormelune
