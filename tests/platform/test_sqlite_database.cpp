/*
 * Runs SqliteDatabase and its Transaction guard against real SQLite files and checks both the
 * values returned and the state in which the connection is left. The Qt test runner calls the
 * private slots one after another, and a function ending in _data supplies the rows its namesake
 * fetches, one run per row. Each slot opens its own database, so no table or row passes from one
 * test to the next. The threaded tests share a single connection between threads and fix the order
 * of events with semaphores and the count of waiting statements. Injected faults and the foreign
 * wait are static settings outside any one connection, which is why they are reset after each run.
 */
#include "platform/sqlite_database.h"
#include "support/test_env.h"

#include <QDir>
#include <QFileInfo>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QtTest>
#include <sqlite3.h>
#include <thread>
#include <vector>

namespace ormelune {

class TestSqliteDatabase : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Grows for the life of the test object and is never reset, so a slot run once per data row
    // gets a new file each time: t1.db, then t2.db and so on.
    int m_count = 0;

    QString newPath() { return m_dir.path() + QStringLiteral("/t%1.db").arg(++m_count); }

private Q_SLOTS:
    // QtTest calls this after each test function and each data row, even when a check failed, so
    // an armed fault or a zero wait cannot leak into the next run.
    void cleanup()
    {
        SqliteDatabase::clearFaultsForTesting();
        SqliteDatabase::setForeignWaitForTesting(-1);
    }

    // A long job holds a transaction on a worker while the interface keeps
    // the same connection: what the interface writes meanwhile is refused
    // or waits for the job's end, and never goes down with its rollback.
    void anotherThreadsTransactionIsNeverJoined()
    {
        SqliteDatabase db(newPath());
        db.execute("CREATE TABLE t (a INTEGER)");
        // Both start at zero: begun tells this thread that the job's insert is inside its
        // transaction, and finish keeps that transaction open until the checks below have run.
        QSemaphore begun, finish;
        std::thread job([&] {
            Transaction tx(db);
            db.insert("t", Row{{"a", 1}});
            begun.release();
            finish.acquire();
            // Left without commit: rolled back.
        });
        std::thread edit;
        // Needed because a failed check returns from the slot at once, and destroying a
        // std::thread that is still joinable ends the process. Being declared after both threads,
        // the guard runs before their destructors. finish is released first, otherwise the job
        // would stay blocked in acquire() and the join would never return.
        const auto joinAll = qScopeGuard([&] {
            finish.release();
            if (job.joinable())
                job.join();
            if (edit.joinable())
                edit.join();
        });
        begun.acquire();

        // With no wait allowed, the refusals below come at once, while the job is sure to be
        // holding its transaction.
        SqliteDatabase::setForeignWaitForTesting(0);
        QVERIFY(!db.inTransaction()); // the job's, not ours
        try {
            db.insert("t", Row{{"a", 2}});
            QFAIL("a statement joined the job's transaction");
        } catch (const DatabaseError &e) {
            QCOMPARE(e.primaryCode(), SQLITE_BUSY);
            QVERIFY2(e.message().startsWith(QStringLiteral("❌ La collection est occupée")), qPrintable(e.message()));
        }
        // transaction() joins one that is already open on the connection, so this checks that a
        // transaction opened by another thread does not count as the outer one.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, db.transaction([&] { db.insert("t", Row{{"a", 3}}); }));

        // With time to wait, another thread's own transaction starts once the
        // job's has ended, and stays.
        SqliteDatabase::setForeignWaitForTesting(-1);
        edit = std::thread([&] { db.transaction([&] { db.insert("t", Row{{"a", 4}}); }); });
        // The job may only be let go once the edit is really blocked on the connection. Without
        // this step the edit could start after the job's end, and the test would prove nothing
        // about waiting.
        QTRY_COMPARE(db.waitingStatements(), 1);
        finish.release();
        job.join();
        edit.join();
        // Of the four values tried only 4 may remain: 1 was rolled back with the job, and 2 and 3
        // were refused.
        QCOMPARE(db.query("SELECT a FROM t").size(), 1);
        QCOMPARE(db.scalar("SELECT a FROM t").toLongLong(), qint64(4));
        QVERIFY(!db.inTransaction());
        db.insert("t", Row{{"a", 5}}); // the connection is free again
        QCOMPARE(db.scalar("SELECT COUNT(*) FROM t").toLongLong(), qint64(2));
    }

