#pragma once

#include <QStringList>
#include <functional>
#include <optional>

namespace ormelune {

class TestEnv;

// A crash at a chosen moment: the test runs its own executable again as a
// child on the same data root, which kills itself (SIGKILL) at the n-th step
// boundary of what it does; the test then plays the next start.
namespace CrashChild {

// Parent side: runs this executable with `args` on `env`'s data root and
// waits for it. The exit code when the child ended by itself; none when it
// was killed. A child that does not end in two minutes is killed and
// reported as exit code -1.
std::optional<int> run(const TestEnv &env, const QStringList &args);

// Child side: takes the parent's data root (its home, configuration and
// executable folders) and resolves it.
void adoptParentRoot();

// Child side: a step boundary to call at each step; its `killAt`-th call
// kills the process.
std::function<void()> killAtStep(int killAt);

} // namespace CrashChild

} // namespace ormelune
