#pragma once

#include <QLoggingCategory>
#include <QString>
#include <functional>

namespace ormelune {

Q_DECLARE_LOGGING_CATEGORY(lcOrmelune)

// The program's two log channels: the developer log (the "ormelune" logging
// category) and the console (standard output). Each line goes to exactly one.
// Tests install a sink to capture both.
class Log
{
public:
    enum class Channel { Developer, Console };
    using Sink = std::function<void(Channel, const QString &)>;

    static void dev(const QString &line);
    static void console(const QString &line);

    // Replaces the sink (an empty function restores the default output).
    // Lines are still printed when a sink is installed.
    static void setSink(Sink sink);
};

} // namespace ormelune
