/*
 * Finds the places where C++ sources write to a database table and judges each write against a map
 * of table families. tableWrites reduces one parsed file to a list of writes, taken from SQL in
 * literals and from helper calls on a connection. crossFamilyWrites applies that list to
 * repository files, with an allow list for exceptions, and serviceWrites applies it to service
 * files. An empty table name means "not known from the text" throughout, and it becomes a finding
 * of its own unless a service is granted every table. Both checks also report grants that nothing
 * uses any more.
 */
#include "build/write_rules.h"

#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <tuple>

namespace ormelune {

namespace {

bool isRepositorySource(const QString &path)
{
    return path.startsWith(QLatin1String("repositories/")) && path.endsWith(QLatin1String(".cpp"));
}

bool isRepositoryHeader(const QString &path)
{
    return path.startsWith(QLatin1String("repositories/")) && path.endsWith(QLatin1String(".h"));
}

bool isPlainName(const QString &name)
{
    // Rejects what cannot be a bare table name, such as %1 or an empty string, so that tableWrites
    // treats the table as unknown.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return plain.match(name).hasMatch();
}

// A call on the connection: db, m_db, sourceDb, database()…, or a name the
// file gives the connection by its type (SqliteDatabase &live, auto &c of a
// generic lambda).
bool isDatabaseHandle(const SourceFile &file, const QString &receiver)
{
    // Anchored at both ends: the whole receiver must fit, with at most one qualifier before
    // database(). Names of another shape count only if the file lists them in databaseHandles.
    static const QRegularExpression handle(QStringLiteral(R"(^(?:\w*[dD]b|(?:\w+::)?database\(\))$)"));
    return handle.match(receiver).hasMatch() || file.databaseHandles.contains(receiver);
}

// "main.bonsai", "\"bonsai\"", "[bonsai]" → bonsai.
QString tableOf(QString name)
{
    // Quotes go first, so "main"."bonsai" becomes main.bonsai and the last part is bonsai. A name
    // without a dot comes back whole.
    name.remove(QLatin1Char('"')).remove(QLatin1Char('`')).remove(QLatin1Char('[')).remove(QLatin1Char(']'));
    return name.section(QLatin1Char('.'), -1);
}

// The table a name of the code stands for in `function`: a constant given
// there, else one of the file, else nothing (a variable, a parameter).
QString resolved(const SourceFile &file, const QString &function, const QString &name)
{
    // A constant of the function hides one of the same name in the file. An unknown name gives an
    // empty string, which callers read as a table they cannot name.
    const QHash<QString, QString> local = file.localConstants.value(function);
    return tableOf(local.contains(name) ? local.value(name) : file.constants.value(name));
}

// The table of a helper's first argument: a literal, bare or wrapped, or a
// constant.
QString tableArgument(const SourceFile &file, const QString &function, const QStringList &tokens, QString *written)
{
    // Dropping the wrappers and parentheses leaves a single token for QStringLiteral("bonsai"),
    // the same as for the bare literal.
    static const QStringList wrappers{QStringLiteral("QStringLiteral"),
                                      QStringLiteral("QLatin1String"),
                                      QStringLiteral("QString"),
                                      QStringLiteral("QStringView"),
                                      QStringLiteral("("),
                                      QStringLiteral(")")};
    QStringList kept;
    for (const QString &token : tokens)
        if (!wrappers.contains(token))
            kept.append(token);
    *written = kept.join(QLatin1Char(' '));
    // Anything but one token is an expression or no argument at all, so no table is claimed. The
    // text in written still serves the message.
    if (kept.size() != 1)
        return {};
    // A literal's token carries its opening quote but not the closing one: "bonsai arrives without
    // its end, so a quote is added for display and mid(1) strips the first for the name.
    if (kept.first().startsWith(QLatin1Char('"'))) {
        *written = kept.first() + QLatin1Char('"');
        return tableOf(kept.first().mid(1));
    }
    return resolved(file, function, kept.first());
}

struct AllowList
{
    // A pair listed twice keeps only its later line, as insert replaces the value.
    QHash<QString, int> entries; // "file: name" → line in the list
    QList<FloorFinding> findings;
};

AllowList readAllowList(const QString &path)
{
    AllowList list;
    const QString listName = path.section(QLatin1Char('/'), -1);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        list.findings.append({listName, 0, QStringLiteral("the allow list cannot be read")});
        return list;
    }
    // The whole trimmed line must be two fields without spaces, so a remark after the name makes
    // the line a finding. Any run of spaces after the colon is accepted, and the stored key always
    // has one.
    static const QRegularExpression entry(QStringLiteral(R"(^(\S+):\s+(\S+)$)"));
    int lineNumber = 0;
    while (!file.atEnd()) {
        // Counted before blank lines and # lines are skipped, so the number matches the file on
        // disk.
        ++lineNumber;
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QRegularExpressionMatch match = entry.match(line);
        if (!match.hasMatch())
            list.findings.append({listName, lineNumber, QStringLiteral("not a \"file: name\" line: %1").arg(line)});
        else
            list.entries.insert(match.captured(1) + QStringLiteral(": ") + match.captured(2), lineNumber);
    }
    return list;
}

// The listed pairs no finding used: the list only shrinks.
void reportUnused(const AllowList &list, const QSet<QString> &used, const QString &path, const QString &what,
                  QList<FloorFinding> &findings)
{
    const QString listName = path.section(QLatin1Char('/'), -1);
    // Hash order is arbitrary; the caller must sort after this.
    for (auto it = list.entries.cbegin(); it != list.entries.cend(); ++it)
        if (!used.contains(it.key()))
            findings.append({listName, it.value(), what.arg(it.key())});
}

void sortFindings(QList<FloorFinding> &findings)
{
    // Orders by file, then line, then text, which keeps the report the same from run to run.
    std::sort(findings.begin(), findings.end(), [](const FloorFinding &a, const FloorFinding &b) {
        return std::tie(a.file, a.line, a.what) < std::tie(b.file, b.line, b.what);
    });
}

} // namespace

