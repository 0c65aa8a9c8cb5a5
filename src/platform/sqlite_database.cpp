#include "platform/sqlite_database.h"

#include "platform/sqlite_fault_seam.h"

#include "utils/french_collation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QThread>
#include <chrono>
#include <sqlite3.h>

namespace ormelune {

namespace {

// SQLite hands UTF-16 text in the machine's byte order, lengths in bytes.
int frenchCollation(void *, int lengthA, const void *a, int lengthB, const void *b)
{
    return FrenchCollation::compare(QStringView(static_cast<const char16_t *>(a), lengthA / 2),
                                    QStringView(static_cast<const char16_t *>(b), lengthB / 2));
}

QString describe(int code, const QString &sqliteMessage, const QString &sql)
{
    // The one failure a grower can act on, said in their words; SQLite's own
    // text and the statement stay on the error for the logs.
    if ((code & 0xff) == SQLITE_FULL)
        return QStringLiteral("Le disque est plein : rien n’a été modifié. Libérez de la place sur le disque, "
                              "puis recommencez.");
    QString text = QStringLiteral("Erreur SQLite %1 : %2").arg(code).arg(sqliteMessage);
    if (!sql.isEmpty()) {
        QString shown = sql.simplified();
        if (shown.size() > 160)
            shown = shown.left(160) + QStringLiteral("…");
        text += QStringLiteral(" [") + shown + QStringLiteral("]");
    }
    return text;
}

// A write the disk had no room for, said as the other full-disk messages
// are: which folder's disk is full. A connection without a file of its own
// (in memory) has no folder to name.
QString fullDiskText(const QString &databasePath)
{
    if (databasePath.isEmpty() || databasePath == QLatin1String(":memory:"))
        return describe(SQLITE_FULL, {}, {});
    return QStringLiteral("Le disque est plein : rien n’a été modifié. Libérez de la place sur le disque du dossier "
                          "« %1 », puis recommencez.")
        .arg(QFileInfo(databasePath).absolutePath());
}

// SQLite keeps the errno of the last failed system call only for the errors
// that come from one: anything else would carry a stale value.
int systemErrorOf(sqlite3 *db, int code)
{
    const int primary = code & 0xff;
    return primary == SQLITE_CANTOPEN || primary == SQLITE_IOERR ? sqlite3_system_errno(db) : 0;
}

struct Fault
{
    int code = 0;
    int remaining = 0;
    QString prefix;
    int passing = 0;
};

QMutex &faultMutex()
{
    static QMutex m;
    return m;
}

Fault &fault()
{
    static Fault f;
    return f;
}

std::atomic_bool g_openReadOnly{false};
std::atomic_int g_foreignWaitMs{SqliteDatabase::kForeignWaitMs};

// Returns the injected code for this statement, or 0.
int takeFault(const QString &sql)
{
    QMutexLocker lock(&faultMutex());
    Fault &f = fault();
    if (f.remaining <= 0)
        return 0;
    const QString text = sql.trimmed();
    // A rollback must always get through, or the transaction would stay open.
    if (text.startsWith(QLatin1String("ROLLBACK"), Qt::CaseInsensitive))
        return 0;
    if (!f.prefix.isEmpty() && !text.startsWith(f.prefix, Qt::CaseInsensitive))
        return 0;
    if (f.passing > 0) {
        --f.passing;
        return 0;
    }
    --f.remaining;
    return f.code;
}

void bind(sqlite3_stmt *stmt, int index, const QVariant &v, const QString &sql)
{
    int rc = SQLITE_OK;
    if (!v.isValid() || v.isNull()) {
        rc = sqlite3_bind_null(stmt, index);
    } else {
        switch (v.typeId()) {
        case QMetaType::QString: {
            const QByteArray utf8 = v.toString().toUtf8();
            // A null QString must still be bound as TEXT, not as NULL.
            rc = sqlite3_bind_text64(stmt, index, utf8.isNull() ? "" : utf8.constData(), sqlite3_uint64(utf8.size()),
                                     SQLITE_TRANSIENT, SQLITE_UTF8);
            break;
        }
        case QMetaType::QByteArray: {
            const QByteArray bytes = v.toByteArray();
            rc = bytes.isEmpty()
                ? sqlite3_bind_zeroblob(stmt, index, 0)
                : sqlite3_bind_blob64(stmt, index, bytes.constData(), sqlite3_uint64(bytes.size()), SQLITE_TRANSIENT);
            break;
        }
        case QMetaType::Double:
        case QMetaType::Float: rc = sqlite3_bind_double(stmt, index, v.toDouble()); break;
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::UChar: rc = sqlite3_bind_int64(stmt, index, v.toLongLong()); break;
        default:
            throw DatabaseError(SQLITE_MISUSE,
                                QStringLiteral("type de paramètre non pris en charge : %1").arg(v.typeName()), sql);
        }
    }
    if (rc != SQLITE_OK)
        throw DatabaseError(rc, QString::fromUtf8(sqlite3_errstr(rc)), sql);
}

QVariant columnValue(sqlite3_stmt *stmt, int i)
{
    switch (sqlite3_column_type(stmt, i)) {
    case SQLITE_INTEGER: return QVariant(qint64(sqlite3_column_int64(stmt, i)));
    case SQLITE_FLOAT: return QVariant(sqlite3_column_double(stmt, i));
    case SQLITE_TEXT: {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, i));
        return QVariant(QString::fromUtf8(text, sqlite3_column_bytes(stmt, i)));
    }
    case SQLITE_BLOB: {
        const auto *data = static_cast<const char *>(sqlite3_column_blob(stmt, i));
        return QVariant(QByteArray(data, sqlite3_column_bytes(stmt, i)));
    }
    default: return QVariant();
    }
}

