#pragma once

#include <QString>
#include <exception>

namespace ormelune {

// What the grower was doing when a failure came: the words said when its
// cause is not known.
enum class FailedAction
{
    Save,
    Read,
    Delete
};

// The causes a grower can act on.
enum class FailureCause
{
    Unknown,
    DiskFull,
    ReadOnly,    // the collection's folder or disk takes no writes
    Busy,        // another operation or another program holds the collection
    Damaged,     // the collection's database file is damaged
    DiskProblem, // the disk could not be read or written (unplugged, failing)
    Memory
};

// The cause of a failure, when it is known: from the result code and the
// system error a database failure carries, from the kind of a file failure.
FailureCause failureCause(const std::exception &e);

// The one way a screen turns a failure into what the grower reads: a failure
// written for the grower as it stands, else the cause when it is known and
// what to do, else a plain sentence fitting the action ("L’enregistrement a
// échoué."). Never the database's own text nor a statement: the technical
// line goes to the developer log.
QString failureText(const std::exception &e, FailedAction action = FailedAction::Save);
// The same words without the log line failureText writes: for a caller that
// logs the failure itself, once (failure_boundary.h).
QString failureWords(const std::exception &e, FailedAction action = FailedAction::Save);
// The same for a failure kept for later (a job's outcome); an empty pointer
// reads as a failure of unknown cause.
QString failureText(const std::exception_ptr &failure, FailedAction action = FailedAction::Save);

// The technical line of a failure, for the log only.
QString failureLogText(const std::exception &e);

} // namespace ormelune
