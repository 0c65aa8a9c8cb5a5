// expect: Transaction[^a-zA-Z]* (was not declared|does not name a type)
// Everything a screen may include, and still no transaction to open.
#include "services/catalogue/bonsai_service.h"
#include "storage/collection_database.h"

namespace ormelune {

void fixtureOpen()
{
    Transaction tx;
}

} // namespace ormelune
