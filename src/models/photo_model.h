#pragma once

#include "utils/row.h"

#include <QString>
#include <optional>

namespace ormelune {

// Optional fields of a new PhotoModel; a missing uuid becomes a fresh one.
struct PhotoModelOptions
{
    std::optional<QString> uuid;
    std::optional<QString> type;
    std::optional<QString> bonsaiUuid;
    std::optional<QString> travailUuid;
};

// One picture (table `photo`), as the pot page and the viewer use it. Photo
// rows are written as raw rows by the photo storage, never from this record.
class PhotoModel
{
public:
    explicit PhotoModel(QString path, PhotoModelOptions options = {});

    // A missing `path` or a value of the wrong kind throws AppError.
    static PhotoModel fromMap(const Row &row);

    QString toString() const;

    const QString &uuid() const { return m_uuid; }
    const QString &path() const { return m_path; }
    const std::optional<QString> &type() const { return m_type; }
    const std::optional<QString> &bonsaiUuid() const { return m_bonsaiUuid; }
    const std::optional<QString> &travailUuid() const { return m_travailUuid; }

private:
    QString m_uuid;
    QString m_path;
    std::optional<QString> m_type;
    std::optional<QString> m_bonsaiUuid;
    std::optional<QString> m_travailUuid;
};

} // namespace ormelune
