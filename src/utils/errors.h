#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

// Base of every failure the program raises. The message is French; one the
// user must see begins with "❌".
class AppError : public std::exception
{
public:
    explicit AppError(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}
    const QString &message() const noexcept { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// A call made before the state it needs exists ("AppPaths.init() non appelé").
class StateError : public AppError
{
public:
    using AppError::AppError;
};

// Readable text of any exception, for log lines.
inline QString errorText(const std::exception &e)
{
    if (auto app = dynamic_cast<const AppError *>(&e))
        return app->message();
    return QString::fromUtf8(e.what());
}
