/*
 * Formats moments for file names; no pattern holds a colon, which Windows refuses in a name.
 */
#include "utils/file_stamps.h"

namespace ormelune {

namespace FileStamps {

QString isoWithMs(const QDateTime &at)
{
    return at.toString(QStringLiteral("yyyy-MM-ddTHH-mm-ss.zzz"));
}

QString iso(const QDateTime &at)
{
    return at.toString(isoFormat());
}

// iso() formats with this same pattern, so the two cannot drift apart.
QString isoFormat()
{
    return QStringLiteral("yyyy-MM-ddTHH-mm-ss");
}

QString dashed(const QDateTime &at)
{
    return at.toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"));
}

QString compact(const QDateTime &at)
{
    return at.toString(QStringLiteral("yyyyMMdd-HHmmss"));
}

} // namespace FileStamps

} // namespace ormelune
