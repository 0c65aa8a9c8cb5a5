#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

namespace ormelune {

// Base of every failure the program raises. The message is French; one the
// grower must see is written beginning with "❌". The error notes that mark
// once, as it is made, so that code wrapping or quoting a failure asks
// `isForGrower()` and `reason()` instead of reading the text.
class AppError : public std::exception
{
public:
    explicit AppError(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8())
    {
        static const QString mark = QStringLiteral("❌");
        QString rest = m_message.trimmed();
        while (rest.startsWith(mark)) {
            m_forGrower = true;
            rest = rest.mid(mark.size()).trimmed();
        }
        m_reason = m_forGrower ? rest : m_message;
    }
    const QString &message() const noexcept { return m_message; }
    // The message without its "❌", for a message that quotes it after a
    // mark of its own; the message itself when it carries none.
    const QString &reason() const noexcept { return m_reason; }
    // The message was written for the grower to read.
    bool isForGrower() const noexcept { return m_forGrower; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QString m_reason;
    bool m_forGrower = false;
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

// Why `e` happened, without the "❌" of a failure written for the grower: for
// a message that wraps it after a mark of its own.
inline QString reasonText(const std::exception &e)
{
    if (auto app = dynamic_cast<const AppError *>(&e))
        return app->reason();
    return QString::fromUtf8(e.what());
}

} // namespace ormelune
