#pragma once

#include "utils/row.h"

#include <QList>
#include <QString>
#include <optional>

namespace ormelune {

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

    // A mix line's percentage is none or a whole number from 0 to 100;
    // anything else throws AppError with pourcentageMessage().
    static QString pourcentageMessage();
    static void checkPourcentage(std::optional<qint64> pourcentage);

    // The name a mix line shows: its substrate's name, else its uuid.
    static QString lineName(const TravauxSubstrat &line);
    // "Akadama 60% • Pouzzolane 40%"; a line without percentage (or 0) shows
    // its name alone; an empty mix gives "".
    static QString formatMixAsText(const QList<TravauxSubstrat> &mix);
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

} // namespace ormelune
