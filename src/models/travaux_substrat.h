#pragma once

#include "utils/row.h"

#include <QString>
#include <optional>

// Optional fields of a new TravauxSubstrat; a missing uuid becomes a fresh one.
struct TravauxSubstratOptions
{
    std::optional<QString> uuid;
};

// One line of a work's substrate mix (table `travaux_substrat`). The
// substrate's name and description are copied into the line so that the mix
// still reads after the substrate is renamed or deleted.
class TravauxSubstrat
{
public:
    TravauxSubstrat(QString travailUuid, QString substratUuid, std::optional<qint64> pourcentage,
                    std::optional<QString> substratNom, std::optional<QString> substratDescription,
                    TravauxSubstratOptions options = {});

    // Throws AppError on a value of the wrong kind (a real percentage too).
    static TravauxSubstrat fromMap(const Row &row);
    // Six columns, no timestamps.
    Row toMap() const;

    QString toString() const;

    const QString &uuid() const { return m_uuid; }
    const QString &travailUuid() const { return m_travailUuid; }
    const QString &substratUuid() const { return m_substratUuid; }
    std::optional<qint64> pourcentage() const { return m_pourcentage; }
    const std::optional<QString> &substratNom() const { return m_substratNom; }
    const std::optional<QString> &substratDescription() const { return m_substratDescription; }

private:
    QString m_uuid;
    QString m_travailUuid;
    QString m_substratUuid;
    std::optional<qint64> m_pourcentage;
    std::optional<QString> m_substratNom;
    std::optional<QString> m_substratDescription;
};
