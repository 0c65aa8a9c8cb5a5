/*
 * Answers each Android folder lookup by throwing an AppError, so callers never receive a path.
 */
#include "storage/saf_service.h"

#include "utils/errors.h"

namespace ormelune {

QString SafService::getDisplayPath(const QString &uri)
{
    // The uri is quoted as given, even when empty.
    throw AppError::forGrower(
        QStringLiteral("Le stockage Android (ormelune/saf) n’est pas disponible sur cet ordinateur : "
                       "impossible de résoudre « %1 ». Choisissez un autre emplacement de stockage.")
            .arg(uri));
}

} // namespace ormelune
