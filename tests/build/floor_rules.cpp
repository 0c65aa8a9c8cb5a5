/*
 * Checks the layout and coding rules of a source tree on SourceFile records, whose includes,
 * literals, calls and names are already extracted. Each rule is a separate function that walks the
 * files and returns its findings, an empty list meaning the rule holds; the path's folders decide
 * which files it concerns. Two rules also read an allow list from disk and report entries that no
 * longer excuse anything, so the lists shrink with the code. schemaColumns() yields names in the
 * form rowReadsInInterface() takes, and describe() turns findings into text.
 */
#include "build/floor_rules.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <tuple>

namespace ormelune {

namespace {

// Lower than every real floor, so an include from outside the layout, such as <QFile>, never
// counts as an upward one.
constexpr int noFloor = -1;

// "utils/row.h" gives "utils"; a file at the root, such as "main.cpp", gives an empty string,
// which is on no floor.
QString topFolder(const QString &path)
{
    const qsizetype slash = path.indexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : path.left(slash);
}

// A higher number is a higher floor. utils and platform share floor 0, so either may include the
// other.
int floorOf(const QString &path)
{
    static const QHash<QString, int> floors{{QStringLiteral("utils"), 0},        {QStringLiteral("platform"), 0},
                                            {QStringLiteral("models"), 1},       {QStringLiteral("storage"), 2},
                                            {QStringLiteral("repositories"), 3}, {QStringLiteral("services"), 4},
                                            {QStringLiteral("widgets"), 5},      {QStringLiteral("screens"), 6}};
    return floors.value(topFolder(path), noFloor);
}

// These files sit at the root and have no top folder, so without the exemption upwardIncludes()
// would report them as standing on no floor.
bool isEntryPoint(const QString &path)
{
    return path == QLatin1String("main.cpp") || path == QLatin1String("render_main.cpp");
}

// "screens/care/x.h" → "care"; empty outside the screens.
QString screenSubsystem(const QString &path)
{
    // A file directly under screens/ has only two parts and gives an empty name too, so
    // crossScreenIncludes() passes over it, as includer and as included.
    const QStringList parts = path.split(QLatin1Char('/'));
    return parts.size() > 2 && parts.first() == QLatin1String("screens") ? parts.at(1) : QString();
}

// "services/care/x.h" → "care"; empty outside the services' subfolders.
QString serviceSubsystem(const QString &path)
{
    // Likewise a file directly under services/ belongs to no subsystem, and serviceCircles() sees
    // no edge through it.
    const QStringList parts = path.split(QLatin1Char('/'));
    return parts.size() > 2 && parts.first() == QLatin1String("services") ? parts.at(1) : QString();
}

bool isInterface(const QString &path)
{
    const QString top = topFolder(path);
    return top == QLatin1String("widgets") || top == QLatin1String("screens");
}

} // namespace

// Compares the floor of each file with that of each header it includes; the same floor or a lower
// one is allowed. A file of models (1) that includes a storage header (2) is a finding, the
// reverse is not.
QList<FloorFinding> upwardIncludes(const QList<SourceFile> &files)
{
    QList<FloorFinding> findings;
    for (const SourceFile &file : files) {
        if (isEntryPoint(file.path))
            continue;
        const int floor = floorOf(file.path);
        // One finding stands for the whole file. Going on with -1 would report each include that
        // does have a floor.
        if (floor == noFloor) {
            findings.append({file.path, 1, QStringLiteral("this folder stands on no floor of the layout")});
            continue;
        }
        for (const SourceInclude &include : file.includes) {
            if (floorOf(include.included) > floor)
                findings.append(
                    {file.path, include.line,
                     QStringLiteral("includes %1, a floor below %2/").arg(include.included, topFolder(file.path))});
        }
    }
    return findings;
}

// Reports a repository that includes another repository's header. Only names ending in
// _repository.h or _writes.h count, so other shared headers of the folder stay free to include.
QList<FloorFinding> repositoriesUsingRepositories(const QList<SourceFile> &files)
{
    QList<FloorFinding> findings;
    // bonsai_writes.h is bonsai_repository's own, and so are the files of
    // the repository split along a seam (travail_repository_mix.cpp).
    const auto stem = [](const QString &path) {
        // Takes the file name up to its first dot, then maps a _writes name to its repository:
        // "repositories/bonsai_writes.h" gives "bonsai_writes", loses the 7 characters of
        // "_writes" and becomes "bonsai_repository".
        QString name = path.section(QLatin1Char('/'), -1).section(QLatin1Char('.'), 0, 0);
        if (name.endsWith(QLatin1String("_writes")))
            name = name.chopped(7) + QStringLiteral("_repository");
        return name;
    };
    for (const SourceFile &file : files) {
        if (topFolder(file.path) != QLatin1String("repositories"))
            continue;
        for (const SourceInclude &include : file.includes) {
            // The last condition lets a split file include its parent: "travail_repository_mix"
            // starts with "travail_repository_". The added underscore keeps a repository whose
            // name merely begins with the same letters from being excused.
            if (topFolder(include.included) == QLatin1String("repositories")
                && (include.included.endsWith(QLatin1String("_repository.h"))
                    || include.included.endsWith(QLatin1String("_writes.h")))
                && stem(include.included) != stem(file.path)
                && !stem(file.path).startsWith(stem(include.included) + QLatin1Char('_')))
                findings.append(
                    {file.path, include.line,
                     QStringLiteral("includes %1: another repository, a service's to call").arg(include.included)});
        }
    }
    return findings;
}

// Finds two ways round the private folder: naming core_private/ in an include, and defining the
// core's build macro by hand. Unlike most rules here, it looks at every file given, whatever its
// folder.
QList<FloorFinding> privateHeadersForced(const QList<SourceFile> &files)
{
    QList<FloorFinding> findings;
    for (const SourceFile &file : files) {
        for (const SourceInclude &include : file.includes)
            if (topFolder(include.included) == QLatin1String("core_private"))
                findings.append({file.path, include.line,
                                 QStringLiteral("includes %1 by the private folder's path: the core includes it by "
                                                "the folder it serves, and no other library may")
                                     .arg(include.included)});
        for (int line : file.coreBuildDefinitions)
            findings.append(
                {file.path, line, QStringLiteral("defines ORMELUNE_CORE_BUILD, which only the core's build gives")});
    }
    // Includes and definitions were gathered one after the other, so sorting puts them back in
    // line order. The message breaks ties, which keeps the result the same from run to run when
    // two findings share a line.
    std::sort(findings.begin(), findings.end(), [](const FloorFinding &a, const FloorFinding &b) {
        return std::tie(a.file, a.line, a.what) < std::tie(b.file, b.line, b.what);
    });
    return findings;
}

// Builds a graph of which services subfolder includes which, then reports each include that lies
// on a circle. If care includes stock, stock includes plan and plan includes care, all three
// includes are reported, since any of them could be the one to cut.
QList<FloorFinding> serviceCircles(const QList<SourceFile> &files)
{
    QHash<QString, QSet<QString>> uses; // subsystem → the subsystems it includes
    for (const SourceFile &file : files) {
        const QString from = serviceSubsystem(file.path);
        for (const SourceInclude &include : file.includes) {
            const QString to = serviceSubsystem(include.included);
            if (!from.isEmpty() && !to.isEmpty() && to != from)
                uses[from].insert(to);
        }
    }
    // Walks the graph from `start` with a stack until it meets `goal`. `seen` is what ends the
    // walk when it enters a circle that does not contain the goal. value() gives an empty set for
    // a subsystem that includes no other.
    const auto reaches = [&uses](const QString &start, const QString &goal) {
        QSet<QString> seen{start};
        QStringList todo{start};
        while (!todo.isEmpty()) {
            for (const QString &next : uses.value(todo.takeLast())) {
                if (next == goal)
                    return true;
                if (!seen.contains(next)) {
                    seen.insert(next);
                    todo.append(next);
                }
            }
        }
        return false;
    };

    QList<FloorFinding> findings;
    // A second pass is needed: whether an include closes a circle is known only once the edges of
    // all files are in `uses`.
    for (const SourceFile &file : files) {
        const QString from = serviceSubsystem(file.path);
        if (from.isEmpty())
            continue;
        for (const SourceInclude &include : file.includes) {
            const QString to = serviceSubsystem(include.included);
            // This include is itself the edge from `from` to `to`, so a path back from `to`
            // completes the circle.
            if (!to.isEmpty() && to != from && reaches(to, from))
                findings.append({file.path, include.line,
                                 QStringLiteral("includes %1: services/%2 reaches back into services/%3, a circle")
                                     .arg(include.included, to, from)});
        }
    }
    std::sort(findings.begin(), findings.end(), [](const FloorFinding &a, const FloorFinding &b) {
        return std::tie(a.file, a.line) < std::tie(b.file, b.line);
    });
    return findings;
}

// Reports an include from one screens subfolder into another unless the allow list names that
// exact pair of file and header. Files of screens/shell may include any screen; including a shell
// header from another screen is still a finding.
QList<FloorFinding> crossScreenIncludes(const QList<SourceFile> &files, const QString &allowListPath)
{
    QList<FloorFinding> findings;
    const QString listName = allowListPath.section(QLatin1Char('/'), -1);
    QHash<QString, int> allowed; // "file: included" → line in the list
    QFile list(allowListPath);
    if (!list.open(QIODevice::ReadOnly | QIODevice::Text)) {
        findings.append({listName, 0, QStringLiteral("the allow list cannot be read")});
        return findings;
    }
    // Two paths without spaces, as in "screens/care/a.cpp: screens/tree/b.h". The key is rebuilt
    // below with a single space, so extra spaces in the list do not matter.
    static const QRegularExpression entry(QStringLiteral(R"(^(\S+):\s+(\S+)$)"));
    int lineNumber = 0;
    while (!list.atEnd()) {
        // Counted before blank and comment lines are skipped, so the number is the one an editor
        // shows. If an entry is repeated, the hash keeps the later line.
        ++lineNumber;
        const QString line = QString::fromUtf8(list.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QRegularExpressionMatch match = entry.match(line);
        if (!match.hasMatch())
            findings.append({listName, lineNumber, QStringLiteral("not a \"file: included\" line: %1").arg(line)});
        else
            allowed.insert(match.captured(1) + QStringLiteral(": ") + match.captured(2), lineNumber);
    }

    // Gathers the cross-screen includes met, allowed or not; an allowed entry absent from it at
    // the end is stale. Shell files are skipped before this, so an entry for one is always
    // reported as stale.
    QSet<QString> seen;
    for (const SourceFile &file : files) {
        const QString from = screenSubsystem(file.path);
        if (from.isEmpty() || from == QLatin1String("shell"))
            continue;
        for (const SourceInclude &include : file.includes) {
            const QString to = screenSubsystem(include.included);
            if (to.isEmpty() || to == from)
                continue;
            const QString key = file.path + QStringLiteral(": ") + include.included;
            seen.insert(key);
            if (!allowed.contains(key))
                findings.append({file.path, include.line,
                                 QStringLiteral("includes %1: screens/%2 reaches into screens/%3")
                                     .arg(include.included, from, to)});
        }
    }
    for (auto it = allowed.cbegin(); it != allowed.cend(); ++it) {
        if (!seen.contains(it.key()))
            findings.append(
                {listName, it.value(), QStringLiteral("no such include any more, remove the line: %1").arg(it.key())});
    }
    // The stale entries come out of a QHash in no fixed order, so the sort is what makes the
    // report repeatable.
    std::sort(findings.begin(), findings.end(), [](const FloorFinding &a, const FloorFinding &b) {
        return std::tie(a.file, a.line) < std::tie(b.file, b.line);
    });
    return findings;
}

// Tests the start of the literal, in any letter case. "UPDATE trees SET" and a bare "UPDATE "
// match, "Update the list" does not, because SET must follow the table name. "COMMIT;" matches but
// "commit changes" does not, because nothing else may follow.
bool looksLikeSql(const QString &literal)
{
    // Each statement by the words that must follow its verb, so that a label
    // or an object name starting with "delete" or "update" is not taken for
    // one. A verb alone with its space ("SELECT ", "UPDATE ") opens a
    // statement built piece by piece.
    static const QRegularExpression statement(
        QStringLiteral(R"(^\s*(?:)"
                       R"(SELECT(?:\s|$))"
                       R"(|(?:INSERT|REPLACE)\s+(?:OR\s+\w+\s+)?INTO\b)"
                       R"(|UPDATE\s+(?:OR\s+\w+\s+)?(?:\S+\s+SET\b|$))"
                       R"(|DELETE\s+FROM\b)"
                       R"(|(?:CREATE|DROP)\s+(?:(?:TEMP|TEMPORARY|UNIQUE|VIRTUAL)\s+)?(?:TABLE|INDEX|VIEW|TRIGGER)\b)"
                       R"(|ALTER\s+TABLE\b)"
                       R"(|PRAGMA\s+\w)"
                       R"(|WITH\s+(?:RECURSIVE\s+)?\w+\s*(?:\([^)]*\)\s*)?AS\s*(?:NOT\s+)?(?:MATERIALIZED\s*)?\()"
                       R"(|BEGIN(?:\s+(?:IMMEDIATE|EXCLUSIVE|DEFERRED))?(?:\s+TRANSACTION)?\s*;?\s*$)"
                       R"(|(?:COMMIT|ROLLBACK)(?:\s+TRANSACTION)?\s*;?\s*$)"
                       R"(|(?:SAVEPOINT|RELEASE(?:\s+SAVEPOINT)?|ROLLBACK\s+TO(?:\s+SAVEPOINT)?)\s+\w)"
                       R"(|VACUUM\b)"
                       R"(|(?:ATTACH|DETACH)\s+DATABASE\b))"),
        QRegularExpression::CaseInsensitiveOption);
    return statement.match(literal).hasMatch();
}

QList<FloorFinding> sqlInInterface(const QList<SourceFile> &files)
{
    QList<FloorFinding> findings;
    for (const SourceFile &file : files) {
        if (!isInterface(file.path))
            continue;
        for (const SourceLiteral &literal : file.literals) {
            // simplified() folds a statement written over several lines into one before the cut at
            // 80 characters, so a finding stays on one line.
            if (looksLikeSql(literal.text))
                findings.append(
                    {file.path, literal.line,
                     QStringLiteral("SQL in the interface: \"%1\"").arg(literal.text.simplified().left(80))});
        }
    }
    return findings;
}

// Reads the column names out of the schema's own string literals, so a new column is covered
// without a list to maintain. If the schema file is not among `files`, the result is empty and
// rowReadsInInterface() recognises no column.
QStringList schemaColumns(const QList<SourceFile> &files)
{
    // Multiline mode makes ^ match at each line of a CREATE TABLE text: "  nom TEXT NOT NULL,"
    // gives "nom". Case counts: a lower-case name before an upper-case type, which leaves out
    // lines such as "PRIMARY KEY (...)". A second column on the same line would not be found.
    static const QRegularExpression column(
        QStringLiteral(R"(^\s*([a-z][a-z0-9_]*)\s+(?:TEXT|INTEGER|REAL|BLOB|NUMERIC)\b)"),
        QRegularExpression::MultilineOption);
    QStringList columns;
    for (const SourceFile &file : files) {
        if (file.path != QLatin1String("storage/database_schema.cpp"))
            continue;
        for (const SourceLiteral &literal : file.literals) {
            for (auto it = column.globalMatch(literal.text); it.hasNext();) {
                const QString name = it.next().captured(1);
                // Several tables may share a column name; it is kept once.
                if (!columns.contains(name))
                    columns.append(name);
            }
        }
    }
    std::sort(columns.begin(), columns.end());
    return columns;
}

// Looks in widgets and screens for three signs of reading a database row directly: the include of
// utils/row.h, the name Row, and a literal equal to a column name. The allow list excuses whole
// files, not single findings.
QList<FloorFinding> rowReadsInInterface(const QList<SourceFile> &files, const QStringList &columns,
                                        const QString &allowListPath)
{
    QList<FloorFinding> findings;
    const QString listName = allowListPath.section(QLatin1Char('/'), -1);
    QHash<QString, int> allowed; // file name → line in the list
    QFile list(allowListPath);
    if (!list.open(QIODevice::ReadOnly | QIODevice::Text)) {
        findings.append({listName, 0, QStringLiteral("the allow list cannot be read")});
        return findings;
    }
    int lineNumber = 0;
    while (!list.atEnd()) {
        ++lineNumber;
        const QString line = QString::fromUtf8(list.readLine()).trimmed();
        // An entry is a bare file name, without its folder, so it covers any interface file of
        // that name.
        if (!line.isEmpty() && !line.startsWith(QLatin1Char('#')))
            allowed.insert(line, lineNumber);
    }

    // Literals are compared whole. With a column "nom" and another "date_achat", the literal
    // "date_achat" counts anywhere, "nom" only where it is used as a key, and "nom :" not at all.
    const QSet<QString> columnSet(columns.cbegin(), columns.cend());
    QSet<QString> excused;
    for (const SourceFile &file : files) {
        if (!isInterface(file.path))
            continue;
        // Kept apart from `findings` until the file's name is checked: an allowed file's findings
        // are dropped together, yet their presence still proves that its entry is needed.
        QList<FloorFinding> own;
        for (const SourceInclude &include : file.includes)
            if (include.included == QLatin1String("utils/row.h"))
                own.append({file.path, include.line, QStringLiteral("includes utils/row.h: read a record instead")});
        // In a file that declares a Row of its own, the name means that type, so its uses are not
        // counted. The include and the column literals still are.
        const bool declaresItsOwn = std::any_of(file.rowNames.cbegin(), file.rowNames.cend(), [](const SourceWord &w) {
            return w.text == QLatin1String("declared");
        });
        if (!declaresItsOwn) {
            for (const SourceWord &name : file.rowNames)
                if (name.text == QLatin1String("used"))
                    own.append({file.path, name.line, QStringLiteral("names Row: read a record instead")});
        }
        // A one-word name (nom, path, uuid) is also the word of a label, a
        // route or a setting: it is a column only where it is looked up.
        for (const SourceLiteral &literal : file.literals)
            if (columnSet.contains(literal.text) && (literal.text.contains(QLatin1Char('_')) || literal.keyRead))
                own.append({file.path, literal.line, QStringLiteral("names the column \"%1\"").arg(literal.text)});
        const QString name = file.path.section(QLatin1Char('/'), -1);
        // The entry is marked as used only if there was something to excuse; otherwise the loop
        // below reports it for removal.
        if (allowed.contains(name)) {
            if (!own.isEmpty())
                excused.insert(name);
            continue;
        }
        findings += own;
    }
    for (auto it = allowed.cbegin(); it != allowed.cend(); ++it) {
        if (!excused.contains(it.key()))
            findings.append({listName, it.value(),
                             QStringLiteral("reads no row by name any more, remove the line: %1").arg(it.key())});
    }
    std::sort(findings.begin(), findings.end(), [](const FloorFinding &a, const FloorFinding &b) {
        return std::tie(a.file, a.line) < std::tie(b.file, b.line);
    });
    return findings;
}

// Reports the statements collected outside namespace ormelune. In the two entry points main() is
// let through, since the language requires it in the global namespace; anything else outside is
// reported there as well.
QList<FloorFinding> outsideTheNamespace(const QList<SourceFile> &files)
{
    QList<FloorFinding> findings;
    for (const SourceFile &file : files) {
        const bool entryPoint = file.path == QLatin1String("main.cpp") || file.path == QLatin1String("render_main.cpp");
        for (const SourceWord &statement : file.outsideNamespace) {
            // The match is on the text as recorded, with a space before the parenthesis; "int
            // main(" would not be recognised.
            if (entryPoint && statement.text.startsWith(QLatin1String("int main (")))
                continue;
            findings.append(
                {file.path, statement.line, QStringLiteral("outside namespace ormelune: %1").arg(statement.text)});
        }
    }
    return findings;
}

// The names arrive already selected in `underscored`, so each one is a finding, with no folder or
// file exempt.
QList<FloorFinding> underscoredNames(const QList<SourceFile> &files)
{
    QList<FloorFinding> findings;
    for (const SourceFile &file : files) {
        for (const SourceWord &name : file.underscored)
            findings.append(
                {file.path, name.line, QStringLiteral("name with a leading underscore: %1").arg(name.text)});
    }
    return findings;
}

// Compares whole function names, so a call to "renameColumn" is not caught.
// platform/durable_file.cpp is the one place where these calls may stand.
QList<FloorFinding> rawRenames(const QList<SourceFile> &files)
{
    static const QStringList renames{QStringLiteral("rename"), QStringLiteral("renameat"), QStringLiteral("renameat2")};
    QList<FloorFinding> findings;
    for (const SourceFile &file : files) {
        if (file.path == QLatin1String("platform/durable_file.cpp"))
            continue;
        for (const SourceWord &call : file.calls)
            if (renames.contains(call.text))
                findings.append(
                    {file.path, call.line, QStringLiteral("rename outside the safe-file module: %1(").arg(call.text)});
    }
    return findings;
}

// Reports interface code that takes the raw text of a failure anywhere but in a log line or an
// AppError. For example e.what() alone is a finding, while LOG_DEV(e.what()) is not.
// `failureTextFiles` holds full paths of files left out of the rule.
QList<FloorFinding> failureTextsOutsideTheLog(const QList<SourceFile> &files, const QStringList &failureTextFiles)
{
    static const QStringList freeFunctions{QStringLiteral("errorText"), QStringLiteral("reasonText"),
                                           QStringLiteral("unmarkedErrorText")};
    static const QStringList members{QStringLiteral("what"), QStringLiteral("sqliteMessage"), QStringLiteral("sql"),
                                     QStringLiteral("primaryCode"), QStringLiteral("systemError")};
    // Log lines, and a failure for the program, which the grower never reads
    // as it stands.
    static const QStringList allowedAround{QStringLiteral("LOG_DEV"), QStringLiteral("LOG_CONSOLE"),
                                           QStringLiteral("AppError")};
    QList<FloorFinding> findings;
    for (const SourceFile &file : files) {
        if (!isInterface(file.path) || failureTextFiles.contains(file.path))
            continue;
        for (const SourceCall &call : file.callSites) {
            // The two name lists apply to different calls: names such as "what" or "sql" count
            // only after a dot or an arrow, so a free function called sql() is not reported.
            const bool member = call.reach == QLatin1String(".") || call.reach == QLatin1String("->");
            // A free call is unqualified or qualified by ormelune. The same name under another
            // qualifier is a different function, and a declaration is not a call.
            const bool freeCall = !call.declared
                && (call.reach.isEmpty()
                    || (call.reach == QLatin1String("::") && call.qualifier == QLatin1String("ormelune")));
            const bool failureText =
                (member && members.contains(call.name)) || (freeCall && freeFunctions.contains(call.name));
            if (!failureText)
                continue;
            // Any enclosing call will do, not just the nearest, so a text wrapped in a formatting
            // call inside LOG_DEV is still allowed.
            if (std::any_of(call.enclosing.begin(), call.enclosing.end(),
                            [](const QString &around) { return allowedAround.contains(around); }))
                continue;
            findings.append({file.path, call.line,
                             QStringLiteral("a failure's own text outside the log: %1(); the grower reads "
                                            "failureText()")
                                 .arg(call.name)});
        }
    }
    return findings;
}

// Keeps the order of the findings, and gives an empty list when there are none.
QStringList describe(const QList<FloorFinding> &findings)
{
    QStringList lines;
    for (const FloorFinding &finding : findings)
        lines.append(finding.toString());
    return lines;
}

} // namespace ormelune