void requireIdentifier(const QString &name)
{
    if (!SqliteDatabase::isPlainIdentifier(name))
        throw DatabaseError(SQLITE_MISUSE, QStringLiteral("nom de table ou de colonne refusé : « %1 »").arg(name));
}

const char *conflictWord(ConflictRule rule)
{
    switch (rule) {
    case ConflictRule::Ignore: return "INSERT OR IGNORE INTO ";
    case ConflictRule::Replace: return "INSERT OR REPLACE INTO ";
    case ConflictRule::None: break;
    }
    return "INSERT INTO ";
}

} // namespace

DatabaseError::DatabaseError(int extendedCode, QString sqliteMessage, QString sql)
    : AppError(describe(extendedCode, sqliteMessage, sql),
               (extendedCode & 0xff) == SQLITE_FULL ? Audience::Grower : Audience::Program),
      m_code(extendedCode),
      m_sqliteMessage(std::move(sqliteMessage)),
      m_sql(std::move(sql))
{
}

DatabaseError::DatabaseError(int extendedCode, QString sqliteMessage, QString sql, QString message, Audience audience)
    : AppError(std::move(message), audience),
      m_code(extendedCode),
      m_sqliteMessage(std::move(sqliteMessage)),
      m_sql(std::move(sql))
{
}

SqliteDatabase::SqliteDatabase(const QString &path) : m_path(path)
{
    const QFileInfo info(path);
    if (!info.exists())
        QDir().mkpath(info.absolutePath()); // a failure shows up as SQLITE_CANTOPEN below

    const int access = g_openReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    sqlite3 *db = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, access | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const int code = db ? sqlite3_extended_errcode(db) : rc;
        const QString message = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
        DatabaseError error(code, message);
        if (db)
            error.setSystemError(systemErrorOf(db, code));
        sqlite3_close_v2(db);
        throw error;
    }
    sqlite3_extended_result_codes(db, 1);
    // Registered on every connection, as every open makes a new one; only
    // queries name it, never the schema.
    sqlite3_create_collation_v2(db, FrenchCollation::kSqlName, SQLITE_UTF16, nullptr, frenchCollation, nullptr);
    // Another process holding the file (a second instance, a backup tool)
    // gets a few seconds before we report it as busy.
    sqlite3_busy_timeout(db, 5000);
    m_db = db;
}

