#pragma once

#include <QString>
#include <exception>
#include <memory>

class QMainWindow;

namespace ormelune {

class BonsaiApp;

// The grower chose to quit at a start-up question: nothing was changed.
class StartupDeclined : public std::exception
{
public:
    const char *what() const noexcept override { return "start-up declined"; }
};

// The start-up sequence: each step ends before the next begins, and no window
// exists before the last one, but for the questions it must ask the grower
// (answered through ConfirmDialog, so tests queue the answers).
class Startup
{
public:
    // Runs every step and returns the shell, shown. A failed step throws an
    // AppError whose French message names the step and its cause; quitting
    // at a question throws StartupDeclined.
    static std::unique_ptr<BonsaiApp> run();

    // The shell, or, when start-up fails, a window saying which step failed
    // and why (the failure is also written to the console); nothing when the
    // grower chose to quit.
    static std::unique_ptr<QMainWindow> launch();
    static std::unique_ptr<QMainWindow> failureWindow(const QString &message);

    // The translators, the look and the focus ring, before any window of
    // the start (its questions included).
    static void prepareWindows();

    // The desktop asks no storage permission: completes at once.
    static void ensureStoragePermission();
};

} // namespace ormelune
