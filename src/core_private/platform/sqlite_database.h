#pragma once

#ifndef ORMELUNE_CORE_BUILD
#error "The connection and its transactions are the core library's: a screen or a widget writes through a service."
#endif

#include "platform/database_error.h"
#include "platform/statement_row.h"
#include "utils/row.h"

#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <type_traits>
#include <utility>

struct sqlite3;

namespace ormelune {

enum class ConflictRule
{
    None,
    Ignore,
    Replace
};

enum class TransactionMode
{
    Deferred,
    Immediate,
    Exclusive
};

// Our one way to talk to SQLite: one connection, statements prepared with
// positional "?" parameters only. Values are never spliced into SQL text, and
// the table and column names that the helpers put into SQL must be plain
// identifiers ([A-Za-z_][A-Za-z0-9_]*), anything else is refused.
//
// Parameters: invalid QVariant = NULL, bool and integral types = INTEGER,
// double/float = REAL, QString = TEXT, QByteArray = BLOB; other types are
// refused. Rows come back in column order with the same storage classes
// (NULL → invalid QVariant, INTEGER → qint64, REAL → double, TEXT → QString,
// BLOB → QByteArray).
//
// Every failure throws DatabaseError.
//
// The connection may be used from several threads (a long job runs on a
// worker), but a transaction belongs to the thread that opened it: a
// statement from any other thread waits until that transaction has ended,
// and is refused with SQLITE_BUSY when it does not end within a few seconds.
// It never runs inside another thread's work, where a rollback would take it
// along.
class SqliteDatabase
{
public:
    // Opens read-write, creating the file (and its missing parent folders)
    // when absent; serialised access (SQLITE_OPEN_FULLMUTEX); extended result
    // codes on. A file that exists but is not a database only fails at the
    // first statement that reads it, as SQLite reads lazily.
    explicit SqliteDatabase(const QString &path);
    ~SqliteDatabase();
    SqliteDatabase(const SqliteDatabase &) = delete;
    SqliteDatabase &operator=(const SqliteDatabase &) = delete;

    const QString &path() const { return m_path; }
    // For a database file that came from outside (an archive): its triggers
    // and views never run, functions named by its schema are not trusted,
    // and statements cannot corrupt the file on purpose (defensive mode).
    void restrictForUntrustedFile();
    // Both read under the gate's mutex: a close() under way on another
    // thread has either not begun or is over.
    bool isOpen() const;
    // True when SQLite could only open the file for reading.
    bool isReadOnly() const;
    // Waits for a statement another thread is running, then closes; whatever
    // transaction was open is rolled back, and every later statement is
    // refused (SQLITE_MISUSE, "connexion fermée").
    void close();

    QList<Row> query(const QString &sql, const QVariantList &params = {});
    // Runs a query and hands each row to `fn` as it is stepped to, read by
    // position: whole-table reads fill their records straight from the
    // statement instead of building a generic row per record first. Column
    // positions are the statement's; a "SELECT *" caller finds them by name
    // on the first row (the statement is prepared again when the schema
    // changed meanwhile, so they are only known once a row is there).
    void forEachRow(const QString &sql, const QVariantList &params,
                    const std::function<void(const StatementRow &)> &fn);
    // SELECT <columns or *> FROM <table> [WHERE <where>] [ORDER BY <orderBy>]
    // [LIMIT <limit>]. `where` and `orderBy` are SQL written by the program;
    // their values go in whereArgs.
    QList<Row> queryTable(const QString &table, const QStringList &columns = {}, const QString &where = {},
                          const QVariantList &whereArgs = {}, const QString &orderBy = {}, int limit = -1);
    // First column of the first row, or an invalid QVariant when no row.
    QVariant scalar(const QString &sql, const QVariantList &params = {});
    // Runs one statement; returns the number of rows it changed.
    int execute(const QString &sql, const QVariantList &params = {});

