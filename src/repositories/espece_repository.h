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
// Its writes are in EspeceWrites (repositories/espece_writes.h), which only the core includes.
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
    // The species whose name, normalised, is `nom`'s, in the caller's
    // transaction on `db`.
    std::optional<QString> findByNormalizedName(SqliteDatabase &db, const QString &nom);

private:
    explicit EspeceRepository(DatabaseCore &core) : m_core(core) { }
    std::shared_ptr<SqliteDatabase> database();

    DatabaseCore &m_core;
};

} // namespace ormelune
