/*
 * Carries one line of a mix between its stored row and the object, and writes a whole mix as text.
 * fromMap and toMap use the same six column names and have to change together. Neither fromMap nor
 * the constructor calls checkPourcentage, so a caller that needs the 0 to 100 range has to call
 * it.
 */
#include "models/travaux_substrat.h"

#include "models/row_reader.h"
#include "utils/errors.h"

namespace ormelune {

TravauxSubstrat::TravauxSubstrat(QString travailUuid, QString substratUuid, std::optional<qint64> pourcentage,
                                 std::optional<QString> substratNom, std::optional<QString> substratDescription,
                                 TravauxSubstratOptions o)
    : m_uuid(o.uuid ? *o.uuid : RowReader::freshUuid()),
      m_travailUuid(std::move(travailUuid)),
      m_substratUuid(std::move(substratUuid)),
      m_pourcentage(pourcentage),
      m_substratNom(std::move(substratNom)),
      m_substratDescription(std::move(substratDescription))
{
}

TravauxSubstrat TravauxSubstrat::fromMap(const Row &row)
{
    const RowReader r(row, "travaux_substrat");
    // Read into locals because the arguments of a call have no fixed order of evaluation; this way
    // the first bad value in this order is the one that throws.
    auto uuid = r.text("uuid");
    auto travailUuid = r.text("travail_uuid").value_or(QString());
    auto substratUuid = r.text("substrat_uuid").value_or(QString());
    auto pourcentage = r.integer("pourcentage");
    auto nom = r.text("substrat_nom");
    return TravauxSubstrat(travailUuid, substratUuid, pourcentage, nom, r.text("substrat_description"), {.uuid = uuid});
}

Row TravauxSubstrat::toMap() const
{
    // The six keys are present even when an optional is empty, so a stored row built from this
    // replaces old values too.
    return Row{
        {"uuid", m_uuid},
        {"travail_uuid", m_travailUuid},
        {"substrat_uuid", m_substratUuid},
        {"pourcentage", RowReader::nullable(m_pourcentage)},
        {"substrat_nom", RowReader::nullable(m_substratNom)},
        {"substrat_description", RowReader::nullable(m_substratDescription)},
    };
}

QString TravauxSubstrat::toString() const
{
    return RowReader::describe("TravauxSubstrat",
                               {{"uuid", m_uuid},
                                {"travailUuid", m_travailUuid},
                                {"substratUuid", m_substratUuid},
                                {"pourcentage", RowReader::show(m_pourcentage)},
                                {"substratNom", RowReader::show(m_substratNom)}});
}

QString TravauxSubstrat::pourcentageMessage()
{
    return QStringLiteral("Le pourcentage doit être compris entre 0 et 100.");
}

void TravauxSubstrat::checkPourcentage(std::optional<qint64> pourcentage)
{
    // None, 0 and 100 pass; -1 and 101 throw.
    if (pourcentage && (*pourcentage < 0 || *pourcentage > 100))
        throw AppError(pourcentageMessage());
}

QString TravauxSubstrat::lineName(const TravauxSubstrat &line)
{
    // Only a missing name falls back to the uuid; an empty one is returned as it is.
    return line.substratNom() ? *line.substratNom() : line.substratUuid();
}

QString TravauxSubstrat::formatMixAsText(const QList<TravauxSubstrat> &mix)
{
    QStringList items;
    for (const TravauxSubstrat &line : mix) {
        QString item = lineName(line);
        // None counts as 0 here, which also guards the dereference below. A line "A" with 60
        // followed by a line "B" with none gives "A 60% • B".
        if (line.pourcentage().value_or(0) >= 1)
            item += QStringLiteral(" %1%").arg(*line.pourcentage());
        items << item;
    }
    return items.join(QStringLiteral(" • "));
}

} // namespace ormelune
