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

bool isInterface(const QString &path)
{
    return path.startsWith(QLatin1String("widgets/")) || path.startsWith(QLatin1String("screens/"));
}

bool isPlainName(const QString &name)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return plain.match(name).hasMatch();
}

// A call on the connection: db, m_db, sourceDb, database()…
bool isDatabaseHandle(const QString &receiver)
{
    static const QRegularExpression handle(QStringLiteral(R"(^(?:\w*[dD]b|(?:\w+::)?database\(\))$)"));
    return handle.match(receiver).hasMatch();
}

// "main.bonsai", "\"bonsai\"", "[bonsai]" → bonsai.
QString tableOf(QString name)
{
    name.remove(QLatin1Char('"')).remove(QLatin1Char('`')).remove(QLatin1Char('[')).remove(QLatin1Char(']'));
    return name.section(QLatin1Char('.'), -1);
}

// The table a name of the code stands for: a constant of the file, else
// nothing (a variable, a parameter).
QString resolved(const SourceFile &file, const QString &name)
{
    return tableOf(file.constants.value(name));
}

// The table of a helper's first argument: a literal, bare or wrapped, or a
// constant.
QString tableArgument(const SourceFile &file, const QStringList &tokens, QString *written)
{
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
    if (kept.size() != 1)
        return {};
    if (kept.first().startsWith(QLatin1Char('"'))) {
        *written = kept.first() + QLatin1Char('"');
        return tableOf(kept.first().mid(1));
    }
    return resolved(file, kept.first());
}

struct AllowList
{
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
    static const QRegularExpression entry(QStringLiteral(R"(^(\S+):\s+(\S+)$)"));
    int lineNumber = 0;
    while (!file.atEnd()) {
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
    for (auto it = list.entries.cbegin(); it != list.entries.cend(); ++it)
        if (!used.contains(it.key()))
            findings.append({listName, it.value(), what.arg(it.key())});
}

void sortFindings(QList<FloorFinding> &findings)
{
    std::sort(findings.begin(), findings.end(), [](const FloorFinding &a, const FloorFinding &b) {
        return std::tie(a.file, a.line, a.what) < std::tie(b.file, b.line, b.what);
    });
}

QString lastName(const QString &qualified)
{
    return qualified.section(QStringLiteral("::"), -1);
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
        for (auto it = statement.globalMatch(literal.expression); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            const bool update = match.capturedStart(3) >= 0;
            const QString verb = match.captured(update ? 3 : 1).simplified().toUpper();
            QString named = match.captured(update ? 4 : 2);
            QString table;
            if (const QRegularExpressionMatch name = added.match(named); name.hasMatch()) {
                named = name.captured(1);
                table = resolved(file, named);
            } else {
                table = isPlainName(tableOf(named)) ? tableOf(named) : QString();
            }
            writes.append({literal.line, literal.function, table,
                           verb + QLatin1Char(' ') + (named.isEmpty() ? QStringLiteral("…") : named), literal.holder});
        }
    }
    static const QStringList helpers{QStringLiteral("insert"), QStringLiteral("update"), QStringLiteral("remove")};
    for (const SourceCall &call : file.callSites) {
        if (call.declared || !helpers.contains(call.name) || !isDatabaseHandle(call.receiver))
            continue;
        QString written;
        const QString table = tableArgument(file, call.firstArgument, &written);
        writes.append({call.line, call.function, table,
                       QStringLiteral("%1%2%3(%4)").arg(call.receiver, call.reach, call.name, written)});
    }
    std::sort(writes.begin(), writes.end(), [](const TableWrite &a, const TableWrite &b) {
        return std::tie(a.line, a.how) < std::tie(b.line, b.how);
    });
    return writes;
}

QList<FloorFinding> crossFamilyWrites(const QList<SourceFile> &files, const TableFamilyMap &map,
                                      const QString &allowListPath)
{
    AllowList allowed = readAllowList(allowListPath);
    QList<FloorFinding> findings = allowed.findings;
    QSet<QString> used;
    for (const SourceFile &file : files) {
        if (!isRepositorySource(file.path))
            continue;
        const QString family = map.familyOfWriter.value(file.path);
        for (const TableWrite &write : tableWrites(file)) {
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
            const QString key = file.path + QStringLiteral(": ") + write.table;
            if (!write.table.isEmpty() && allowed.entries.contains(key)) {
                used.insert(key);
                continue;
            }
            findings.append({file.path, write.line, what});
        }
    }
    reportUnused(allowed, used, allowListPath,
                 QStringLiteral("no such write to another family any more, remove the line: %1"), findings);
    sortFindings(findings);
    return findings;
}

