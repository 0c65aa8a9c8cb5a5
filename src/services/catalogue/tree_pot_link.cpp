/*
 * Forwards a tree's pot changes to BonsaiRepository, so the tree's page and a repotting share one
 * entry point.
 */
#include "services/catalogue/tree_pot_link.h"

#include "repositories/bonsai_repository.h"

namespace ormelune {

void TreePotLink::link(const QString &bonsaiUuid, const QString &potUuid)
{
    BonsaiRepository::instance().linkPot(bonsaiUuid, potUuid);
}

void TreePotLink::unlink(const QString &bonsaiUuid)
{
    BonsaiRepository::instance().unlinkPot(bonsaiUuid);
}

} // namespace ormelune