QList<TableWrite> tableWrites(const SourceFile &file)
{
    // The verb and what follows it: the table, or nothing when the text is
    // completed by the code ("INSERT INTO " + kTable). An UPDATE is one only
    // with its SET (or its table still to come), and not the DO UPDATE of
    // an upsert.
    static const QRegularExpression statement(
        QStringLiteral(R"((?<![\w])((?:INSERT|REPLACE)(?:\s+OR\s+\w+)?\s+INTO|DELETE\s+FROM)(?:\s+([^\s(;,]+)|\s*$))"
                       R"(|(?<![\w])(?<!DO )(UPDATE(?:\s+OR\s+\w+)?)(?:\s+(\S+)\s+SET\b|\s*$))"),
        QRegularExpression::CaseInsensitiveOption);
    QList<TableWrite> writes;
    // A name the code adds to the text: {kTable}.
    static const QRegularExpression added(QStringLiteral(R"(^\{(\w+)\}$)"));
    for (const SourceLiteral &literal : file.literals) {
        if (literal.continued)
            continue; // read with the literal that begins its statement
        // One literal can hold several statements, and each gives its own write.
        for (auto it = statement.globalMatch(literal.expression); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            // Groups 1 and 2 belong to INSERT, REPLACE and DELETE, groups 3 and 4 to UPDATE. A
            // group that took no part starts at -1, which tells the two branches apart.
            const bool update = match.capturedStart(3) >= 0;
            const QString verb = match.captured(update ? 3 : 1).simplified().toUpper();
            QString named = match.captured(update ? 4 : 2);
            QString table;
            // For "INSERT INTO {kTable}(id)" the captured name is {kTable}, as the pattern stops
            // at the parenthesis. The braces come off and kTable is looked up as a constant.
            if (const QRegularExpressionMatch name = added.match(named); name.hasMatch()) {
                named = name.captured(1);
                table = resolved(file, literal.function, named);
            } else {
                // main.bonsai gives bonsai, while %1 gives an empty table.
                table = isPlainName(tableOf(named)) ? tableOf(named) : QString();
            }
            writes.append({literal.line, literal.function, table,
                           verb + QLatin1Char(' ') + (named.isEmpty() ? QStringLiteral("…") : named), literal.holder});
        }
    }
    static const QStringList helpers{QStringLiteral("insert"), QStringLiteral("update"), QStringLiteral("remove")};
    for (const SourceCall &call : file.callSites) {
        // Containers have insert and remove too, so the receiver decides whether the call is a
        // write to the database.
        if (call.declared || !helpers.contains(call.name) || !isDatabaseHandle(file, call.receiver))
            continue;
        QString written;
        const QString table = tableArgument(file, call.function, call.firstArgument, &written);
        writes.append({call.line, call.function, table,
                       QStringLiteral("%1%2%3(%4)").arg(call.receiver, call.reach, call.name, written)});
    }
    // Literals and calls were gathered in two passes; this puts them back in source order.
    std::sort(writes.begin(), writes.end(), [](const TableWrite &a, const TableWrite &b) {
        return std::tie(a.line, a.how) < std::tie(b.line, b.how);
    });
    return writes;
}

