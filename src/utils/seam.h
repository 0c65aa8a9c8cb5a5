#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

namespace ormelune {

// The points where a test stands in for the machine: a hook at a step of a
// long write (where a kill test stops the process), a fault to inject, a
// limit or a delay made small, a probe of the disk. Each is process-global,
// set from the test's thread and read on whatever worker reaches it, so it
// is read under its own mutex and called outside it. Every seam set since
// the last Seams::resetAll() goes back to the program's own behaviour there:
// the tests' environment calls it when it ends, so no test function leaves
// a seam set for the next one.
namespace Seams {

void resetAll();
// Called once by each seam the first time it is set.
void enrol(void (*reset)());

} // namespace Seams

// Declared in one line in the .cpp that reads it, with a tag of its own:
//     ORMELUNE_SEAM(StepHook, void(const char *step));
//     ORMELUNE_SEAM(FaultCount, int);
// A function type holds a std::function (empty: not set); any other type a
// std::optional (empty: the program's own value).
template <typename Tag, typename T>
class Seam
{
public:
    using Value = std::conditional_t<std::is_function_v<T>, std::function<T>, std::optional<T>>;

    static Value get()
    {
        State &s = state();
        const std::lock_guard lock(s.mutex);
        return s.value;
    }

    static void set(Value value)
    {
        static std::once_flag enrolled;
        std::call_once(enrolled, [] { Seams::enrol(&reset); });
        State &s = state();
        const std::lock_guard lock(s.mutex);
        s.value = std::move(value);
    }

    static void reset()
    {
        State &s = state();
        const std::lock_guard lock(s.mutex);
        s.value = Value{};
    }

    // A hook's call, when one is set (outside the lock: it may block, stop
    // the process, or set a seam itself).
    template <typename... Args>
    static void reached(Args &&...args) requires std::is_function_v<T>
    {
        if (const Value hook = get())
            hook(std::forward<Args>(args)...);
    }

    // The value set, or the program's own.
    template <typename U = T>
    requires(!std::is_function_v<U>) static U valueOr(std::type_identity_t<U> fallback)
    {
        return get().value_or(std::move(fallback));
    }

    // Reads and changes the value in one step, for a fault that counts its
    // uses down while several workers may meet it.
    template <typename Change>
    static auto update(Change &&change)
    {
        State &s = state();
        const std::lock_guard lock(s.mutex);
        return std::forward<Change>(change)(s.value);
    }

    // For a count of failures to inject: true, and one fewer left, while
    // some remain.
    static bool takeOne() requires std::is_integral_v<T>
    {
        return update([](Value &left) {
            if (!left || *left <= 0)
                return false;
            --*left;
            return true;
        });
    }

private:
    struct State
    {
        std::mutex mutex;
        Value value;
    };

    static State &state()
    {
        static State s;
        return s;
    }
};

} // namespace ormelune

// A seam with a tag of its own, in the current namespace (an anonymous one
// in the .cpp that reads it).
#define ORMELUNE_SEAM(Name, ...) using Name = ::ormelune::Seam<struct Name##Tag, __VA_ARGS__>