void SqliteDatabase::restrictForUntrustedFile()
{
    const struct
    {
        int option, value;
    } settings[] = {{SQLITE_DBCONFIG_DEFENSIVE, 1},
                    {SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0},
                    {SQLITE_DBCONFIG_ENABLE_TRIGGER, 0},
                    {SQLITE_DBCONFIG_ENABLE_VIEW, 0}};
    for (const auto &s : settings) {
        int applied = -1;
        const int rc = sqlite3_db_config(handle({}), s.option, s.value, &applied);
        if (rc != SQLITE_OK || applied != s.value)
            fail(rc == SQLITE_OK ? SQLITE_ERROR : rc, QStringLiteral("sqlite3_db_config"));
    }
}

SqliteDatabase::~SqliteDatabase()
{
    close();
}

void SqliteDatabase::close()
{
    std::unique_lock lock(m_gateMutex);
    // A statement another thread is running finishes first: closing under it
    // would leave the connection half open (a zombie that keeps the file)
    // and its statement in the cache of a closed connection. Holding the
    // gate's mutex meanwhile keeps any new statement out until the end.
    const Qt::HANDLE self = QThread::currentThreadId();
    while (m_runner && m_runner != self) {
        ++m_waiting;
        m_gateFree.wait(lock);
        --m_waiting;
    }
    if (!m_db)
        return;
    finalizeCached(); // else the file would stay open until they are
    sqlite3_close_v2(m_db);
    m_db = nullptr;
    m_owner = nullptr; // closing ended whatever transaction was open
    m_gateFree.notify_all();
}

bool SqliteDatabase::isOpen() const
{
    std::unique_lock lock(m_gateMutex);
    return m_db != nullptr;
}

bool SqliteDatabase::isReadOnly() const
{
    // Under the mutex: close() frees the connection while holding it, and
    // the pointer must not be used once freed.
    std::unique_lock lock(m_gateMutex);
    return m_db && sqlite3_db_readonly(m_db, "main") == 1;
}

sqlite3 *SqliteDatabase::handle(const QString &sql) const
{
    if (!m_db)
        throw DatabaseError(SQLITE_MISUSE, QStringLiteral("connexion fermée"), sql);
    return m_db;
}

void SqliteDatabase::fail(int code, const QString &sql) const
{
    DatabaseError error = failure(code, QString::fromUtf8(sqlite3_errmsg(m_db)), sql);
    error.setSystemError(systemErrorOf(m_db, code));
    throw error;
}

DatabaseError SqliteDatabase::failure(int code, const QString &sqliteMessage, const QString &sql) const
{
    if ((code & 0xff) == SQLITE_FULL)
        return DatabaseError(code, sqliteMessage, sql, fullDiskText(m_path), AppError::Audience::Grower);
    return DatabaseError(code, sqliteMessage, sql);
}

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
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(g_foreignWaitMs.load());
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