QList<FloorFinding> crossFamilyWrites(const QList<SourceFile> &files, const TableFamilyMap &map,
                                      const QString &allowListPath)
{
    // Faults in the list itself start the findings, so a malformed line is reported along with the
    // writes.
    AllowList allowed = readAllowList(allowListPath);
    QList<FloorFinding> findings = allowed.findings;
    QSet<QString> used;
    for (const SourceFile &file : files) {
        if (isRepositoryHeader(file.path)) {
            // Out of the source the family map names, a write would be
            // judged by no rule; a header holds declarations.
            for (const TableWrite &write : tableWrites(file))
                findings.append({file.path, write.line,
                                 QStringLiteral("%1: a write kept in a header; it belongs in the repository's source")
                                     .arg(write.how)});
            continue;
        }
        if (!isRepositorySource(file.path))
            continue;
        const QString family = map.familyOfWriter.value(file.path);
        for (const TableWrite &write : tableWrites(file)) {
            // The first case that fits wins, and what stays empty for a write within the file's
            // own family. The unknown table must come first, since the later cases look the name
            // up.
            QString what;
            if (write.table.isEmpty())
                what = QStringLiteral("%1: writes a table the code names by a variable; name it").arg(write.how);
            else if (!map.familyOfTable.contains(write.table))
                what = QStringLiteral("%1: writes %2, a table of no family").arg(write.how, write.table);
            else if (family.isEmpty())
                what = QStringLiteral("%1: writes %2, and this file is no family's writer").arg(write.how, write.table);
            else if (map.familyOfTable.value(write.table) != family)
                what = QStringLiteral("%1: writes %2, a table of the family %3: a service's to call")
                           .arg(write.how, write.table, map.familyOfTable.value(write.table));
            if (what.isEmpty())
                continue;
            // Must have the same shape as the keys built in readAllowList, for example
            // "repositories/a.cpp: bonsai".
            const QString key = file.path + QStringLiteral(": ") + write.table;
            // A write with no known table cannot be excused. One entry covers every write of its
            // file to that table.
            if (!write.table.isEmpty() && allowed.entries.contains(key)) {
                // Reached only when the entry really excuses a finding, so an entry for a write
                // that is allowed anyway is reported as unused.
                used.insert(key);
                continue;
            }
            findings.append({file.path, write.line, what});
        }
    }
    // Needs the full set of used keys, so it runs after all files. The %1 is left for reportUnused
    // to fill.
    reportUnused(allowed, used, allowListPath,
                 QStringLiteral("no such write to another family any more, remove the line: %1"), findings);
    sortFindings(findings);
    return findings;
}

// Checks both ways: a write the map does not grant, then a grant no write uses.
QList<FloorFinding> serviceWrites(const QList<SourceFile> &files, const TableFamilyMap &map)
{
    QList<FloorFinding> findings;
    QHash<QString, QSet<QString>> written; // service → the tables it writes
    for (const SourceFile &file : files) {
        if (!file.path.startsWith(QLatin1String("services/")) || !file.path.endsWith(QLatin1String(".cpp")))
            continue;
        const QStringList allowed = map.tablesOfService.value(file.path);
        for (const TableWrite &write : tableWrites(file)) {
            // Recorded before the "*" test, because the last loop needs to know whether such a
            // service writes at all. An unnamed write adds an empty string, which is enough to
            // keep "*" in use.
            written[file.path].insert(write.table);
            if (allowed.contains(QStringLiteral("*")))
                continue;
            if (write.table.isEmpty())
                findings.append(
                    {file.path, write.line,
                     QStringLiteral("%1: writes a table the code names by a variable; name it").arg(write.how)});
            else if (!allowed.contains(write.table))
                findings.append({file.path, write.line,
                                 QStringLiteral("%1: writes %2 with its own SQL, which the table families do not "
                                                "name this service for: its repository's to write")
                                     .arg(write.how, write.table)});
        }
    }
    // Walks the map, not the files, so a service named there but not among the files is reported
    // too. "*" is stale when the service writes nothing; a named table is stale when it is not in
    // the set. With a and b granted and only a written, b is reported.
    for (auto it = map.tablesOfService.cbegin(); it != map.tablesOfService.cend(); ++it)
        for (const QString &table : it.value())
            if (table == QLatin1String("*") ? written.value(it.key()).isEmpty()
                                            : !written.value(it.key()).contains(table))
                findings.append({it.key(), 0,
                                 QStringLiteral("named to write %1 with its own SQL, and writes it no more: "
                                                "remove it from the table families")
                                     .arg(table)});
    sortFindings(findings);
    return findings;
}

} // namespace ormelune