    // INSERT [OR IGNORE|OR REPLACE] INTO table (<row keys>) VALUES (?…).
    // Returns the new rowid, or 0 when the row was ignored.
    qint64 insert(const QString &table, const Row &row, ConflictRule rule = ConflictRule::None);
    // UPDATE table SET <row keys = ?> [WHERE where]; returns the changed count.
    int update(const QString &table, const Row &values, const QString &where = {}, const QVariantList &whereArgs = {});
    // DELETE FROM table [WHERE where]; returns the deleted count.
    int remove(const QString &table, const QString &where = {}, const QVariantList &whereArgs = {});

    // Rows of PRAGMA table_info: cid, name, type, notnull, dflt_value, pk.
    // Empty for a table that does not exist.
    QList<Row> tableInfo(const QString &table);
    bool tableExists(const QString &table);
    bool indexExists(const QString &index);
    bool columnExists(const QString &table, const QString &column);

    int userVersion();
    void setUserVersion(int version);
    // Rows inserted, updated or deleted through this connection since it
    // was opened: equal before and after some work, that work changed no row.
    qint64 totalChanges() const;

    // True while a transaction opened by the calling thread is open on this
    // connection; another thread's transaction does not count.
    bool inTransaction() const;
    // True when SQLite ended the transaction of the open Transaction guard by
    // itself (a full disk, an I/O error, a trigger's ROLLBACK). Until that
    // guard is gone every statement is refused with SQLITE_ABORT_ROLLBACK:
    // the rest of the guarded work would otherwise run outside any
    // transaction and commit on its own, half done.
    bool transactionLost() const { return m_transactionLost; }

    // Runs fn inside a transaction and commits, rolling back when fn throws.
    // When the calling thread already has a transaction open on the
    // connection, fn joins it: no BEGIN, no COMMIT, and a failure is left to
    // the owner of that transaction, which rolls the whole of it back. Another
    // thread's transaction is waited for, never joined.
    template <class F>
    std::invoke_result_t<F> transaction(F &&fn, TransactionMode mode = TransactionMode::Immediate);

    static bool isPlainIdentifier(const QString &name);

    // " IN (?, ?, ?)" for `count` values: the one way a list of values reaches
    // a statement, always as parameters.
    static QString inList(qsizetype count);
    // Calls fn(inList, chunk) for consecutive slices of `values`, each short
    // enough to keep a statement well below SQLite's parameter limit, whatever
    // the length of the list. fn adds the slice to its own parameters.
    static constexpr qsizetype kInListChunk = 400;
    template <class F>
    static void forEachInList(const QVariantList &values, F &&fn, qsizetype chunkSize = kInListChunk)
    {
        for (qsizetype at = 0; at < values.size(); at += chunkSize) {
            const QVariantList chunk = values.mid(at, chunkSize);
            fn(inList(chunk.size()), chunk);
        }
    }

    // Test seam: the next `count` statements whose text starts with
    // `sqlPrefix` (any statement when empty, case ignored), on any connection,
    // fail with `extendedCode` (SQLITE_FULL, SQLITE_IOERR_WRITE…) before
    // reaching SQLite.
    static void injectFaultForTesting(int extendedCode, int count = 1, const QString &sqlPrefix = {});
    // Test seam: connections opened from now on are read-only, as on a
    // write-protected file or folder (which does not bind the superuser).
    static void openReadOnlyForTesting(bool readOnly);
    // Clears both seams above.
    static void clearFaultsForTesting();
    // Test seam: how long a statement waits for another thread's transaction
    // before it is refused (default kForeignWaitMs); a negative value
    // restores the default.
    static constexpr int kForeignWaitMs = 5000;
    static void setForeignWaitForTesting(int milliseconds);
    // Statements now waiting for another thread's transaction to end, and
    // a close() waiting for another thread's statement.
    int waitingStatements() const;
    // True while another thread has a transaction open or a statement
    // running on this connection: a statement of the calling thread would
    // wait for it now.
    bool heldByAnotherThread() const;

private:
    friend class Transaction;