int SqliteDatabase::run(const QString &sql, const QVariantList &params,
                        const std::function<void(sqlite3_stmt *)> &onRow, qint64 *insertedRowid)
{
    enterGate(sql);
    struct GateExit
    {
        SqliteDatabase *db;
        ~GateExit() { db->leaveGate(); }
    } gateExit{this};
    // Read only once the gate is held: close() cannot run meanwhile.
    sqlite3 *db = handle(sql);
    if (m_transactionLost)
        throw DatabaseError(SQLITE_ABORT_ROLLBACK,
                            QStringLiteral("la transaction en cours a été annulée par SQLite ; aucune instruction "
                                           "n’est plus exécutée avant sa fin"),
                            sql);
    if (const int injected = takeFault(sql))
        throw failure(injected,
                      QStringLiteral("défaillance simulée (%1)").arg(QString::fromUtf8(sqlite3_errstr(injected))), sql);

    int rc = SQLITE_OK;
    sqlite3_stmt *stmt = takeStatement(sql);
    if (!stmt) {
        const QByteArray utf8 = sql.toUtf8();
        const char *tail = nullptr;
        rc = sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &stmt, &tail);
        if (rc != SQLITE_OK)
            fail(sqlite3_extended_errcode(db), sql);
        if (!stmt) // only white space or comments
            return 0;
        if (tail && !QByteArray(tail).trimmed().isEmpty()) {
            sqlite3_finalize(stmt);
            throw DatabaseError(SQLITE_MISUSE, QStringLiteral("une seule instruction à la fois"), sql);
        }
    }
    // Back to the cache once run through; finalized when the run failed.
    struct Keeper
    {
        SqliteDatabase *db;
        const QString &sql;
        sqlite3_stmt *s;
        bool ok = false;
        ~Keeper()
        {
            if (ok)
                db->giveBack(sql, s);
            else
                sqlite3_finalize(s);
            db->noteTransactionEnd();
        }
    } keeper{this, sql, stmt};

    if (sqlite3_bind_parameter_count(stmt) != params.size())
        throw DatabaseError(SQLITE_RANGE,
                            QStringLiteral("%1 paramètre(s) attendu(s), %2 fourni(s)")
                                .arg(sqlite3_bind_parameter_count(stmt))
                                .arg(params.size()),
                            sql);
    for (int i = 0; i < params.size(); ++i)
        bind(stmt, i + 1, params.at(i), sql);

    {
        // The gate lets one statement run at a time, so the connection's own
        // lock can be held for the whole run: every column read of every row
        // then takes it again at no cost (it is recursive) instead of
        // locking and unlocking it each time.
        sqlite3_mutex *const lock = sqlite3_db_mutex(db);
        sqlite3_mutex_enter(lock);
        const struct Unlock
        {
            sqlite3_mutex *m;
            ~Unlock() { sqlite3_mutex_leave(m); }
        } unlock{lock};
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            if (onRow)
                onRow(stmt);
        }
    }
    if (rc != SQLITE_DONE)
        fail(sqlite3_extended_errcode(db), sql);
    const int changes = sqlite3_stmt_readonly(stmt) ? 0 : sqlite3_changes(db);
    // Read while the gate is still held: once it is let go another thread's
    // insert may run and the connection would answer that one's rowid.
    if (insertedRowid)
        *insertedRowid = changes > 0 ? qint64(sqlite3_last_insert_rowid(db)) : 0;
    keeper.ok = true;
    return changes;
}

sqlite3_stmt *SqliteDatabase::takeStatement(const QString &sql)
{
    QMutexLocker lock(&m_cacheMutex);
    return m_statements.take(sql);
}

void SqliteDatabase::giveBack(const QString &sql, sqlite3_stmt *stmt)
{
    constexpr int kKept = 64;
    // Reset, a statement holds no lock and no value of its last run.
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    QMutexLocker lock(&m_cacheMutex);
    if (m_statements.contains(sql)) { // the same statement ran twice at once
        sqlite3_finalize(stmt);
        return;
    }
    if (m_statements.size() >= kKept) {
        for (sqlite3_stmt *old : std::as_const(m_statements))
            sqlite3_finalize(old);
        m_statements.clear();
    }
    m_statements.insert(sql, stmt);
}

void SqliteDatabase::finalizeCached()
{
    QMutexLocker lock(&m_cacheMutex);
    for (sqlite3_stmt *stmt : std::as_const(m_statements))
        sqlite3_finalize(stmt);
    m_statements.clear();
}