    // Threads inserting at once on the one connection: each insert answers
    // the rowid of its own row, never the one another thread wrote just after.
    void concurrentInsertsGetTheirOwnRowid()
    {
        SqliteDatabase db(newPath());
        // Many small writes: nothing to keep on the disk here.
        db.query("PRAGMA journal_mode = MEMORY");
        db.execute("PRAGMA synchronous = OFF");
        db.execute("CREATE TABLE t (id INTEGER PRIMARY KEY, who INTEGER, n INTEGER)");
        constexpr int kThreads = 4;
        constexpr int kInserts = 2000;
        // The workers add to this from several threads, hence the atomic; it is compared on the
        // main thread once all are joined. A QCOMPARE inside a worker would only return from its
        // lambda, not from the test.
        std::atomic_int wrong{0};
        std::vector<std::thread> threads;
        // Holds each worker until all of them exist, so that their inserts overlap instead of
        // running one thread after the other.
        QSemaphore start;
        for (int who = 0; who < kThreads; ++who) {
            // who is copied because the loop goes on changing it. The rest is captured by
            // reference and outlives the joins at the end.
            threads.emplace_back([&, who] {
                start.acquire();
                QList<std::pair<qint64, int>> mine;
                for (int n = 0; n < kInserts; ++n)
                    mine.append({db.insert("t", Row{{"who", who}, {"n", n}}), n});
                // Looked up after this thread's inserts, by the ids it was given. An id belonging
                // to another thread's row would lead to a different who, and an id mixed up within
                // the thread to a different n.
                for (const auto &[id, n] : mine) {
                    const QList<Row> rows = db.query("SELECT who, n FROM t WHERE id = ?", {id});
                    if (rows.size() != 1 || rows.first()["who"].toInt() != who || rows.first()["n"].toInt() != n)
                        ++wrong;
                }
            });
        }
        start.release(kThreads);
        for (std::thread &t : threads)
            t.join();
        QCOMPARE(db.scalar("SELECT COUNT(*) FROM t").toLongLong(), qint64(kThreads * kInserts));
        QCOMPARE(wrong.load(), 0);
    }

    // Closing while another thread's statement is under way waits for it:
    // when close() returns, no statement runs any more and the file is let go.
    void closeWaitsForTheStatementUnderWay()
    {
        const QString path = newPath();
        SqliteDatabase db(path);
        db.execute("CREATE TABLE t (a INTEGER)");
        for (int i = 0; i < 3; ++i)
            db.insert("t", Row{{"a", i}});
        QSemaphore inside;
        std::atomic_bool slowRowRead{false};
        std::atomic_bool closeReturned{false};
        std::thread reader([&] {
            // The callback runs while the statement is still open. Spinning in the row that holds
            // 0 keeps the statement under way for as long as the test needs.
            db.forEachRow("SELECT a FROM t", {}, [&](const StatementRow &row) {
                if (row.integer(0) == 0) {
                    inside.release();
                    // The row is read only once close() waits for it, or
                    // once close() has returned without waiting.
                    while (db.waitingStatements() == 0 && !closeReturned)
                        QThread::yieldCurrentThread();
                    slowRowRead = true;
                }
            });
        });
        inside.acquire();
        // Called while the reader is inside its callback. The waiting close() shows up in
        // waitingStatements(), and that is what lets the reader go on to set slowRowRead.
        db.close();
        // Must be sampled before closeReturned is set. Had close() returned without waiting, the
        // reader would still be spinning and this would be false; setting closeReturned afterwards
        // then frees it, so the join cannot hang in that case either.
        const bool readAtClose = slowRowRead;
        closeReturned = true;
        reader.join();
        QVERIFY(readAtClose);
        QVERIFY(!db.isOpen());
        // Nothing keeps the file open: no descriptor of this process names it.
        const QString canonical = QFileInfo(path).canonicalFilePath();
        // Linux shows each open descriptor as a link to its resolved path, which is why the
        // canonical form of the path is compared. Where this folder does not exist the list is
        // empty and the loop checks nothing.
        for (const QFileInfo &fd : QDir("/proc/self/fd").entryInfoList(QDir::Files | QDir::System))
            QVERIFY2(fd.symLinkTarget() != canonical, qPrintable(fd.filePath()));
        QVERIFY_THROWS_EXCEPTION(DatabaseError, db.query("SELECT a FROM t"));
    }

