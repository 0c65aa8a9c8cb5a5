#pragma once

#include "services/transfer/import_summary.h"

#include <QString>

namespace ormelune {

// How an import ended. Screens decide on `kind` alone: a merged collection
// is reloaded, a refused or undone import is explained and nothing else.
struct ImportOutcome
{
    enum class Kind
    {
        // The archive is merged and there is nothing to tell.
        Done,
        // The archive is merged; `summary` says what was left out, what is
        // left to tidy at the next start, or that the import report has
        // problems or warnings to tell.
        DoneWithWarnings,
        // The merge began and was undone whole: the collection is as it was.
        RolledBack,
        // The archive was refused before anything of the collection changed.
        Refused,
    };

    Kind kind = Kind::Done;
    // Why nothing changed (RolledBack, Refused), in French, without the
    // "❌" that `message()` puts first: a dialog that titles it an error
    // shows it as it stands.
    QString reason;
    ImportSummary summary;

    bool merged() const { return kind == Kind::Done || kind == Kind::DoneWithWarnings; }
    // "❌ <reason>", as the log and a snack bar tell it.
    QString message() const { return QStringLiteral("❌ ") + reason; }

    static ImportOutcome done(ImportSummary summary);
    static ImportOutcome failed(Kind kind, QString reason);
};

} // namespace ormelune