QList<Row> SqliteDatabase::query(const QString &sql, const QVariantList &params)
{
    QList<Row> rows;
    // Read once the first row is there: a kept statement is prepared again
    // by its first step when the schema changed meanwhile (ALTER TABLE adds
    // a column to "SELECT *").
    int columns = -1;
    QStringList names;
    bool distinctNames = true;
    run(sql, params, [&](sqlite3_stmt *stmt) {
        if (columns < 0) {
            columns = sqlite3_column_count(stmt);
            for (int i = 0; i < columns; ++i)
                names.append(QString::fromUtf8(sqlite3_column_name(stmt, i)));
            distinctNames = QSet<QString>(names.cbegin(), names.cend()).size() == names.size();
        }
        // A row of distinct column names is filled without looking each
        // name up.
        Row row;
        row.reserve(columns);
        for (int i = 0; i < columns; ++i) {
            if (distinctNames)
                row.appendNew(names.at(i), columnValue(stmt, i));
            else
                row.insert(names.at(i), columnValue(stmt, i));
        }
        rows.append(std::move(row));
    });
    return rows;
}

void SqliteDatabase::forEachRow(const QString &sql, const QVariantList &params,
                                const std::function<void(const StatementRow &)> &fn)
{
    run(sql, params, [&](sqlite3_stmt *stmt) { fn(StatementRow(stmt)); });
}

int StatementRow::columnCount() const
{
    return sqlite3_column_count(m_stmt);
}

QString StatementRow::columnName(int column) const
{
    return QString::fromUtf8(sqlite3_column_name(m_stmt, column));
}

StatementRow::Kind StatementRow::kind(int column) const
{
    switch (sqlite3_column_type(m_stmt, column)) {
    case SQLITE_INTEGER: return Kind::Integer;
    case SQLITE_FLOAT: return Kind::Real;
    case SQLITE_TEXT: return Kind::Text;
    case SQLITE_BLOB: return Kind::Blob;
    default: return Kind::Null;
    }
}

qint64 StatementRow::integer(int column) const
{
    return sqlite3_column_int64(m_stmt, column);
}

double StatementRow::real(int column) const
{
    return sqlite3_column_double(m_stmt, column);
}

QString StatementRow::text(int column) const
{
    const QByteArrayView bytes = utf8(column);
    return QString::fromUtf8(bytes.data(), bytes.size());
}

QByteArrayView StatementRow::utf8(int column) const
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
    return QByteArrayView(text, sqlite3_column_bytes(m_stmt, column));
}

QVariant StatementRow::value(int column) const
{
    return columnValue(m_stmt, column);
}

QList<Row> SqliteDatabase::queryTable(const QString &table, const QStringList &columns, const QString &where,
                                      const QVariantList &whereArgs, const QString &orderBy, int limit)
{
    requireIdentifier(table);
    for (const QString &c : columns)
        requireIdentifier(c);
    QString sql = QStringLiteral("SELECT ")
        + (columns.isEmpty() ? QStringLiteral("*") : columns.join(QStringLiteral(", "))) + QStringLiteral(" FROM ")
        + table;
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where;
    if (!orderBy.isEmpty())
        sql += QStringLiteral(" ORDER BY ") + orderBy;
    if (limit >= 0)
        sql += QStringLiteral(" LIMIT %1").arg(limit);
    return query(sql, whereArgs);
}

QVariant SqliteDatabase::scalar(const QString &sql, const QVariantList &params)
{
    const QList<Row> rows = query(sql, params);
    if (rows.isEmpty() || rows.first().isEmpty())
        return {};
    return rows.first().entries().first().second;
}

int SqliteDatabase::execute(const QString &sql, const QVariantList &params)
{
    return run(sql, params);
}

qint64 SqliteDatabase::insert(const QString &table, const Row &row, ConflictRule rule)
{
    requireIdentifier(table);
    if (row.isEmpty())
        throw DatabaseError(SQLITE_MISUSE, QStringLiteral("insertion sans colonne dans %1").arg(table));
    QStringList marks;
    for (const QString &key : row.keys()) {
        requireIdentifier(key);
        marks.append(QStringLiteral("?"));
    }
    const QString sql = QLatin1String(conflictWord(rule)) + table + QStringLiteral(" (")
        + row.keys().join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") + marks.join(QStringLiteral(", "))
        + QStringLiteral(")");
    qint64 rowid = 0;
    run(sql, row.values(), {}, &rowid);
    return rowid;
}