    void opensInMissingFolderWithAwkwardName()
    {
        // Two folder levels are missing, and the name holds an apostrophe, an accent, double
        // quotes and spaces. Opening has to create the folders and use the path unaltered, which
        // the isFile() check below confirms.
        const QString path = m_dir.path() + QStringLiteral("/dossier l'été \"x\"/sous dossier/base.db");
        SqliteDatabase db(path);
        QVERIFY(db.isOpen());
        db.execute("CREATE TABLE t (a TEXT)");
        QVERIFY(QFileInfo(path).isFile());
        db.close();
        QVERIFY(!db.isOpen());
        QVERIFY_THROWS_EXCEPTION(DatabaseError, db.query("SELECT 1"));
    }

    void storageClassesKeptApartInColumnOrder()
    {
        SqliteDatabase db(newPath());
        // Columns declared without a type do not convert what is stored, so each value keeps the
        // storage class it was bound with. The names are out of alphabetical order so that a row
        // sorted by key would be noticed.
        db.execute("CREATE TABLE t (z, a, m, b, n, e, f)");
        // The explicit length matters: read as a C string, the literal would end at its first
        // byte, which is zero.
        const QByteArray blob("\x00\x01\xff", 3);
        // qint64(1) << 40 does not fit in 32 bits, so any narrowing on the way in or out would
        // change it. The text holds quotes and a statement of its own, and comes back intact only
        // if it is bound and not pasted into the SQL.
        db.insert("t",
                  Row{{"z", QVariant()},
                      {"a", qint64(1) << 40},
                      {"m", 2.5},
                      {"b", QStringLiteral("l'été \"çà\"; DROP TABLE t;--")},
                      {"n", blob},
                      {"e", QString()},
                      {"f", QByteArray()}});
        const QList<Row> rows = db.query("SELECT * FROM t");
        QCOMPARE(rows.size(), 1);
        const Row &r = rows.first();
        QCOMPARE(r.keys(), (QStringList{"z", "a", "m", "b", "n", "e", "f"}));
        QVERIFY(!r["z"].isValid());
        QCOMPARE(r["a"].typeId(), QMetaType::LongLong);
        QCOMPARE(r["a"].toLongLong(), qint64(1) << 40);
        QCOMPARE(r["m"].typeId(), QMetaType::Double);
        QCOMPARE(r["b"].toString(), QStringLiteral("l'été \"çà\"; DROP TABLE t;--"));
        QCOMPARE(r["n"].typeId(), QMetaType::QByteArray);
        QCOMPARE(r["n"].toByteArray(), blob);
        // An empty text and an empty blob are values, not NULL.
        QCOMPARE(db.scalar("SELECT typeof(e) || ',' || typeof(f) FROM t").toString(), QStringLiteral("text,blob"));
        QCOMPARE(db.scalar("SELECT typeof(m) FROM t").toString(), QStringLiteral("real"));
    }

    void repeatedColumnNameKeepsOneEntry()
    {
        SqliteDatabase db(newPath());
        // The third column overwrites the value of the first without adding or moving a key, so a
        // stays ahead of b and holds 3.
        const Row r = db.query("SELECT 1 AS a, 2 AS b, 3 AS a").first();
        QCOMPARE(r.keys(), (QStringList{"a", "b"}));
        QCOMPARE(r["a"].toLongLong(), qint64(3));
    }

