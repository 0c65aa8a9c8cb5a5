/*
 * Forwards a pot's uuid to the repository's complete deletion, adding no checks.
 */
#include "services/catalogue/pot_deletion.h"

#include "repositories/pot_repository.h"

namespace ormelune {

void PotDeletion::deletePot(const QString &uuid)
{
    PotRepository::instance().deletePotCompletely(uuid);
}

} // namespace ormelune