int SqliteDatabase::update(const QString &table, const Row &values, const QString &where, const QVariantList &whereArgs)
{
    requireIdentifier(table);
    if (values.isEmpty())
        throw DatabaseError(SQLITE_MISUSE, QStringLiteral("mise à jour sans colonne dans %1").arg(table));
    QStringList sets;
    for (const QString &key : values.keys()) {
        requireIdentifier(key);
        sets.append(key + QStringLiteral(" = ?"));
    }
    QString sql = QStringLiteral("UPDATE ") + table + QStringLiteral(" SET ") + sets.join(QStringLiteral(", "));
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where;
    return execute(sql, values.values() + whereArgs);
}

int SqliteDatabase::remove(const QString &table, const QString &where, const QVariantList &whereArgs)
{
    requireIdentifier(table);
    QString sql = QStringLiteral("DELETE FROM ") + table;
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where;
    return execute(sql, whereArgs);
}

QList<Row> SqliteDatabase::tableInfo(const QString &table)
{
    requireIdentifier(table);
    return query(QStringLiteral("PRAGMA table_info(") + table + QStringLiteral(")"));
}

bool SqliteDatabase::tableExists(const QString &table)
{
    return !query(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' AND name=?"), {table}).isEmpty();
}

bool SqliteDatabase::indexExists(const QString &index)
{
    return !query(QStringLiteral("SELECT name FROM sqlite_master WHERE type='index' AND name=?"), {index}).isEmpty();
}

bool SqliteDatabase::columnExists(const QString &table, const QString &column)
{
    for (const Row &r : tableInfo(table))
        if (r.value(QStringLiteral("name")).toString() == column)
            return true;
    return false;
}

int SqliteDatabase::userVersion()
{
    return int(scalar(QStringLiteral("PRAGMA user_version")).toLongLong());
}

void SqliteDatabase::setUserVersion(int version)
{
    // PRAGMA takes no parameters; an int formatted here is not outside text.
    execute(QStringLiteral("PRAGMA user_version = %1").arg(version));
}

qint64 SqliteDatabase::totalChanges() const
{
    std::unique_lock lock(m_gateMutex);
    return m_db ? qint64(sqlite3_total_changes64(m_db)) : 0;
}

bool SqliteDatabase::inTransaction() const
{
    std::unique_lock lock(m_gateMutex);
    return m_db && sqlite3_get_autocommit(m_db) == 0 && m_owner == QThread::currentThreadId();
}

bool SqliteDatabase::isPlainIdentifier(const QString &name)
{
    // Looked at for every column of every row written: a plain loop, not a
    // regular expression.
    if (name.isEmpty())
        return false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name.at(i).unicode();
        const bool letter = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_';
        if (!letter && (i == 0 || c < u'0' || c > u'9'))
            return false;
    }
    return true;
}

void SqliteDatabase::injectFaultForTesting(int extendedCode, int count, const QString &sqlPrefix)
{
    injectFaultAfterForTesting(0, extendedCode, count, sqlPrefix);
}

void injectFaultAfterForTesting(int passing, int extendedCode, int count, const QString &sqlPrefix)
{
    QMutexLocker lock(&faultMutex());
    fault() = Fault{extendedCode, count, sqlPrefix, passing};
}

void SqliteDatabase::openReadOnlyForTesting(bool readOnly)
{
    g_openReadOnly = readOnly;
}

void SqliteDatabase::clearFaultsForTesting()
{
    QMutexLocker lock(&faultMutex());
    fault() = Fault{};
    g_openReadOnly = false;
}

void SqliteDatabase::setForeignWaitForTesting(int milliseconds)
{
    g_foreignWaitMs = milliseconds < 0 ? kForeignWaitMs : milliseconds;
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

QString SqliteDatabase::inList(qsizetype count)
{
    QString marks = QStringLiteral(" IN (");
    for (qsizetype i = 0; i < count; ++i)
        marks += i == 0 ? QStringLiteral("?") : QStringLiteral(", ?");
    return marks + QLatin1Char(')');
}

} // namespace ormelune