    // Rows read by position hold the same values as the generic rows, and a
    // reader that gives up half way (a damaged row) leaves the connection
    // free and the statement fit to run again.
    void rowsByPositionMatchGenericRows()
    {
        SqliteDatabase db(newPath());
        db.execute("CREATE TABLE t (z, a, m, b, n, e, f)");
        const QByteArray blob("\x00\x01\xff", 3);
        const QVariantList values{QVariant(), qint64(1) << 40, 2.5,         QStringLiteral("l'été \"çà\" 🌳"),
                                  blob,       QString(),       QByteArray()};
        for (int i = 0; i < 3; ++i)
            db.execute("INSERT INTO t VALUES (?, ?, ?, ?, ?, ?, ?)", values);
        // The star gives columns 0 to 6 and the extra one lands at 7, so the name a stands at
        // positions 1 and 7. Only reading by position can reach both values.
        const QString sql = QStringLiteral("SELECT *, 7 AS a FROM t WHERE rowid >= ?");
        const QList<Row> generic = db.query(sql, {1});
        int rows = 0;
        db.forEachRow(sql, {1}, [&](const StatementRow &row) {
            QCOMPARE(row.columnCount(), 8);
            QCOMPARE(row.columnName(1), QStringLiteral("a"));
            QCOMPARE(row.columnName(7), QStringLiteral("a"));
            const Row &g = generic.at(rows++);
            // Positions 1 and 7 are left out because the generic row has a single entry for a,
            // holding 7: comparing column 1 by name would set 2^40 against 7. Both are checked on
            // their own below.
            for (int c : {0, 2, 3, 4, 5, 6}) {
                QCOMPARE(row.value(c), g.value(row.columnName(c)));
                QCOMPARE(row.value(c).typeId(), g.value(row.columnName(c)).typeId());
            }
            QCOMPARE(row.value(1), QVariant(qint64(1) << 40));
            const QList<StatementRow::Kind> kinds{StatementRow::Kind::Null, StatementRow::Kind::Integer,
                                                  StatementRow::Kind::Real, StatementRow::Kind::Text,
                                                  StatementRow::Kind::Blob, StatementRow::Kind::Text,
                                                  StatementRow::Kind::Blob, StatementRow::Kind::Integer};
            for (int c = 0; c < kinds.size(); ++c)
                QCOMPARE(row.kind(c), kinds.at(c));
            QCOMPARE(row.integer(1), qint64(1) << 40);
            QCOMPARE(row.real(2), 2.5);
            QCOMPARE(row.text(3), values.at(3).toString());
            // The tree lies outside the basic plane: two UTF-16 units in the QString, four bytes
            // in UTF-8. It shows that both ways of reading handle such characters.
            QCOMPARE(row.utf8(3).toByteArray(), values.at(3).toString().toUtf8());
            QCOMPARE(row.text(5), QString(""));
        });
        QCOMPARE(rows, 3);

        int seen = 0;
        // The callback throws on the second of three rows. The exception must reach the caller
        // with its own type, and seen staying at 2 shows that no further row was delivered.
        QVERIFY_THROWS_EXCEPTION(AppError, db.forEachRow(sql, {1}, [&](const StatementRow &) {
            if (++seen == 2)
                throw AppError(QStringLiteral("ligne illisible"));
        }));
        QCOMPARE(seen, 2);
        QVERIFY(!db.inTransaction());
        db.execute("INSERT INTO t (z) VALUES (1)");
        rows = 0;
        // The table now has rowids 1 to 4, so a lower bound of 2 gives three rows. A leftover
        // binding of 1 from the abandoned run would give four.
        db.forEachRow(sql, {2}, [&](const StatementRow &) { ++rows; });
        QCOMPARE(rows, 3);

        SqliteDatabase::injectFaultForTesting(SQLITE_IOERR_READ, 1, "SELECT");
        QVERIFY_THROWS_EXCEPTION(DatabaseError, db.forEachRow(sql, {1}, [](const StatementRow &) {}));
    }

