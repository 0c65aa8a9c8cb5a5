// expect: platform/sqlite_database\.h: No such file
// SqliteDatabase and its Transaction guard.
#include "platform/sqlite_database.h"

namespace ormelune {

void fixtureWrite(SqliteDatabase &db)
{
    Transaction tx(db);
    db.execute(QStringLiteral("DELETE FROM bonsai"));
    tx.commit();
}

} // namespace ormelune