    // Runs one statement, handing each row to onRow (when given); returns
    // the number of rows the statement changed. With `insertedRowid`, the
    // rowid of the row the statement inserted (0 when it changed nothing).
    int run(const QString &sql, const QVariantList &params, const std::function<void(sqlite3_stmt *)> &onRow = {},
            qint64 *insertedRowid = nullptr);
    // Around every statement: waits while another thread holds the
    // connection (a statement under way, or a transaction it opened), then
    // holds it for the statement. Leaving records whether the calling thread
    // still has a transaction open.
    void enterGate(const QString &sql);
    // As enterGate, without waiting: false, and nothing held, when another
    // thread holds the connection now.
    bool tryEnterGate(const QString &sql);
    void leaveGate();
    // Runs BEGIN only when no other thread holds the connection at this
    // moment: the check and the BEGIN are one step, no other thread's
    // statement can come between them. False when another thread holds it.
    bool beginIfFree(const QString &sql);
    // Once a Transaction guard is over: the connection is free again unless
    // its thread still has a transaction of its own open.
    void releaseGuard();
    [[noreturn]] void fail(int code, const QString &sql) const;
    // The error for `code` on this connection: a full disk names the
    // database's folder.
    DatabaseError failure(int code, const QString &sqliteMessage, const QString &sql) const;
    sqlite3 *handle(const QString &sql) const;
    // After each statement: a guard whose transaction SQLite has closed.
    void noteTransactionEnd();
    // Prepared statements are kept for their next run: the same few
    // statements run again and again (per tree, per work), and preparing
    // them cost more than running them. A statement is taken out of the
    // cache while it runs, so two threads never share one.
    sqlite3_stmt *takeStatement(const QString &sql);
    void giveBack(const QString &sql, sqlite3_stmt *stmt);
    void finalizeCached();

    QString m_path;
    // Set and cleared under the gate's mutex; read under it, or by the
    // thread whose statement holds the gate (close() waits for that one).
    std::atomic<sqlite3 *> m_db{nullptr};
    std::atomic_bool m_guarded{false};
    std::atomic_bool m_transactionLost{false};
    QMutex m_cacheMutex;
    QHash<QString, sqlite3_stmt *> m_statements;

    // The standard library's mutex and condition, not Qt's: ThreadSanitizer
    // sees their every lock, wait and wake, where Qt's wait condition (built
    // without it) unlocks and relocks the mutex out of its sight.
    mutable std::mutex m_gateMutex;
    std::condition_variable m_gateFree;
    Qt::HANDLE m_owner = nullptr;       // thread whose transaction is open
    Qt::HANDLE m_runner = nullptr;      // thread whose statement runs
    Qt::HANDLE m_guardThread = nullptr; // thread of the open Transaction guard
    int m_depth = 0;
    int m_waiting = 0;
};

// Holds a transaction open for a scope: rolled back on destruction unless
// commit() was called. Begins with BEGIN, BEGIN IMMEDIATE or BEGIN EXCLUSIVE;
// fails when a transaction is already open (use SqliteDatabase::transaction
// to join one). While it lives, a transaction that SQLite rolled back by
// itself makes every further statement on the connection fail
// (SqliteDatabase::transactionLost).
class Transaction
{
public:
    explicit Transaction(SqliteDatabase &db, TransactionMode mode = TransactionMode::Immediate);
    // Begins only when no other thread holds the connection at this moment,
    // instead of waiting for it: otherwise nothing is begun, began() is
    // false and the guard does nothing. Work that must not wait for another
    // thread's (the event loop's) asks this way; once begun, the connection
    // is its own until the guard ends.
    struct IfFree
    { };
    Transaction(SqliteDatabase &db, TransactionMode mode, IfFree);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    bool began() const { return m_began; }
    void commit();

private:
    void guard();

    SqliteDatabase &m_db;
    bool m_began = true;
    bool m_done = false;
};

template <class F>
std::invoke_result_t<F> SqliteDatabase::transaction(F &&fn, TransactionMode mode)
{
    if (inTransaction())
        return std::forward<F>(fn)();
    Transaction tx(*this, mode);
    if constexpr (std::is_void_v<std::invoke_result_t<F>>) {
        std::forward<F>(fn)();
        tx.commit();
    } else {
        auto result = std::forward<F>(fn)();
        tx.commit();
        return result;
    }
}

} // namespace ormelune
