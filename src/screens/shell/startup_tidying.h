#pragma once

#include "services/transfer/interrupted_import.h"

#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace ormelune {

class TidyingWindow;

// The start's tidying of what an earlier import left (InterruptedImport::
// tidyAtStart). Over a large collection the tidying and what follows it (the
// collection's copy among them) take minutes: from the moment the grower has
// answered about the import until the main window replaces it, a small
// window says what the start is doing and how far the tidying is, so the
// grower never faces a blank screen. Nothing else runs meanwhile.
class StartupTidying
{
public:
    // When an import left its marker, shows the window and draws it before
    // returning; otherwise shows nothing.
    StartupTidying();
    // The window goes.
    ~StartupTidying();
    StartupTidying(const StartupTidying &) = delete;
    StartupTidying &operator=(const StartupTidying &) = delete;

    // Runs the tidying (on a worker when the window is shown, its progress
    // drawn meanwhile) and returns what is left of it; never throws. The
    // window then stays, full, saying the collection is being opened.
    std::optional<InterruptedImport::LeftToTidy> run();

    // The main window is up: the tidying's window goes.
    void replacedBy(QWidget *window);

    // Test seam: runs on the worker before the tidying begins.
    static void setBeforeTidyingForTesting(std::function<void()> hook);

private:
    std::unique_ptr<TidyingWindow> m_window;
};

} // namespace ormelune
