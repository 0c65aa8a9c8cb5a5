#pragma once

#include <QStringList>
#include <optional>

class QTextStream;

namespace ormelune {

// The program's command-line options, read before any window exists so that
// --help and --version work without a display.
namespace CommandLine {

// Handles the options in args (args[0] is the program). Returns the exit code
// when the program must stop there (help or version printed to out, an
// unknown option reported to err), nothing when it goes on to its window.
std::optional<int> handle(const QStringList &args, QTextStream &out, QTextStream &err);

} // namespace CommandLine

} // namespace ormelune
