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

// A repository that includes another repository's header
// (repositories/*_repository.h, or its writes, *_writes.h): a repository
// reads and writes one table family, and what spans several belongs to a
// service.
QList<FloorFinding> repositoriesUsingRepositories(const QList<SourceFile> &files);

// The way round the build's refusal of the core's private headers (what
// writes: the connection, its transactions, the repositories' writes): an
// include by the private folder's own path (core_private/…), or a
// definition of ORMELUNE_CORE_BUILD, which the core's build alone gives.
QList<FloorFinding> privateHeadersForced(const QList<SourceFile> &files);

// Includes between two service subsystems (services/care, services/catalogue…)
// that stand in a circle: one folder's files include the other's, and that
// one's, through any others, include the first's. Between two subsystems the
// includes run one way, so that each can be read, and tested, with only what
// lies below it.
QList<FloorFinding> serviceCircles(const QList<SourceFile> &files);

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

// The column names of the schema (planned_date, tache_type_uuid, nom,
// path…), read from the table statements of storage/database_schema.cpp.
QStringList schemaColumns(const QList<SourceFile> &files);

// A widget or a screen that reads a table row by its column names: the
// `Row` of utils/row.h named in its code or included, or a string literal
// equal to one of `columns` — anywhere for a name that joins words with "_",
// only as a lookup's key (x.value("path"), x["uuid"]) for a one-word name,
// which is also the word of labels, routes and settings. The repositories hand out records instead. A
// file that declares a Row of its own (a nested class, a local struct) may
// name it. Files whose name the allow list gives (one file name a line, #
// starts a comment) are let through; a listed name that no longer matches
// a file with findings is a finding itself, so that the list only shrinks.
QList<FloorFinding> rowReadsInInterface(const QList<SourceFile> &files, const QStringList &columns,
                                        const QString &allowListPath);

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

// A failure's own text in a widget or a screen: errorText(), reasonText(),
// unmarkedErrorText(), an exception's what() or a database error's
// sqliteMessage(), sql(), primaryCode() or systemError() anywhere but in a
// log line (LOG_DEV, LOG_CONSOLE) or in the making of a failure
// for the program (AppError). What the grower reads goes through the one
// function of `failureTextFiles` that says a failure in the grower's words.
QList<FloorFinding> failureTextsOutsideTheLog(const QList<SourceFile> &files, const QStringList &failureTextFiles);

// One "file:line: what" a finding.
QStringList describe(const QList<FloorFinding> &findings);

} // namespace ormelune
