#pragma once

#include "utils/row.h"

#include <QString>
#include <optional>

namespace ormelune {

// Optional fields of a new CultureTemplateStep: a missing uuid becomes a
// fresh one, a missing time the current time.
struct CultureTemplateStepOptions
{
    std::optional<QString> uuid;
    qint64 ordre = 0;
    std::optional<QString> tacheTypeUuid;
    std::optional<QString> tacheTypeSlug;
    std::optional<QString> commentaire;
    std::optional<QString> note;
    std::optional<qint64> jour;
    QString anchorMode = QStringLiteral("fixed");
    std::optional<qint64> weekday;
    std::optional<qint64> weekdayNth;
    std::optional<qint64> createdAt;
    std::optional<qint64> updatedAt;
};

// Fields replaced by CultureTemplateStep::copyWith; an unset field keeps its value.
struct CultureTemplateStepChanges
{
    std::optional<qint64> ordre;
};

// One yearly step of a care programme (table `culture_template_step`).
// `anchorMode` "weekday" places it on the `weekdayNth`-th `weekday` (1 =
// Monday … 7 = Sunday; -1 = last) of month `mois`; any other value on day
// `jour` of that month.
class CultureTemplateStep
{
public:
    CultureTemplateStep(QString templateUuid, std::optional<qint64> mois, CultureTemplateStepOptions options = {});

    // Times missing from the row read as 0, never as now. Throws AppError on
    // a value of the wrong kind.
    static CultureTemplateStep fromMap(const Row &row);
    Row toMap() const;
    // What the step says, as one text: its identity, times and place in the
    // list left out, so that a step taken back and placed again as it was
    // reads the same.
    QString contentSignature() const;
    // Keeps every other field, createdAt included; updatedAt becomes now.
    CultureTemplateStep copyWith(const CultureTemplateStepChanges &changes) const;

    QString toString() const;

    const QString &uuid() const { return m_uuid; }
    const QString &templateUuid() const { return m_templateUuid; }
    qint64 ordre() const { return m_ordre; }
    const std::optional<QString> &tacheTypeUuid() const { return m_tacheTypeUuid; }
    const std::optional<QString> &tacheTypeSlug() const { return m_tacheTypeSlug; }
    const std::optional<QString> &commentaire() const { return m_commentaire; }
    const std::optional<QString> &note() const { return m_note; }
    std::optional<qint64> mois() const { return m_mois; }
    std::optional<qint64> jour() const { return m_jour; }
    const QString &anchorMode() const { return m_anchorMode; }
    std::optional<qint64> weekday() const { return m_weekday; }
    std::optional<qint64> weekdayNth() const { return m_weekdayNth; }
    qint64 createdAt() const { return m_createdAt; }
    qint64 updatedAt() const { return m_updatedAt; }

private:
    QString m_uuid;
    QString m_templateUuid;
    qint64 m_ordre;
    std::optional<QString> m_tacheTypeUuid;
    std::optional<QString> m_tacheTypeSlug;
    std::optional<QString> m_commentaire;
    std::optional<QString> m_note;
    std::optional<qint64> m_mois;
    std::optional<qint64> m_jour;
    QString m_anchorMode;
    std::optional<qint64> m_weekday;
    std::optional<qint64> m_weekdayNth;
    qint64 m_createdAt;
    qint64 m_updatedAt;
};

} // namespace ormelune
