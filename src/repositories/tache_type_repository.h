#pragma once

#include "models/tache_type.h"

#include <QList>
#include <QString>

namespace ormelune {

// The kinds of care work (table `tache_type`) that every intervention refers
// to. Asks DatabaseCore for the open database on every call and caches
// nothing; database errors reach the caller.
// Its writes are in TacheTypeWrites (repositories/tache_type_writes.h), which only the core includes.
class TacheTypeRepository
{
public:
    static TacheTypeRepository &instance();

    // Every task type, `libelle` in byte order (capitals first).
    QList<TacheType> fetchAllTacheTypes();
    // The label of that task type, "Travail" when no row has the uuid.
    QString getTacheTypeLibelle(const QString &uuid);

private:
    TacheTypeRepository() = default;
};

} // namespace ormelune
