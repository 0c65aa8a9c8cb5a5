#pragma once

#include "platform/pdf_open_error.h"
#include "platform/render_helper_protocol.h"

#include <chrono>

#include <QString>

namespace ormelune {

// Whether an imported PDF can be read, asked of a helper process so that a
// hostile file costs the helper, not the program; and how an import says
// how many it kept that the reader will refuse ("7 PDF importés, dont 2
// illisibles"): such files are kept (the grower may have another reader for
// them), but no success is claimed for them.
namespace PdfImportCheck {

// What opening the file gives: None when it opens with pages; Damaged for
// a PDF without pages or one the helper cannot open in time. A helper
// that cannot be started, or cannot confine itself on this machine, says
// nothing against the file (None). Blocks
// for up to kTimeLimit: call it off the interface thread.
PdfOpenError probe(const QString &absPath);

// "7 PDF importés, dont 2 illisibles et 1 protégé par un mot de passe."
// ("ajoutés" for files found in the library folder).
QString summary(int kept, int unreadable, int locked, bool added);
// "2 illisibles et 1 protégé par un mot de passe".
QString unreadableParts(int unreadable, int locked);

inline constexpr std::chrono::milliseconds kTimeLimit = RenderHelperProtocol::kPageTimeLimit;
// Processor time of its helper: a little more than the time limit, so
// that a helper left behind still ends.
inline constexpr int kCpuSeconds = 25;

} // namespace PdfImportCheck

} // namespace ormelune
