#include "platform/sqlite_database.h"

#include "platform/sqlite_fault_seam.h"

#include <QThread>
#include <chrono>
#include <sqlite3.h>

namespace ormelune {

// The gate that keeps one thread's statements out of another thread's
// transaction, and the transaction guard built on it.

void SqliteDatabase::noteTransactionEnd()
{
    if (m_guarded && m_db && sqlite3_get_autocommit(m_db) != 0)
        m_transactionLost = true;
}

void SqliteDatabase::enterGate(const QString &sql)
{
    const Qt::HANDLE self = QThread::currentThreadId();
    std::unique_lock lock(m_gateMutex);
    if (m_runner == self) { // a statement started from inside another one
        ++m_depth;
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(SqliteSeams::foreignWaitMs());
    while (m_db && ((m_owner && m_owner != self) || m_runner)) {
        ++m_waiting;
        const bool woken = m_gateFree.wait_until(lock, deadline) == std::cv_status::no_timeout;
        --m_waiting;
        if (!woken && ((m_owner && m_owner != self) || m_runner))
            throw DatabaseError(SQLITE_BUSY, QStringLiteral("transaction ouverte par un autre fil d’exécution"), sql,
                                QStringLiteral("La collection est occupée par une opération en cours (import, "
                                               "fusion ou réparation) : rien n’a été enregistré. Réessayez quand "
                                               "elle sera terminée."),
                                AppError::Audience::Grower);
    }
    // Closed while this statement waited (or before it came).
    if (!m_db)
        throw DatabaseError(SQLITE_MISUSE, QStringLiteral("connexion fermée"), sql);
    m_runner = self;
    m_depth = 1;
}

bool SqliteDatabase::tryEnterGate(const QString &sql)
{
    const Qt::HANDLE self = QThread::currentThreadId();
    std::unique_lock lock(m_gateMutex);
    if (m_runner == self) {
        ++m_depth;
        return true;
    }
    if (!m_db)
        throw DatabaseError(SQLITE_MISUSE, QStringLiteral("connexion fermée"), sql);
    if ((m_owner && m_owner != self) || m_runner)
        return false;
    m_runner = self;
    m_depth = 1;
    return true;
}

bool SqliteDatabase::beginIfFree(const QString &sql)
{
    if (!tryEnterGate(sql))
        return false;
    // Held from the check on: the BEGIN below enters the gate again as a
    // statement inside this one.
    struct GateExit
    {
        SqliteDatabase *db;
        ~GateExit() { db->leaveGate(); }
    } gateExit{this};
    run(sql, {});
    return true;
}

void SqliteDatabase::leaveGate()
{
    const Qt::HANDLE self = QThread::currentThreadId();
    std::unique_lock lock(m_gateMutex);
    if (--m_depth > 0)
        return;
    m_runner = nullptr;
    const bool open = m_db && sqlite3_get_autocommit(m_db) == 0;
    // A guard whose transaction SQLite ended by itself keeps the connection
    // until it is over: its thread is still refused everything until then,
    // and nobody else's statement must see that half state.
    m_owner = open || (m_guarded && m_guardThread == self) ? self : nullptr;
    m_gateFree.notify_all();
}

void SqliteDatabase::releaseGuard()
{
    std::unique_lock lock(m_gateMutex);
    m_guardThread = nullptr;
    if (m_owner == QThread::currentThreadId() && !(m_db && sqlite3_get_autocommit(m_db) == 0))
        m_owner = nullptr;
    m_gateFree.notify_all();
}

int SqliteDatabase::waitingStatements() const
{
    std::unique_lock lock(m_gateMutex);
    return m_waiting;
}

bool SqliteDatabase::heldByAnotherThread() const
{
    const Qt::HANDLE self = QThread::currentThreadId();
    std::unique_lock lock(m_gateMutex);
    return m_db && ((m_owner && m_owner != self) || (m_runner && m_runner != self));
}

bool SqliteDatabase::inTransaction() const
{
    std::unique_lock lock(m_gateMutex);
    return m_db && sqlite3_get_autocommit(m_db) == 0 && m_owner == QThread::currentThreadId();
}

namespace {

QString beginSql(TransactionMode mode)
{
    switch (mode) {
    case TransactionMode::Deferred: return QStringLiteral("BEGIN");
    case TransactionMode::Immediate: return QStringLiteral("BEGIN IMMEDIATE");
    case TransactionMode::Exclusive: return QStringLiteral("BEGIN EXCLUSIVE");
    }
    return QStringLiteral("BEGIN");
}

} // namespace

Transaction::Transaction(SqliteDatabase &db, TransactionMode mode) : m_db(db)
{
    m_db.execute(beginSql(mode));
    guard();
}

Transaction::Transaction(SqliteDatabase &db, TransactionMode mode, IfFree) : m_db(db)
{
    m_began = m_db.beginIfFree(beginSql(mode));
    if (m_began)
        guard();
}

void Transaction::guard()
{
    {
        std::lock_guard lock(m_db.m_gateMutex);
        m_db.m_guardThread = QThread::currentThreadId();
    }
    m_db.m_guarded = true;
}

Transaction::~Transaction()
{
    if (!m_began)
        return;
    // SQLite may already have rolled back by itself (a full disk, an I/O
    // error); a second ROLLBACK would only fail.
    if (!m_done && m_db.inTransaction() && !m_db.m_transactionLost) {
        try {
            m_db.execute(QStringLiteral("ROLLBACK"));
        } catch (const std::exception &) {
        }
    }
    m_db.m_guarded = false;
    m_db.m_transactionLost = false;
    m_db.releaseGuard();
}

void Transaction::commit()
{
    m_db.execute(QStringLiteral("COMMIT"));
    m_db.m_guarded = false;
    m_db.m_transactionLost = false;
    m_done = true;
    m_db.releaseGuard();
}

} // namespace ormelune