    void helpersRefuseAnythingButIdentifiers_data()
    {
        // In each row one of the two names is bad and the other valid, so a refusal can only come
        // from the bad one.
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("column");
        QTest::newRow("table with statement") << "t; DROP TABLE t"
                                              << "a";
        QTest::newRow("quoted table") << "\"t\""
                                      << "a";
        QTest::newRow("column with expression") << "t"
                                                << "a) VALUES (1); --";
        QTest::newRow("column with space") << "t"
                                           << "a b";
        QTest::newRow("empty column") << "t"
                                      << "";
        // A pattern anchored with $ also matches just before a final line break, so a check
        // written that way would let this name through.
        QTest::newRow("column ending in a line break") << "t"
                                                       << "a\n";
        QTest::newRow("column starting with a digit") << "t"
                                                      << "1a";
        // SQLite itself takes this name unquoted; the helpers accept a narrower set.
        QTest::newRow("accented column") << "t"
                                         << "année";
    }
    void helpersRefuseAnythingButIdentifiers()
    {
        QFETCH(QString, table);
        QFETCH(QString, column);
        SqliteDatabase db(newPath());
        db.execute("CREATE TABLE t (a TEXT)");
        // Table and column names cannot be bound as parameters, so they have to be checked before
        // they enter the SQL text. The table still being there and empty afterwards shows that
        // nothing was run.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, db.insert(table, Row{{column, 1}}));
        QVERIFY_THROWS_EXCEPTION(DatabaseError, db.update(table, Row{{column, 1}}));
        QVERIFY_THROWS_EXCEPTION(DatabaseError, db.queryTable(table, {column}));
        QVERIFY(db.tableExists("t"));
        QCOMPARE(db.scalar("SELECT COUNT(*) FROM t").toLongLong(), 0);
    }

    void insertUpdateRemoveWithConflictRules()
    {
        SqliteDatabase db(newPath());
        db.execute("CREATE TABLE t (uuid TEXT PRIMARY KEY, nom TEXT NOT NULL)");
        // insert() answers the new rowid, 1 in an empty table, and 0 when the Ignore rule skipped
        // the row. The TEXT primary key does not take the rowid's place.
        QCOMPARE(db.insert("t", Row{{"uuid", "a"}, {"nom", "un"}}), 1);
        QCOMPARE(db.insert("t", Row{{"uuid", "a"}, {"nom", "autre"}}, ConflictRule::Ignore), 0);
        QCOMPARE(db.scalar("SELECT nom FROM t WHERE uuid = ?", {"a"}).toString(), QStringLiteral("un"));
        db.insert("t", Row{{"uuid", "a"}, {"nom", "remplacé"}}, ConflictRule::Replace);
        QCOMPARE(db.scalar("SELECT nom FROM t WHERE uuid = ?", {"a"}).toString(), QStringLiteral("remplacé"));

        try {
            db.insert("t", Row{{"uuid", "a"}, {"nom", "x"}});
            QFAIL("duplicate key accepted");
        } catch (const DatabaseError &e) {
            // code() carries the extended result and primaryCode() its low byte: 1555 is 19 + 6 *
            // 256, and 19 is SQLITE_CONSTRAINT. Code that only asks which family an error belongs
            // to should compare the primary one.
            QCOMPARE(e.code(), SQLITE_CONSTRAINT_PRIMARYKEY);
            QCOMPARE(e.primaryCode(), SQLITE_CONSTRAINT);
            QVERIFY(e.sqliteMessage().contains("UNIQUE constraint failed"));
        }

        db.insert("t", Row{{"uuid", "b"}, {"nom", "deux"}});
        QCOMPARE(db.update("t", Row{{"nom", "DEUX"}}, "uuid = ?", {"b"}), 1);
        QCOMPARE(db.queryTable("t", {"nom"}, "uuid = ?", {"b"}).first()["nom"].toString(), QStringLiteral("DEUX"));
        // Descending order puts b ahead of a, and the last argument keeps one row.
        QCOMPARE(db.queryTable("t", {}, {}, {}, "uuid DESC", 1).first()["uuid"].toString(), QStringLiteral("b"));
        QCOMPARE(db.remove("t", "uuid = ?", {"zzz"}), 0);
        // Without a condition every row goes; the answer is the number removed, here a and b.
        QCOMPARE(db.remove("t"), 2);
        // Parameter count is checked, not silently padded with NULLs.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, db.query("SELECT ? + ?", {1}));
        // A text holding two statements is refused as a whole, so the second is never dropped
        // unnoticed.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, db.execute("SELECT 1; SELECT 2"));
    }

