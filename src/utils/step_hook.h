#pragma once

#include <functional>
#include <mutex>
#include <utility>

namespace ormelune {

// A seam of the kill tests: a long write names each step it reaches, and a
// test may stop the process there (or fail the step). Set from the test's
// thread, reached on the worker that does the write: read under its mutex,
// called outside it.
template <typename Step = const char *>
class StepHook
{
public:
    void set(std::function<void(Step)> hook)
    {
        const std::lock_guard lock(m_mutex);
        m_hook = std::move(hook);
    }

    void reached(Step step) const
    {
        std::function<void(Step)> hook;
        {
            const std::lock_guard lock(m_mutex);
            hook = m_hook;
        }
        if (hook)
            hook(step);
    }

private:
    mutable std::mutex m_mutex;
    std::function<void(Step)> m_hook;
};

} // namespace ormelune
