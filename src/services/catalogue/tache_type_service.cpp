/*
 * Saves and deletes task types, passing the actual writes to the repository layer. A save checks
 * the trimmed label before any write, so a refused form leaves the table as it was. A deletion
 * touches works, photos and the type itself, and therefore runs as one transaction.
 */
#include "services/catalogue/tache_type_service.h"

#include "platform/sqlite_database.h"
#include "repositories/photo_repository.h"
#include "repositories/photo_writes.h"
#include "repositories/tache_type_repository.h"
#include "repositories/tache_type_writes.h"
#include "repositories/travail_repository.h"
#include "repositories/travail_writes.h"
#include "storage/database_core.h"
#include "storage/text_bounds.h"
#include "utils/errors.h"

#include <QUuid>

namespace ormelune {

void TacheTypeService::saveForm(const TacheTypeFormSave &form)
{
    const QString libelle = form.libelle.trimmed();
    if (libelle.isEmpty())
        throw AppError::forGrower(QStringLiteral("Le type de travail n’a pas de nom."));
    auto &types = TacheTypeRepository::instance();
    // An edit passes the label already stored along with the new one, so a label longer than its
    // bound can stay while it is unchanged; a new type has none to compare.
    TextBounds::require(QStringLiteral("Nom du type"), QStringLiteral("tache_type"), QStringLiteral("libelle"), libelle,
                        form.uuid ? std::optional<QString>(types.getTacheTypeLibelle(*form.uuid)) : std::nullopt);
    const TacheType type(libelle,
                         {.uuid = form.uuid ? *form.uuid : QUuid::createUuid().toString(QUuid::WithoutBraces),
                          .couleur = form.couleur,
                          .categorie = form.categorie,
                          .substratMode = form.substratMode});
    // The form's uuid decides between update and insert; without one, the type carries the uuid
    // generated just above.
    if (form.uuid)
        TacheTypeWrites::updateTacheType(type);
    else
        TacheTypeWrites::insertTacheType(type);
}

int TacheTypeService::deleteTacheType(const QString &uuid)
{
    // Half of this (references cleared but the row kept, or a tombstone for
    // a row that still exists) would send a wrong deletion to other
    // installations.
    return DatabaseCore::instance().database()->transaction([&] {
        TravailWrites::clearTacheType(uuid);
        PhotoWrites::clearTacheType(uuid);
        // Only this count leaves the transaction; the works and photos cleared before it are not
        // included.
        return TacheTypeWrites::deleteTacheType(uuid);
    });
}

} // namespace ormelune
