/*
 * Keeps the process-wide list of reset functions, which resetAll() runs in enrolment order.
 */
#include "utils/seam.h"

#include <vector>

namespace ormelune {

namespace {

std::mutex &enrolledMutex()
{
    static std::mutex m;
    return m;
}

std::vector<void (*)()> &enrolled()
{
    static std::vector<void (*)()> resets;
    return resets;
}

} // namespace

void Seams::enrol(void (*reset)())
{
    const std::lock_guard lock(enrolledMutex());
    enrolled().push_back(reset);
}

void Seams::resetAll()
{
    std::vector<void (*)()> resets;
    {
        const std::lock_guard lock(enrolledMutex());
        // A copy, not a move: each seam enrols once, so its reset must stay listed.
        resets = enrolled();
    }
    for (void (*reset)() : resets)
        reset();
}

} // namespace ormelune