QList<FloorFinding> serviceWrites(const QList<SourceFile> &files, const TableFamilyMap &map)
{
    QList<FloorFinding> findings;
    QHash<QString, QSet<QString>> written; // service → the tables it writes
    for (const SourceFile &file : files) {
        if (!file.path.startsWith(QLatin1String("services/")) || !file.path.endsWith(QLatin1String(".cpp")))
            continue;
        const QStringList allowed = map.tablesOfService.value(file.path);
        for (const TableWrite &write : tableWrites(file)) {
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

QList<FloorFinding> connectionCallsInInterface(const QList<SourceFile> &files)
{
    static const QStringList running{
        QStringLiteral("execute"), QStringLiteral("query"),  QStringLiteral("queryTable"), QStringLiteral("forEachRow"),
        QStringLiteral("scalar"),  QStringLiteral("insert"), QStringLiteral("update"),     QStringLiteral("remove")};
    QList<FloorFinding> findings;
    for (const SourceFile &file : files) {
        if (!isInterface(file.path))
            continue;
        for (const SourceCall &call : file.callSites)
            if (!call.declared && running.contains(call.name) && isDatabaseHandle(call.receiver))
                findings.append({file.path, call.line,
                                 QStringLiteral("runs the connection: %1%2%3(); a repository's to run")
                                     .arg(call.receiver, call.reach, call.name)});
    }
    sortFindings(findings);
    return findings;
}

QHash<QString, QSet<QString>> repositoryWriteMethods(const QList<SourceFile> &files)
{
    QHash<QString, QSet<QString>> methods;
    for (const SourceFile &file : files) {
        if (!isRepositorySource(file.path))
            continue;
        // The functions that write, then those that call them, until none
        // is added.
        QSet<QString> writing;
        for (const TableWrite &write : tableWrites(file)) {
            if (!write.function.isEmpty())
                writing.insert(write.function);
            else if (!write.holder.isEmpty())
                writing.unite(file.functionsNaming.value(write.holder));
        }
        for (bool grew = true; grew;) {
            grew = false;
            QSet<QString> names;
            for (const QString &function : std::as_const(writing))
                names.insert(lastName(function));
            for (const SourceCall &call : file.callSites) {
                if (call.function.isEmpty() || writing.contains(call.function) || call.declared
                    || isDatabaseHandle(call.receiver) || !names.contains(call.name))
                    continue;
                writing.insert(call.function);
                grew = true;
            }
        }
        for (const QString &function : std::as_const(writing)) {
            const QString owner = function.section(QStringLiteral("::"), -2, -2);
            if (!owner.isEmpty())
                methods[owner].insert(lastName(function));
        }
    }
    return methods;
}

QList<FloorFinding> transactionsInInterface(const QList<SourceFile> &files)
{
    static const QRegularExpression transactionText(
        QStringLiteral(R"(^\s*(?:BEGIN(?:\s+(?:IMMEDIATE|EXCLUSIVE|DEFERRED))?(?:\s+TRANSACTION)?\s*;?\s*$)"
                       R"(|(?:COMMIT|END|ROLLBACK)(?:\s+TRANSACTION)?\s*;?\s*$)"
                       R"(|(?:SAVEPOINT|RELEASE(?:\s+SAVEPOINT)?|ROLLBACK\s+TO(?:\s+SAVEPOINT)?)\s+\w))"),
        QRegularExpression::CaseInsensitiveOption);
    QList<FloorFinding> findings;
    for (const SourceFile &file : files) {
        if (!isInterface(file.path))
            continue;
        for (const SourceCall &call : file.callSites)
            if (call.name == QLatin1String("transaction") && !call.declared
                && (call.reach == QLatin1String(".") || call.reach == QLatin1String("->")))
                findings.append({file.path, call.line,
                                 QStringLiteral("opens a transaction: %1%2transaction(); a service's to open")
                                     .arg(call.receiver, call.reach)});
        for (const SourceWord &name : file.transactionNames)
            findings.append(
                {file.path, name.line, QStringLiteral("opens a transaction: Transaction; a service's to open")});
        for (const SourceLiteral &literal : file.literals)
            if (transactionText.match(literal.text).hasMatch())
                findings.append({file.path, literal.line,
                                 QStringLiteral("opens a transaction: \"%1\"; a service's to open")
                                     .arg(literal.text.simplified())});
    }
    sortFindings(findings);
    return findings;
}

QList<FloorFinding> repositoryWritesInInterface(const QList<SourceFile> &files, const QString &allowListPath)
{
    const QHash<QString, QSet<QString>> writes = repositoryWriteMethods(files);
    QHash<QString, const SourceFile *> byPath;
    for (const SourceFile &file : files)
        byPath.insert(file.path, &file);
    AllowList allowed = readAllowList(allowListPath);
    QList<FloorFinding> findings = allowed.findings;
    QSet<QString> used;
    for (const SourceFile &file : files) {
        if (!isInterface(file.path))
            continue;
        // A repository held by a member stands in the class's header.
        QHash<QString, QString> repositoryNames = file.repositoryNames;
        for (const SourceInclude &include : file.includes)
            if (const SourceFile *header = byPath.value(include.included))
                for (auto it = header->repositoryNames.cbegin(); it != header->repositoryNames.cend(); ++it)
                    if (!repositoryNames.contains(it.key()))
                        repositoryNames.insert(it.key(), it.value());
        for (const SourceCall &call : file.callSites) {
            if (call.declared)
                continue;
            QString owner;
            if (call.reach == QLatin1String("::"))
                owner = call.qualifier;
            else if (call.receiver.endsWith(QLatin1String("::instance()")))
                owner = call.receiver.section(QStringLiteral("::"), -2, -2);
            else if (!call.receiver.isEmpty())
                owner = repositoryNames.value(call.receiver);
            if (owner.isEmpty() || !writes.value(owner).contains(call.name))
                continue;
            const QString method = owner + QStringLiteral("::") + call.name;
            const QString key = file.path + QStringLiteral(": ") + method;
            if (allowed.entries.contains(key)) {
                used.insert(key);
                continue;
            }
            findings.append(
                {file.path, call.line, QStringLiteral("calls %1, which writes: a service's to call").arg(method)});
        }
    }
    reportUnused(allowed, used, allowListPath,
                 QStringLiteral("no such call of a repository write any more, remove the line: %1"), findings);
    sortFindings(findings);
    return findings;
}

} // namespace ormelune
