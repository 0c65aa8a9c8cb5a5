// expect: has no member named [^a-zA-Z]*insertPot
// A repository reached through an accessor still has no write to call.
#include "repositories/pot_repository.h"

namespace ormelune {

namespace {

PotRepository &pots()
{
    return PotRepository::instance();
}

} // namespace

void fixtureSavePot(const Pot &pot)
{
    pots().insertPot(pot);
}

} // namespace ormelune
