#pragma once

#include "utils/row.h"

#include <QString>
#include <optional>

namespace ormelune {

// Optional fields of a new EspeceDocument: a missing uuid becomes a fresh
// one, a missing time the current time.
struct EspeceDocumentOptions
{
    std::optional<QString> uuid;
    std::optional<QString> nom;
    std::optional<qint64> createdAt;
    std::optional<qint64> updatedAt;
};

// One file attached to a species sheet (table `espece_document`).
class EspeceDocument
{
public:
    EspeceDocument(QString especeUuid, QString path, QString type, EspeceDocumentOptions options = {});

    // A row without `espece_uuid` or `path` is refused. Throws AppError on a
    // value of the wrong kind.
    static EspeceDocument fromMap(const Row &row);
    Row toMap() const;

    // The trimmed `nom` when it holds something, else the file name at the
    // end of `path` (either separator).
    QString displayName() const;

    const QString &uuid() const { return m_uuid; }
    const QString &especeUuid() const { return m_especeUuid; }
    // Kind of file, after its extension ("pdf").
    const QString &type() const { return m_type; }
    const QString &path() const { return m_path; }
    const std::optional<QString> &nom() const { return m_nom; }
    qint64 createdAt() const { return m_createdAt; }
    qint64 updatedAt() const { return m_updatedAt; }

private:
    QString m_uuid;
    QString m_especeUuid;
    QString m_type;
    QString m_path;
    std::optional<QString> m_nom;
    qint64 m_createdAt;
    qint64 m_updatedAt;
};

} // namespace ormelune
