#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace ormelune {

// What the floor rules read in a source file: its includes of our own headers,
// its string literals (comments left out, adjacent literals joined as the
// compiler joins them), and what the naming rules look at.
struct SourceInclude
{
    int line = 0;
    QString included; // relative to src/, as resolved
};

struct SourceLiteral
{
    int line = 0;
    QString text;
    // The literal is the key of a lookup: x.value("…"), x["…"],
    // x.contains("…"), bare or in QStringLiteral/QLatin1String.
    bool keyRead = false;
};

// A name or a statement of the code, where the naming rules look.
struct SourceWord
{
    int line = 0;
    QString text;
};

// A call as the failure-text rule reads it.
struct SourceCall
{
    int line = 0;
    QString name;
    // How the name is reached: ".", "->", "::" (then `qualifier` names what
    // stands before it) or empty for a plain name.
    QString reach;
    QString qualifier;
    // The name follows a type or another name (QString errorText() const):
    // a declaration, not a call.
    bool declared = false;
    // The calls whose parentheses enclose it, outermost first.
    QStringList enclosing;
};

struct SourceFile
{
    QString path; // relative to src/
    QList<SourceInclude> includes;
    QList<SourceLiteral> literals;
    // Identifiers that begin with an underscore and a lower-case letter.
    QList<SourceWord> underscored;
    // What stands at namespace scope outside namespace ormelune and is more
    // than a forward declaration or a macro: a definition, a variable, an
    // alias (its first words).
    QList<SourceWord> outsideNamespace;
    // Names of the code directly followed by "(": the functions called (or
    // declared) there, whatever qualifies them.
    QList<SourceWord> calls;
    // The same calls, each with how it is reached and what encloses it.
    QList<SourceCall> callSites;
    // Each "Row" of the code, told by what stands before it: "declared" after
    // class or struct (with or without a qualifier), "nested" after another
    // name's "::", else "used" (ormelune::Row included).
    QList<SourceWord> rowNames;
};

// Every .h and .cpp under srcRoot. An include is kept when it names a file of
// ours: beside the including file first, then from src/ (where the project
// writes them from). Generated and library headers are left out.
QList<SourceFile> scanSources(const QString &srcRoot);

// One file's text, for the tests of the scanner itself.
SourceFile scanSourceText(const QString &srcRoot, const QString &path, const QString &text);

} // namespace ormelune
