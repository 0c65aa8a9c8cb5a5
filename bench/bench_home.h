#pragma once

#include "grower_collection.h"
#include "storage/app_paths.h"

#include <QDir>
#include <QString>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace ormelune {

// Points the program's data root at `home` (a temporary folder of the
// benchmark), never at the user's own collection.
inline void useBenchHome(const QString &home)
{
    qputenv("HOME", home.toUtf8());
    qunsetenv("USERPROFILE");
    qunsetenv("BONSAI_DATA_PATH");
    qputenv("XDG_CONFIG_HOME", (home + "/.config").toUtf8());
    qputenv("XDG_DATA_HOME", (home + "/.local/share").toUtf8());
    QDir().mkpath(home + "/Documents");
    AppPaths::init();
}

// What a benchmark's main() sets before it makes its application object:
// windows drawn offscreen unless QT_QPA_PLATFORM names a platform, and the
// program's info lines kept out of what the benchmark prints.
inline void prepareBenchProcess()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_LOGGING_RULES", "ormelune.info=false");
}

// The count given as argument `index` (at least 1), else `fallback`.
inline int countArg(int argc, char **argv, int index, int fallback)
{
    return argc > index ? std::max(1, std::atoi(argv[index])) : fallback;
}

// The seed given as argument `index`, else `fallback`.
inline quint32 seedArg(int argc, char **argv, int index, quint32 fallback)
{
    return argc > index ? quint32(std::strtoul(argv[index], nullptr, 10)) : fallback;
}

// The order of the works named as argument `index` ("random" when absent);
// none, with the usage told, for another word.
inline std::optional<GrowerCollection::WorkOrder> orderArg(int argc, char **argv, int index)
{
    const auto order =
        GrowerCollection::orderNamed(argc > index ? QString::fromLocal8Bit(argv[index]) : QStringLiteral("random"));
    if (!order)
        std::fprintf(stderr, "order: random or date\n");
    return order;
}

} // namespace ormelune
