#pragma once

#include <QLoggingCategory>
#include <QString>
#include <functional>
#include <string_view>

namespace ormelune {

Q_DECLARE_LOGGING_CATEGORY(lcOrmelune)

// The program's two log channels: the developer log (Qt's message output) and
// the console (standard output, the lines a grower sees in a terminal). Each
// line goes to exactly one, at the level its caller says. Tests install a sink
// to capture both.
//
// A line lands in the logging category of the folder its caller stands in
// ("ormelune.storage", "ormelune.services.care", "ormelune.screens.pdf"…),
// whatever its channel, so a support session can turn one subsystem's lines
// on or off, or keep only its warnings, with QT_LOGGING_RULES; a caller
// outside src/ has the "ormelune" category. The mark a line starts with ("❌",
// "⚠️"…) is decoration for the reader: the level is the one written at the
// call.
//
// Write lines with the macros, which make the line only when its category
// lets its level through (or a test's sink listens):
//
//   LOG_CONSOLE(Warning, "⚠️ Dossier introuvable : " + path);
//   LOG_DEV(Info, QStringLiteral("🧱 Substrat inséré → uuid=%1").arg(uuid));
class Log
{
public:
    enum class Channel
    {
        Developer,
        Console
    };
    enum class Level
    {
        Debug,
        Info,
        Warning,
        Critical
    };
    using Sink = std::function<void(Channel, const QString &)>;

    // Whether a line of this level in this category is to be made at all.
    static bool wanted(const QLoggingCategory &category, Level level);

    // Writes a line already made. Prefer the macros; this is for code that
    // logs on behalf of a caller whose category it was given.
    static void write(const QLoggingCategory &category, Channel channel, Level level, const QString &line);

    // Replaces the sink (an empty function restores the default output).
    // Lines are still printed when a sink is installed, and the sink receives
    // every line whatever the logging rules say.
    static void setSink(Sink sink);

    // The category of a source file, from its path as the compiler names it.
    static const QLoggingCategory &categoryFor(std::string_view sourceFile);
};

} // namespace ormelune

// The category is worked out once per call site; the line's arguments are
// evaluated only when the line is wanted.
#define ORMELUNE_LOG_LINE(channel, level, ...)                                                                         \
    do {                                                                                                               \
        static const QLoggingCategory &ormeluneLogCategory = ::ormelune::Log::categoryFor(__FILE__);                   \
        if (::ormelune::Log::wanted(ormeluneLogCategory, ::ormelune::Log::Level::level))                               \
            ::ormelune::Log::write(ormeluneLogCategory, ::ormelune::Log::Channel::channel,                             \
                                   ::ormelune::Log::Level::level, QString(__VA_ARGS__));                               \
    } while (false)

#define LOG_CONSOLE(level, ...) ORMELUNE_LOG_LINE(Console, level, __VA_ARGS__)
#define LOG_DEV(level, ...) ORMELUNE_LOG_LINE(Developer, level, __VA_ARGS__)
