#pragma once

#include <QHash>
#include <QList>
#include <QSet>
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
    // The function whose body holds it ("Class::method", "helper"); empty
    // outside any.
    QString function;
    // The statement a "+" builds from it, as the program runs it: the texts
    // of the literals joined ("UPDATE bonsai " + QStringLiteral("SET …")),
    // each name added written as {name} ("INSERT INTO " + kTable → "INSERT
    // INTO {kTable}"). Set on the literal that begins it.
    QString expression;
    // The literal is a later piece of an expression begun before it.
    bool continued = false;
    // Outside any function, the name it is given: a constant, an array of
    // statements (const QString kSql = "…"), so that the functions naming
    // it are the ones that run it.
    QString holder;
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
    // The function whose body holds it; empty outside any.
    QString function;
    // What a "." or "->" call is made on: a name (db, repo), or a call's
    // qualified name and "()" (database(), PhotoRepository::instance()).
    QString receiver;
    // The tokens of its first argument; a literal as '"' and its text.
    QStringList firstArgument;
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
    // Each function defined in the file, by its qualified name.
    QList<SourceWord> functions;
    // Names given a literal (const QString kTable = QStringLiteral("x")),
    // with that literal's text: outside any function, and by function for
    // those given in one, which stand for it there only.
    QHash<QString, QString> constants;
    QHash<QString, QHash<QString, QString>> localConstants;
    // Names that stand for the connection by their type (SqliteDatabase &x,
    // std::shared_ptr<SqliteDatabase> x, auto x = …database()) or as a
    // generic lambda's parameter (auto &x).
    QSet<QString> databaseHandles;
    // The lines that define ORMELUNE_CORE_BUILD, which opens the core's
    // private headers.
    QList<int> coreBuildDefinitions;
    // Each name of the code, with the functions whose bodies use it.
    QHash<QString, QSet<QString>> functionsNaming;
};

// Every .h and .cpp under srcRoot. An include is kept when it names a file of
// ours: beside the including file first, then from src/ (where the project
// writes them from), then from src/core_private/, whose files are read under
// the path the core includes them by. Generated and library headers are left
// out.
QList<SourceFile> scanSources(const QString &srcRoot);

// One file's text, for the tests of the scanner itself.
SourceFile scanSourceText(const QString &srcRoot, const QString &path, const QString &text);

} // namespace ormelune
