#pragma once

#include "models/bonsai.h"
#include "models/espece.h"
#include "utils/row.h"

#include <QList>
#include <QString>
#include <memory>
#include <optional>

namespace ormelune {

class DatabaseCore;
class SqliteDatabase;

// The species sheets (table `espece`): lists, creation by normalised name,
// edits, cover, deletion with everything that refers to a species, and the
// cover re-synchronisation after an import or a move of the data root.
class EspeceRepository
{
public:
    static EspeceRepository &instance();

    // Ordered by `nom` in code-unit order (case and accents count).
    QList<Espece> fetchAllEspeces();
    // How many species there are, without reading their sheets.
    qint64 countEspeces();
    std::optional<Espece> fetchEspeceByUuid(const QString &uuid);
    // Species linked by at least one tree, ordered by `nom` ignoring ASCII case.
    QList<Espece> fetchEspecesUsedByBonsais();
    QList<Bonsai> fetchBonsaisForEspece(const Espece &espece);
    qint64 countBonsaisForEspece(const Espece &espece);

    // Inserts unless a species of the same normalised name exists; returns
    // the uuid of the new or existing species, or "" for a blank name.
    QString insertEspece(const Espece &espece);
    QString insertEspeceIfMissing(const QString &nom, const std::optional<QString> &description = std::nullopt,
                                  const std::optional<QString> &type = std::nullopt);
    // Writes the record's non-NULL fields; never clears a column. Returns the
    // number of rows changed.
    int updateEspece(const Espece &espece);
    // Writes the sheet's `type`, `description` and `data_json` as the record
    // holds them, an absent value clearing its column. Returns the number of
    // rows changed.
    int updateEspeceSheet(const Espece &espece);
    // Sets (or, with no path, clears) the species' cover path and uuid. The
    // photos' types follow in EspeceService::updateEspeceCoverPhoto.
    void setCoverPhoto(const QString &especeUuid, const std::optional<QString> &path, const QVariant &photoUuid,
                       qint64 now);
    // Tombstones and deletes the species' own row (joining an open
    // transaction); no file is touched. Returns the number of `espece` rows
    // deleted. The whole deletion is EspeceService::deleteEspece.
    int deleteEspeceRow(const QString &uuid);
    // Clears the covers that name the deleted picture, by path and by uuid.
    void clearCoversNaming(const QString &path, const std::optional<QString> &photoUuid, qint64 now);
    // Refills every species' cover from its photos.
    void updateEspeceCoverPhotoPaths();

    // The writes of a species pack, in the caller's transaction on `db`.
    // A pack's species as a new row, unless its uuid is taken: whether it
    // was inserted.
    bool insertPackEspece(SqliteDatabase &db, const Row &row);
    // The pack's columns onto the species `uuid` (its uuid among them when
    // a local species takes the pack's). Returns the rows changed.
    int updatePackColumns(SqliteDatabase &db, const QString &uuid, const Row &values);
    // Row and tombstone of a species merged into another.
    void deleteAbsorbedEspece(SqliteDatabase &db, const QString &uuid);

private:
    explicit EspeceRepository(DatabaseCore &core) : m_core(core) { }
    std::shared_ptr<SqliteDatabase> database();
    std::optional<QString> findByNormalizedName(SqliteDatabase &db, const QString &nom);

    DatabaseCore &m_core;
};

} // namespace ormelune