    void schemaLookups()
    {
        SqliteDatabase db(newPath());
        db.execute("CREATE TABLE t (uuid TEXT PRIMARY KEY, n INTEGER DEFAULT 0)");
        db.execute("CREATE INDEX idx_t_n ON t(n)");
        QVERIFY(db.tableExists("t"));
        QVERIFY(!db.tableExists("u"));
        QVERIFY(db.indexExists("idx_t_n"));
        QVERIFY(db.columnExists("t", "n"));
        QVERIFY(!db.columnExists("t", "x"));
        // A missing table answers false like a missing column and does not throw.
        QVERIFY(!db.columnExists("u", "n"));
        const QList<Row> info = db.tableInfo("t");
        QCOMPARE(info.size(), 2);
        QCOMPARE(info[1]["name"].toString(), QStringLiteral("n"));
        // SQLite reports a default as the text of its SQL expression, hence the string and not a
        // number.
        QCOMPARE(info[1]["dflt_value"].toString(), QStringLiteral("0"));
        QCOMPARE(db.userVersion(), 0);
        db.setUserVersion(21);
        QCOMPARE(db.userVersion(), 21);
    }

    void transactionsCommitRollBackAndJoin()
    {
        SqliteDatabase db(newPath());
        db.execute("CREATE TABLE t (a INTEGER)");

        db.transaction([&] { db.execute("INSERT INTO t VALUES (1)"); });
        QCOMPARE(db.scalar("SELECT COUNT(*) FROM t").toLongLong(), 1);
        QVERIFY(!db.inTransaction());

        // Any exception leaving the callback has to undo the work, not just a DatabaseError, and
        // it must come out with its own type.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, db.transaction([&] {
            db.execute("INSERT INTO t VALUES (2)");
            throw std::runtime_error("boom");
        }));
        QCOMPARE(db.scalar("SELECT COUNT(*) FROM t").toLongLong(), 1);
        QVERIFY(!db.inTransaction());

        {
            // An outer exclusive transaction: the inner call joins it and
            // neither commits nor rolls back; the outer guard decides.
            Transaction outer(db, TransactionMode::Exclusive);
            // Whatever the callback returns is passed on by transaction(), also when it joins an
            // outer one.
            const int n = db.transaction([&] {
                db.execute("INSERT INTO t VALUES (3)");
                return 7;
            });
            QCOMPARE(n, 7);
            QVERIFY(db.inTransaction());
            // Only transaction() joins. Building a second guard while one is open throws, so there
            // are never two guards each believing they decide the outcome.
            QVERIFY_THROWS_EXCEPTION(DatabaseError, Transaction(db, TransactionMode::Immediate));
        } // not committed: rolled back
        QVERIFY(!db.inTransaction());
        QCOMPARE(db.scalar("SELECT COUNT(*) FROM t").toLongLong(), 1);

        {
            Transaction tx(db, TransactionMode::Deferred);
            db.execute("INSERT INTO t VALUES (4)");
            tx.commit();
        }
        // Rows 1 and 4 remain: 2 went with the exception, and 3 with the uncommitted outer guard
        // although its inner call had succeeded.
        QCOMPARE(db.scalar("SELECT COUNT(*) FROM t").toLongLong(), 2);
    }

    // Statements run again and again are kept prepared: they must still
    // follow the schema, hold no lock between runs and survive a failed run.
    void repeatedStatementsFollowSchemaAndHoldNoLock()
    {
        const QString path = newPath();
        SqliteDatabase db(path);
        db.execute("CREATE TABLE t (a TEXT PRIMARY KEY)");
        db.execute("INSERT INTO t (a) VALUES (?)", {"x"});
        // The size of a row is its number of columns. The same SQL text runs before and after the
        // ALTER, so a kept statement still using the old column list would answer 1 the second
        // time.
        QCOMPARE(db.query("SELECT * FROM t").first().size(), 1);
        db.execute("ALTER TABLE t ADD COLUMN b INTEGER");
        QCOMPARE(db.query("SELECT * FROM t").first().size(), 2);

        // A run that fails on its second row leaves nothing half done behind.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, db.execute("INSERT INTO t (a) VALUES (?)", {"x"}));
        // Same text as the run that just failed: the kept statement must have been reset and its
        // old value x replaced, or this would fail again on the duplicate key.
        QCOMPARE(db.execute("INSERT INTO t (a) VALUES (?)", {"y"}), 1);
        QCOMPARE(db.scalar("SELECT COUNT(*) FROM t WHERE a = ?", {"y"}).toInt(), 1);

        // Another connection can write: no read lock was kept (it would
        // give up with SQLITE_BUSY after its busy timeout).
        SqliteDatabase other(path);
        other.execute("INSERT INTO t (a) VALUES ('z')");
        QCOMPARE(db.scalar("SELECT COUNT(*) FROM t WHERE a = ?", {"z"}).toInt(), 1);
        // SQLite refuses to drop a table while a statement on the same connection is still reading
        // it, so this also shows that none of the SELECTs above was left open.
        db.execute("DROP TABLE t");
        QVERIFY(!db.tableExists("t"));
    }

    // A list longer than SQLite accepts in one statement still reaches every
    // value: each slice is bound as parameters, never spliced into the text.
    void inListsAreCutToFitAnyLength()
    {
        QTemporaryDir dir;
        SqliteDatabase db(dir.filePath("in.db"));
        db.execute("CREATE TABLE t (v TEXT)");
        // One transaction around all the inserts avoids a separate commit to the disk for each of
        // the 50,000 rows.
        db.transaction([&] {
            for (int i = 0; i < 50000; ++i)
                db.execute("INSERT INTO t (v) VALUES (?)", {QString::number(i)});
        });
        QVariantList wanted;
        for (int i = 0; i < 40000; ++i)
            wanted.append(QString::number(i * 2)); // 25,000 present, 15,000 absent
        // Bound as a parameter, this is a text that matches no row. Spliced into the statement it
        // would make the condition true everywhere and push the count past 25,000.
        wanted.append(QStringLiteral("') OR 1=1 --"));
        qint64 found = 0;
        int statements = 0;
        // Each call gets the IN text with its placeholders, leading space included, and exactly
        // the values that belong to it; the two must be used together.
        SqliteDatabase::forEachInList(wanted, [&](const QString &in, const QVariantList &chunk) {
            ++statements;
            QVERIFY(chunk.size() <= SqliteDatabase::kInListChunk);
            // The partial counts may be added up because the wanted values are distinct, so no row
            // is found by two slices.
            found += db.scalar("SELECT count(*) FROM t WHERE v" + in, chunk).toLongLong();
        });
        QCOMPARE(found, 25000);
        // Adding one less than the slice size before dividing rounds up, so a last, partly filled
        // slice is counted: 10 values in slices of 4 would give (10 + 3) / 4 = 3.
        QCOMPARE(statements, int((wanted.size() + SqliteDatabase::kInListChunk - 1) / SqliteDatabase::kInListChunk));
        QCOMPARE(SqliteDatabase::inList(3), QStringLiteral(" IN (?, ?, ?)"));
    }

    void injectedFaultsHitMatchingStatementsOnly()
    {
        SqliteDatabase db(newPath());
        db.execute("CREATE TABLE t (a INTEGER)");
        SqliteDatabase::injectFaultForTesting(SQLITE_FULL, 1, "INSERT");
        db.execute("SELECT 1");
        try {
            db.transaction([&] {
                // Passes although the fault is already armed, since the text does not match
                // INSERT. The failure thus comes in the middle of a transaction that has already
                // run a statement.
                db.execute("UPDATE t SET a = 1");
                db.execute("INSERT INTO t VALUES (1)");
            });
            QFAIL("fault not injected");
        } catch (const DatabaseError &e) {
            QCOMPARE(e.code(), SQLITE_FULL);
            // The grower reads that the disk is full, whose disk, and that
            // nothing changed; the logs keep SQLite's words and the statement.
            QCOMPARE(e.message(),
                     QStringLiteral("❌ Le disque est plein : rien n’a été modifié. Libérez de la place "
                                    "sur le disque du dossier « %1 », puis recommencez.")
                         .arg(QFileInfo(db.path()).absolutePath()));
            QVERIFY(e.sql().startsWith("INSERT"));
        }
        QVERIFY(!db.inTransaction());
        // The same INSERT now goes through: the fault was spent on its first hit, and the failed
        // transaction left the connection usable.
        db.execute("INSERT INTO t VALUES (1)");
        QCOMPARE(db.scalar("SELECT COUNT(*) FROM t").toLongLong(), 1);
    }

    void transactionRolledBackBySqliteRefusesTheRest_data()
    {
        QTest::addColumn<bool>("joined"); // the failing work joins an open guard through transaction()
        QTest::newRow("guard") << false;
        QTest::newRow("joined work") << true;
    }
    void transactionRolledBackBySqliteRefusesTheRest()
    {
        QFETCH(bool, joined);
        SqliteDatabase db(newPath());
        db.execute("CREATE TABLE t (a INTEGER)");
        db.execute("CREATE TABLE log (a INTEGER)");
        // SQLite ends the whole transaction by itself, as on a full disk.
        db.execute("CREATE TRIGGER no_log BEFORE INSERT ON log BEGIN SELECT RAISE(ROLLBACK, 'refusé'); END");

        const auto work = [&] {
            db.execute("INSERT INTO t VALUES (1)");
            try {
                db.execute("INSERT INTO log VALUES (1)");
            } catch (const DatabaseError &) {
                // Swallowed on purpose: what follows must still not commit alone.
            }
            QVERIFY(db.transactionLost());
            // SQLite is back to committing each statement by itself here, so row 2 would be saved
            // alone if it were let through. It has to be refused for as long as the guard stands,
            // even though the caller swallowed the first error.
            db.execute("INSERT INTO t VALUES (2)");
        };
        try {
            Transaction tx(db, TransactionMode::Immediate);
            if (joined)
                db.transaction(work);
            else
                work();
            tx.commit();
            QFAIL("the rest of the transaction ran");
        } catch (const DatabaseError &e) {
            QCOMPARE(e.code(), SQLITE_ABORT_ROLLBACK);
        }
        // The guard was destroyed while the exception left the try block, before the handler ran,
        // and the lost state must have ended with it.
        QVERIFY(!db.transactionLost());
        // Row 1 was undone by SQLite's own rollback and row 2 was refused, so nothing is left in
        // either variant.
        QCOMPARE(db.scalar("SELECT COUNT(*) FROM t").toLongLong(), 0);

        // Once the guard is gone the connection works again.
        db.execute("INSERT INTO t VALUES (3)");
        db.transaction([&] { db.execute("INSERT INTO t VALUES (4)"); });
        QCOMPARE(db.scalar("SELECT group_concat(a) FROM t").toString(), QStringLiteral("3,4"));
    }
};

} // namespace ormelune

// Supplies main() with a QCoreApplication only, so the tests need no display. The moc output is
// included below because a Q_OBJECT class defined in a .cpp file needs its generated code in the
// same translation unit.
QTEST_GUILESS_MAIN(ormelune::TestSqliteDatabase)
#include "test_sqlite_database.moc"
