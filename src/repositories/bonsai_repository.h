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
// Its writes are in BonsaiWrites (repositories/bonsai_writes.h), which only the core includes.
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

    bool bonsaiExists(const QString &uuid);

private:
    BonsaiRepository() = default;
    std::shared_ptr<SqliteDatabase> database();

    // ---------------------------------------------------------------- the tree's substrate text
    // (which text is SubstratService's rule; these only read and write it)
public:
    // The stored `substrat` of each listed tree that exists (NULL as none),
    // read a few hundred trees a statement.
    QHash<QString, std::optional<QString>> fetchSubstratTexts(const QStringList &uuids);
};

} // namespace ormelune
