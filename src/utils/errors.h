#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <exception>

namespace ormelune {

// Base of every failure the program raises. Its text is French and is
// written either for the log (a fault of the program or a library's refusal,
// quoted as it stands) or for the grower, who sees it after a "❌". The
// audience is said where the failure is raised, never read from the text, so
// that code wrapping or quoting a failure asks `isForGrower()` and `reason()`.
class AppError : public std::exception
{
public:
    enum class Audience
    {
        Program,
        Grower
    };

    // For the grower, `text` is the reason alone: the message adds the mark.
    explicit AppError(QString text, Audience audience = Audience::Program)
        : m_message(audience == Audience::Grower ? QStringLiteral("❌ ") + text : text),
          m_reason(std::move(text)),
          m_audience(audience),
          m_utf8(m_message.toUtf8())
    {
        // A failure meant for the grower says so by its audience.
        Q_ASSERT_X(audience == Audience::Grower || !m_reason.trimmed().startsWith(QStringLiteral("❌")), "AppError",
                   qPrintable(m_reason));
    }
    // A failure written for the grower, `reason` without its mark.
    static AppError forGrower(QString reason) { return AppError(std::move(reason), Audience::Grower); }

    const QString &message() const noexcept { return m_message; }
    // The message without its "❌", for a message that quotes it after a
    // mark of its own; the message itself for a failure of the program.
    const QString &reason() const noexcept { return m_reason; }
    Audience audience() const noexcept { return m_audience; }
    // The message was written for the grower to read.
    bool isForGrower() const noexcept { return m_audience == Audience::Grower; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QString m_reason;
    Audience m_audience;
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
