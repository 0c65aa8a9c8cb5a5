/*
 * Converts a substrate between its table row and its record; texts pass both ways untrimmed.
 */
#include "models/substrat.h"

#include "models/row_reader.h"

namespace ormelune {

Substrat::Substrat(QString nom, std::optional<QString> description, SubstratOptions o)
    : m_uuid(o.uuid ? *o.uuid : RowReader::freshUuid()), m_nom(std::move(nom)), m_description(std::move(description))
{
}

Substrat Substrat::fromMap(const Row &row)
{
    const RowReader r(row, "substrat");
    // Reading uuid, then nom, then the description fixes which column the error names when several
    // are wrong.
    auto uuid = r.text("uuid");
    auto nom = r.requiredText("nom");
    return Substrat(nom, r.text("description"), {.uuid = uuid});
}

Row Substrat::toMap() const
{
    return Row{{"uuid", m_uuid}, {"nom", m_nom}, {"description", RowReader::nullable(m_description)}};
}

QString Substrat::toString() const
{
    return RowReader::describe("Substrat", {{"uuid", m_uuid}, {"nom", m_nom}});
}

} // namespace ormelune
