#pragma once

#include "utils/row.h"

#include <QString>
#include <optional>

namespace ormelune {

// Optional fields of a new Espece; a missing uuid becomes a fresh one.
struct EspeceOptions
{
    std::optional<QString> uuid;
    std::optional<QString> nomScientifique;
    std::optional<QString> dataJson;
    std::optional<QString> photoPath;
    std::optional<QString> coverPhotoUuid;
};

// One species sheet (table `espece`). The species screens edit `type`,
// `description`, `dataJson` and `photoPath` of a loaded sheet in place before
// updating it; the other fields are fixed at construction. The columns
// `is_from_pack`, `source_pack` and the timestamps are not part of it.
class Espece
{
public:
    // `nom` is trimmed.
    Espece(const QString &nom, std::optional<QString> description, std::optional<QString> type,
           EspeceOptions options = {});

    // Throws AppError on a value of the wrong kind.
    static Espece fromMap(const Row &row);
    Row toMap() const;

    QString toString() const;

    const QString &uuid() const { return m_uuid; }
    const QString &nom() const { return m_nom; }
    const std::optional<QString> &nomScientifique() const { return m_nomScientifique; }
    const std::optional<QString> &coverPhotoUuid() const { return m_coverPhotoUuid; }

    std::optional<QString> description;
    std::optional<QString> type;
    // The expert sheet as JSON text, kept unread.
    std::optional<QString> dataJson;
    std::optional<QString> photoPath;

private:
    QString m_uuid;
    QString m_nom;
    std::optional<QString> m_nomScientifique;
    std::optional<QString> m_coverPhotoUuid;
};

} // namespace ormelune
