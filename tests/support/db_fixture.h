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

// The fixture with a work's picture rows written straight into the table.
struct PhotoRowsFixture : DbFixture
{
    void photo(const QVariant &uuid, const QVariant &path, qint64 createdAt, const QString &travail = "w1")
    {
        db->insert("photo",
                   Row{{"uuid", uuid},
                       {"path", path},
                       {"travail_uuid", travail},
                       {"bonsai_uuid", "t1"},
                       {"type", "travail"},
                       {"created_at", createdAt}});
    }
    qint64 count(const QString &sql) { return db->scalar(sql).toLongLong(); }
};

} // namespace ormelune
