// expect: compiles
// The control: a screen reads through a repository's public header and asks
// for a new uuid, which must compile, or the other fixtures prove nothing.
#include "repositories/bonsai_repository.h"
#include "storage/collection_database.h"

namespace ormelune {

bool fixtureTreeExists()
{
    return BonsaiRepository::instance().fetchBonsaiByUuid(CollectionDatabase::newUuid()).has_value();
}

} // namespace ormelune
