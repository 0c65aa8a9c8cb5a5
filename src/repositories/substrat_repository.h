#pragma once

#include "models/substrat.h"
#include "models/travaux_substrat.h"
#include "utils/row.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace ormelune {

class SqliteDatabase;

// The latest done work of an "auto" task type of a tree, with its mix.
struct LastAutoSubstrat
{
    QDateTime date; // done date, else planned date (local)
    QList<TravauxSubstrat> mix;
};

// What a tree's substrate text is made from (SubstratRepository::fetchSubstratSources).
struct SubstratSources
{
    // Tree → its latest auto mix; a tree without one is absent.
    QHash<QString, LastAutoSubstrat> latest;
    // Tree → the mixes of its "manual" works that have one.
    QHash<QString, QList<QList<TravauxSubstrat>>> manualMixes;
};

// A work whose mix names a substrate, as the deletion warning lists it.
struct SubstratUse
{
    QString bonsaiNom;
    std::optional<qint64> plannedDate; // none when the work holds no date
    QString tacheTypeLibelle;          // empty for a work without a type
    std::optional<qint64> doneDate;    // set for a work done, with the moment it was done
};

// The substrates (table `substrat`) and the lines of the works' substrate
// mixes (table `travaux_substrat`); which text a tree's `substrat` holds is
// SubstratService's. Asks DatabaseCore for the open database on
// every call and caches nothing; database errors reach the caller.
// Its writes are in SubstratWrites (repositories/substrat_writes.h), which only the core includes.
class SubstratRepository
{
public:
    static SubstratRepository &instance();

    // Every substrate, `nom` in byte order.
    QList<Substrat> fetchAllSubstrats();
    // How many substrates there are, without reading them.
    qint64 countSubstrats();
    // True when another substrate has this name, compared trimmed and
    // lower-cased (accents count). The row `excludeUuid` is not compared.
    bool substratNameExists(const QString &name, const std::optional<QString> &excludeUuid = std::nullopt);
    // One entry per mix line naming the substrate, latest planned work first.
    QList<SubstratUse> fetchTravauxLinkedToSubstrat(const QString &substratUuid);

    // The work's mix lines in the order they were written. A line without its
    // own copy of the name or description reads the substrate's present ones.
    QList<TravauxSubstrat> fetchTravauxSubstratsForTravail(const QString &travailUuid);

    // The tree's latest done work of an "auto" task type and its mix; none
    // when there is no such work or when that work has no mix (older works
    // are not searched). The latest is the one with the latest done date
    // (its planned date when it has none); among works done at the same
    // moment, the one entered last (`created_at`, then its row).
    std::optional<LastAutoSubstrat> fetchLastAutoSubstrat(const QString &bonsaiUuid);
    // The same for many trees, read in one statement (and their mixes in
    // another) rather than one query a tree: the trees that have one.
    QHash<QString, LastAutoSubstrat> fetchLastAutoSubstrats(const QStringList &bonsaiUuids);
    // What the trees' substrate texts are made from (SubstratService's
    // rule), read together in a few statements for all of them: each tree's
    // latest auto mix (as fetchLastAutoSubstrats) and the mixes of its
    // "manual" works, done or not.
    SubstratSources fetchSubstratSources(const QStringList &bonsaiUuids);

private:
    SubstratRepository() = default;
};

} // namespace ormelune
