#pragma once

#include "platform/sqlite_database.h"
#include "storage/database_core.h"
#include "support/background_work.h"
#include "support/test_env.h"

#include <memory>

namespace ormelune {

// A fresh data root (TestEnv) with its database created and open; closed
// again, and injected faults cleared, at the end of the test.
struct DbFixture
{
    TestEnv env;
    QString root;
    std::shared_ptr<SqliteDatabase> db;

    explicit DbFixture(const QDateTime &now = QDateTime(QDate(2026, 3, 15), QTime(10, 0)))
        : env(now), root(env.initRoot()), db(DatabaseCore::instance().database())
    {
    }
    ~DbFixture()
    {
        // A read a screen left running on a worker ends before the database closes.
        waitForBackgroundWork();
        SqliteDatabase::clearFaultsForTesting();
        db.reset();
        DatabaseCore::instance().close();
    }
};

} // namespace ormelune
