#pragma once

#include <QLoggingCategory>
#include <QString>
#include <functional>
#include <source_location>
#include <string_view>

namespace ormelune {

Q_DECLARE_LOGGING_CATEGORY(lcOrmelune)

// The program's two log channels: the developer log and the console (standard
// output). Each line goes to exactly one. Tests install a sink to capture both.
//
// A developer line lands in the logging category of the folder its caller
// stands in ("ormelune.storage", "ormelune.services.care", "ormelune.screens.pdf"…),
// so a support session can turn one subsystem's lines on or off with
// QT_LOGGING_RULES; a caller outside src/ keeps the "ormelune" category.
// The mark a line starts with gives its level there: "❌" a failure
// (critical), "⚠️" or "🚨" a problem the program got over (warning), any
// other an information — so a rule can silence the information and keep the
// warnings.
class Log
{
public:
    enum class Channel
    {
        Developer,
        Console
    };
    using Sink = std::function<void(Channel, const QString &)>;

    static void dev(const QString &line, const std::source_location &where = std::source_location::current());
    static void console(const QString &line);

    // Replaces the sink (an empty function restores the default output).
    // Lines are still printed when a sink is installed, and the sink receives
    // every developer line whatever the logging rules say.
    static void setSink(Sink sink);

    // The level of a developer line, from the mark it starts with.
    static QtMsgType severityOf(const QString &line);

    // The category of a source file, from its path as the compiler names it.
    static const QLoggingCategory &categoryFor(std::string_view sourceFile);
};

} // namespace ormelune
