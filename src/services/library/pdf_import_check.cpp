/*
 * Opens an imported PDF in a helper process to sort it as readable, damaged or refused, and words
 * the French count of the files that cannot be read.
 */
#include "services/library/pdf_import_check.h"

#include "platform/render_helper.h"
#include "utils/count_text.h"

#include <QStringList>

namespace ormelune {

PdfOpenError PdfImportCheck::probe(const QString &absPath)
{
    RenderHelper helper(RenderHelper::kDefaultMemoryCapBytes, kCpuSeconds);
    const RenderHelper::Opened opened = helper.open(absPath, kTimeLimit);
    if (opened.ok)
        return opened.pageCount == 0 ? PdfOpenError::Damaged : PdfOpenError::None;
    switch (helper.lastFailure()) {
    // The helper did its work and turned the file down, so its own reason, such as a password, is
    // passed on.
    case RenderHelper::Failure::Refused: return opened.error;
    case RenderHelper::Failure::NotStarted:
    case RenderHelper::Failure::Unconfined: return PdfOpenError::None;
    // Running out of time and crashing both end here.
    default: return PdfOpenError::Damaged;
    }
}

QString PdfImportCheck::unreadableParts(int unreadable, int locked)
{
    QStringList parts;
    // A count of zero leaves its part out, so there is no joining word when only one kind occurs.
    if (unreadable > 0)
        parts << QStringLiteral("%1 illisible%2").arg(unreadable).arg(pluralEnding(unreadable));
    if (locked > 0)
        parts << QStringLiteral("%1 protégé%2 par un mot de passe").arg(locked).arg(pluralEnding(locked));
    return parts.join(QStringLiteral(" et "));
}

QString PdfImportCheck::summary(int kept, int unreadable, int locked, bool added)
{
    const QString verb = added ? QStringLiteral("ajouté") : QStringLiteral("importé");
    // At least one of the two counts must be above zero, as `dont` is written in either case.
    return QStringLiteral("%1 PDF %2%3, dont ").arg(kept).arg(verb, pluralEnding(kept))
        + unreadableParts(unreadable, locked) + QLatin1Char('.');
}

} // namespace ormelune
