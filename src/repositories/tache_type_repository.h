#pragma once

#include "models/tache_type.h"

#include <QList>
#include <QString>

namespace ormelune {

// The kinds of care work (table `tache_type`) that every intervention refers
// to. Asks DatabaseCore for the open database on every call and caches
// nothing; database errors reach the caller.
class TacheTypeRepository
{
public:
    static TacheTypeRepository &instance();

    // Every task type, `libelle` in byte order (capitals first).
    QList<TacheType> fetchAllTacheTypes();
    // The label of that task type, "Travail" when no row has the uuid.
    QString getTacheTypeLibelle(const QString &uuid);
    // Plain insert stamped with `updated_at`; an existing uuid fails.
    void insertTacheType(const TacheType &tacheType);
    // Writes the record's values; `substrat_mode` always follows the record
    // (NULL when it has none), a missing slug keeps the stored one. Returns
    // the number of rows changed.
    int updateTacheType(const TacheType &tacheType);
    // Tombstone and row, in one transaction (joining an open one). The
    // works and photos of the type are TacheTypeService's to detach first.
    // Returns the number of `tache_type` rows deleted.
    int deleteTacheType(const QString &uuid);

private:
    TacheTypeRepository() = default;
};

} // namespace ormelune
