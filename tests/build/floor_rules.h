#pragma once

#include "build/source_scan.h"

#include <QList>
#include <QString>

namespace ormelune {

// One breach of the layout, told as file:line: what.
struct FloorFinding
{
    QString file;
    int line = 0;
    QString what;

    QString toString() const { return QStringLiteral("%1:%2: %3").arg(file).arg(line).arg(what); }
};

// Includes that run up a floor. From the top: utils and platform, models,
// storage, repositories, services, widgets, screens; each uses only the floors
// above it. The two program entry points may include anything; a file in a
// folder that has no floor is a finding of its own.
QList<FloorFinding> upwardIncludes(const QList<SourceFile> &files);

// Includes from one screen subsystem into another (the shell knows them all),
// apart from those the allow list names, one "file: included" a line (# starts
// a comment). A list line that no longer matches an include is a finding too,
// so that the list only shrinks.
QList<FloorFinding> crossScreenIncludes(const QList<SourceFile> &files, const QString &allowListPath);

// SQL text in a widget or a screen: the statements belong to the repositories
// and services below them.
QList<FloorFinding> sqlInInterface(const QList<SourceFile> &files);

// Whether a string literal reads as an SQL statement (and not as French text
// or a name that happens to begin with the same word).
bool looksLikeSql(const QString &literal);

// Definitions, variables and aliases outside namespace ormelune (the entry
// points' main() apart).
QList<FloorFinding> outsideTheNamespace(const QList<SourceFile> &files);

// Names that begin with an underscore: methods are lowerCamelCase and fields
// m_name.
QList<FloorFinding> underscoredNames(const QList<SourceFile> &files);

// Renames made by hand: a call of rename, renameat or renameat2 (the C
// library's, std::'s, QFile's or QDir's) anywhere but in the durable-file
// layer of platform/. A file takes another's name only through the safe-file
// module, which flushes the file before and the folder after.
QList<FloorFinding> rawRenames(const QList<SourceFile> &files);

// One "file:line: what" a finding.
QStringList describe(const QList<FloorFinding> &findings);

} // namespace ormelune
