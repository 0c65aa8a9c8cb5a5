#pragma once

#include <QString>
#include <memory>

class BonsaiApp;
class QMainWindow;

// The start-up sequence: each step ends before the next begins, and no window
// exists before the last one.
class Startup
{
public:
    // Runs every step and returns the shell, shown. A failed step throws an
    // AppError whose French message names the step and its cause.
    static std::unique_ptr<BonsaiApp> run();

    // The shell, or, when start-up fails, a window saying which step failed
    // and why (the failure is also written to the console).
    static std::unique_ptr<QMainWindow> launch();
    static std::unique_ptr<QMainWindow> failureWindow(const QString &message);

    // The desktop asks no storage permission: completes at once.
    static void ensureStoragePermission();
};
