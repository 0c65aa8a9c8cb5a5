#pragma once

#include <QCoreApplication>
#include <QStringList>
#include <QtTest>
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

// Child side: takes the parent's data root, opens its database and runs
// `work` with the step boundary whose `killAt`-th call kills the process.
// 0 when `work` ends; 2, its failure warned, when it throws.
int runChild(int killAt, const std::function<void(const std::function<void()> &boundary)> &work);

// The main() of a test that kills a child: run as "--crash-child" followed
// by the child's arguments, it is that child (`child` given those); run
// otherwise, it runs the slots of `Test`.
template <typename Test>
int testMain(int argc, char **argv, const std::function<int(const QStringList &args)> &child)
{
    QCoreApplication app(argc, argv);
    if (argc >= 2 && qstrcmp(argv[1], "--crash-child") == 0) {
        QStringList args;
        for (int i = 2; i < argc; ++i)
            args << QString::fromLocal8Bit(argv[i]);
        return child(args);
    }
    Test test;
    return QTest::qExec(&test, argc, argv);
}

} // namespace CrashChild

} // namespace ormelune
