#pragma once

#include "services/transfer/interrupted_import.h"

#include <functional>
#include <optional>

namespace ormelune {

// The start's tidying of what an earlier import left (InterruptedImport::
// tidyAtStart). Over a large collection it takes minutes: it runs on a worker
// while a small window shows how far it is, so the grower never faces a
// window left blank. Nothing else runs meanwhile.
class StartupTidying
{
public:
    // Runs the tidying and returns what is left of it; never throws.
    static std::optional<InterruptedImport::LeftToTidy> run();

    // Test seam: runs on the worker before the tidying begins.
    static void setBeforeTidyingForTesting(std::function<void()> hook);
};

} // namespace ormelune
