/*
 * Builds an import's result: a summary when the archive was merged, a reason when it was not.
 */
#include "services/transfer/import_outcome.h"

namespace ormelune {

ImportOutcome ImportOutcome::done(ImportSummary summary)
{
    ImportOutcome outcome;
    // Asked before the summary is moved from.
    outcome.kind = summary.hasWarnings() ? Kind::DoneWithWarnings : Kind::Done;
    outcome.summary = std::move(summary);
    return outcome;
}

ImportOutcome ImportOutcome::failed(Kind kind, QString reason)
{
    ImportOutcome outcome;
    outcome.kind = kind;
    outcome.reason = std::move(reason);
    return outcome;
}

} // namespace ormelune
