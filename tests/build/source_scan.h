#pragma once

#include <QList>
#include <QString>

namespace ormelune {

// What the floor rules read in a source file: its includes of our own headers
// and its string literals, with comments left out and adjacent literals joined
// as the compiler joins them.
struct SourceInclude
{
    int line = 0;
    QString included; // relative to src/, as resolved
};

struct SourceLiteral
{
    int line = 0;
    QString text;
};

struct SourceFile
{
    QString path; // relative to src/
    QList<SourceInclude> includes;
    QList<SourceLiteral> literals;
};

// Every .h and .cpp under srcRoot. An include is kept when it names a file of
// ours: beside the including file first, then from src/ (where the project
// writes them from). Generated and library headers are left out.
QList<SourceFile> scanSources(const QString &srcRoot);

// One file's text, for the tests of the scanner itself.
SourceFile scanSourceText(const QString &srcRoot, const QString &path, const QString &text);

} // namespace ormelune
