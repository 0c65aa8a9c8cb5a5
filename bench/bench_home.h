#pragma once

#include "grower_collection.h"
#include "platform/clock.h"
#include "storage/app_paths.h"
#include "storage/database_core.h"

#include <QDir>
#include <QString>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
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

// A benchmark over the grower's generated collection, as its arguments
// [runs=3] [seed=20260315] [order=random|date] ask: the collection made in
// a temporary home, the clock back to now and its shape printed.
struct GrowerBench
{
    int runs = 3;
    quint32 seed = 20260315;
    GrowerCollection::WorkOrder order{};
    QTemporaryDir home;
    GrowerCollection::Shape shape;
};

// None, with the usage told, for an order it does not know.
inline std::unique_ptr<GrowerBench> startGrowerBench(int argc, char **argv)
{
    const std::optional<GrowerCollection::WorkOrder> order = orderArg(argc, argv, 3);
    if (!order)
        return nullptr;
    auto bench = std::make_unique<GrowerBench>();
    bench->runs = countArg(argc, argv, 1, bench->runs);
    bench->seed = seedArg(argc, argv, 2, bench->seed);
    bench->order = *order;
    useBenchHome(bench->home.path());
    auto db = DatabaseCore::instance().database();
    GrowerCollection::make(*db, bench->seed, bench->order);
    Clock::reset();
    bench->shape = GrowerCollection::shapeOf(*db);
    GrowerCollection::print(bench->shape, bench->seed, bench->order);
    return bench;
}

} // namespace ormelune
