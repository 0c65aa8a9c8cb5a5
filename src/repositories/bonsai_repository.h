#pragma once

#include "models/bonsai.h"
#include "models/bonsai_search_index.h"
#include "models/espece.h"
#include "utils/json_util.h"
#include "utils/path_remap.h"
#include "utils/row.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace ormelune {

class SqliteDatabase;

// Reads and writes the table `bonsai`: the collection's tree lists in their
// three orders and its search, one tree and what it links to, the tree form's
// writes, the per-tree PDF choices, the deletion of a tree's rows with those
// that hang on it, and the cover re-synchronisation. Holds no rows; every
// call asks DatabaseCore for the open database. Database errors reach the
// caller.
class BonsaiRepository
{
public:
    static BonsaiRepository &instance();

    // The orders the collection's tree lists come in.
    enum class ListOrder
    {
        Insertion,
        NameAscending,
        NameDescending,
        AncienneteAscending,
        AncienneteDescending
    };

    // Newest `created_at` first; every list carries the species' type.
    // Given a `limit`, only the first trees of the list are read.
    QList<Bonsai> fetchAllBonsais(int limit = -1);
    // By name under NOCASE (ASCII letters folded only).
    QList<Bonsai> fetchAllBonsaisByName(bool ascending, int limit = -1);
    // By the earliest planned date of the tree's works; trees without works
    // come last in both directions.
    QList<Bonsai> fetchAllBonsaisByAnciennete(bool ascending, int limit = -1);
    // Every tree with the search's keys made, for a screen that searches
    // keystroke after keystroke in the same list (accent-insensitive, in the
    // name, the typed species and the linked species' name: see
    // BonsaiSearchIndex::search). The trees come in `order`, as the list of
    // that order gives them (BonsaiSearchIndex::trees), so that a grid reads
    // its list and its keys at once.
    BonsaiSearchIndex loadSearchIndex(ListOrder order = ListOrder::Insertion);

    std::optional<Bonsai> fetchBonsaiByUuid(const QString &uuid);
    // The names of the listed trees that exist, read a few hundred trees a
    // statement; a row the model cannot read is left out and logged.
    QHash<QString, QString> fetchBonsaiNames(const QStringList &uuids);
    std::optional<Bonsai> fetchBonsaiByPotUuid(const QString &potUuid);
    std::optional<Espece> fetchEspeceLiee(const Bonsai &bonsai);
    bool hasPot(const QString &uuid);
    // True when another tree (any tree when `editedUuid` is none) has a name
    // equal to `name` once both are normalised.
    bool bonsaiNameExists(const QString &name, const std::optional<QString> &editedUuid);
    // The stored PDF choices when they are a JSON object; none otherwise.
    std::optional<Json> getBonsaiPdfSettings(const QString &uuid);

    // Inserts (or replaces whole) the tree, linking the species whose name is
    // exactly the typed one when no species is linked.
    void insertBonsai(const Bonsai &bonsai);
    // Writes every column of the record, NULLs included; `created_at`,
    // `substrat` and `pdf_settings_json` stay. Returns the rows changed.
    int updateBonsai(const Bonsai &bonsai);
    void linkPot(const QString &uuid, const QString &potUuid);
    void unlinkPot(const QString &uuid);
    void linkEspece(const QString &uuid, const QString &especeUuid);
    // Writes the given `bonsai` columns (names checked against the table).
    void updateEspeceLink(const QString &uuid, const Row &columns);
    // Writes the given `bonsai` columns (names checked against the table)
    // and stamps `updated_at`; returns the rows changed.
    int updateBonsaiColumns(const QString &uuid, const Row &columns);
    // Writes the tree's species name (`espece`), as the linked species now names itself.
    void setEspeceName(const QString &uuid, const QString &nom);
    void updateCoverPhoto(const QString &uuid, const std::optional<QString> &path,
                          const std::optional<QString> &photoUuid);
    void saveBonsaiPdfSettings(const QString &uuid, const Json &settings);

    bool bonsaiExists(const QString &uuid);
    // Deletes the tree's own row; returns the rows deleted. What hangs on
    // the tree (links, photos, works, tombstone, reminders, folders) is
    // BonsaiService::deleteBonsai's.
    int deleteBonsaiRow(const QString &uuid);
    // The trees planted in the pot, or of the species, no longer name it.
    void detachPot(const QString &potUuid, qint64 now);
    void detachEspece(const QString &especeUuid, qint64 now);
    // Clears the covers that name the deleted picture, by path and by uuid.
    void clearCoversNaming(const QString &path, const std::optional<QString> &photoUuid, qint64 now);
    // Points every tree's cover at its newest "cover" photo, when it has one.
    void updateCoverPhotoPaths();

    // The rows naming species `from` name `to` (stamped), in the caller's
    // transaction on `db`: species merged into one. Returns the rows changed.
    int repointEspece(SqliteDatabase &db, const QString &from, const QString &to, qint64 now);
    // In the caller's transaction on `db`: `path` becomes the tree's cover,
    // the photo of `photoUuid` (when given) its cover photo, stamped `now`.
    // Returns the rows changed.
    int setCoverPath(SqliteDatabase &db, const QString &uuid, const QString &path, const QString &photoUuid,
                     qint64 now);
    // In the caller's transaction on `db`: the cover paths holding `part`,
    // each rewritten where `remap` says its picture went, keeping the rows'
    // `updated_at`.
    void rewriteCoverPaths(SqliteDatabase &db, const QString &part, const PathRemap &remap);

private:
    BonsaiRepository() = default;
    std::shared_ptr<SqliteDatabase> database();

    // ---------------------------------------------------------------- the tree's substrate text
    // (which text is SubstratService's rule; these only read and write it)
public:
    // The stored `substrat` of each listed tree that exists (NULL as none),
    // read a few hundred trees a statement.
    QHash<QString, std::optional<QString>> fetchSubstratTexts(const QStringList &uuids);
    // Sets the tree's `substrat` (NULL for none) and stamps its `updated_at`.
    void setSubstratText(const QString &uuid, const std::optional<QString> &text);
};

} // namespace ormelune
