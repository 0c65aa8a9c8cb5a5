#include "widgets/failure_boundary.h"

#include "utils/log.h"
#include "widgets/snack_bar.h"

namespace ormelune {

namespace {

// The log line's start: the step as the grower reads it, marked once as a
// failure.
QString loggedStart(const FailedStep &step)
{
    if (!step.logged.isEmpty())
        return step.logged;
    QString told = step.told.trimmed();
    if (told.startsWith(u"❌"))
        told = told.mid(1).trimmed();
    if (told.isEmpty())
        return QStringLiteral("❌ ");
    return QStringLiteral("❌ ") + told + (step.withCause ? QStringLiteral(" ") : QStringLiteral(" : "));
}

} // namespace

QString tellFailure(QWidget *page, const FailedStep &step, const std::exception &e, const std::source_location &where)
{
    // A failed action of the grower is a failure, logged in the category of
    // the page it failed on, not the boundary's own.
    const QLoggingCategory &category = Log::categoryFor(where.file_name());
    if (Log::wanted(category, Log::Level::Critical))
        Log::write(category, Log::Channel::Developer, Log::Level::Critical, loggedStart(step) + failureLogText(e));
    const QString message = step.withCause ? step.told + failureWords(e, step.action) : step.told;
    if (page)
        showErrorSnackBar(page, message);
    return message;
}

} // namespace ormelune
