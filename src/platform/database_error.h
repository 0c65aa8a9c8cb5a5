#pragma once

#include "utils/errors.h"

#include <QString>

namespace ormelune {

// A failure reported by SQLite: its extended result code and its own message
// travel with the (French) text meant for logs or for the user.
class DatabaseError : public AppError
{
public:
    DatabaseError(int extendedCode, QString sqliteMessage, QString sql = {});
    // Same code and SQLite message, with a message of its own.
    DatabaseError(int extendedCode, QString sqliteMessage, QString sql, QString message,
                  Audience audience = Audience::Program);

    int code() const noexcept { return m_code; }               // extended result code
    int primaryCode() const noexcept { return m_code & 0xff; } // SQLITE_FULL, SQLITE_CORRUPT…
    const QString &sqliteMessage() const noexcept { return m_sqliteMessage; }
    const QString &sql() const noexcept { return m_sql; }
    // The errno value of the system call SQLite saw fail (opening or reading a
    // file), 0 when none is known: tells a full disk from a refused permission.
    int systemError() const noexcept { return m_systemError; }
    void setSystemError(int error) noexcept { m_systemError = error; }

private:
    int m_code;
    int m_systemError = 0;
    QString m_sqliteMessage;
    QString m_sql;
};

} // namespace ormelune
