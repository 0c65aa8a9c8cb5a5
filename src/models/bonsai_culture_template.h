#pragma once

#include "utils/row.h"

#include <QDateTime>
#include <QString>
#include <optional>

namespace ormelune {

// Optional fields of a new BonsaiCultureTemplate: a missing uuid becomes a
// fresh one, a missing time the current time.
struct BonsaiCultureTemplateOptions
{
    std::optional<QString> uuid;
    std::optional<QDateTime> generatedUntil;
    std::optional<QString> notes;
    std::optional<qint64> createdAt;
    std::optional<qint64> updatedAt;
};

// A care programme applied to one tree for one year (table
// `bonsai_culture_template`; `annee` none = the current year).
class BonsaiCultureTemplate
{
public:
    BonsaiCultureTemplate(QString bonsaiUuid, QString templateUuid, std::optional<qint64> annee, bool isActive,
                          BonsaiCultureTemplateOptions options = {});

    // `generated_until` is read leniently (an integer stored as text is
    // accepted; what is not a whole number of 1 or more gives none). Times
    // missing from the row read as 0. Throws AppError on a value of the
    // wrong kind elsewhere.
    static BonsaiCultureTemplate fromMap(const Row &row);
    Row toMap() const;
    // The same link, active again; updatedAt becomes now.
    BonsaiCultureTemplate copyWith() const;

    QString toString() const;

    const QString &uuid() const { return m_uuid; }
    const QString &bonsaiUuid() const { return m_bonsaiUuid; }
    const QString &templateUuid() const { return m_templateUuid; }
    std::optional<qint64> annee() const { return m_annee; }
    bool isActive() const { return m_isActive; }
    // Local date-time up to which planned works were generated.
    const std::optional<QDateTime> &generatedUntil() const { return m_generatedUntil; }
    const std::optional<QString> &notes() const { return m_notes; }
    qint64 createdAt() const { return m_createdAt; }
    qint64 updatedAt() const { return m_updatedAt; }

private:
    QString m_uuid;
    QString m_bonsaiUuid;
    QString m_templateUuid;
    std::optional<qint64> m_annee;
    bool m_isActive;
    std::optional<QDateTime> m_generatedUntil;
    std::optional<QString> m_notes;
    qint64 m_createdAt;
    qint64 m_updatedAt;
};

} // namespace ormelune
