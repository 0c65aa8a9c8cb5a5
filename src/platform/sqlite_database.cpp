#include "platform/sqlite_database.h"

#include "platform/sqlite_fault_seam.h"
#include "utils/french_collation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QThread>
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

    const int access = SqliteSeams::opensReadOnly() ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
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
    SqliteSeams::noteStatement(sql);
    if (const int injected = SqliteSeams::takeFault(sql))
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

int SqliteDatabase::execute(const QString &sql, const QVariantList &params)
{
    return run(sql, params);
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

} // namespace ormelune
