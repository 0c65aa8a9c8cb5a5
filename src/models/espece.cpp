/*
 * Builds species sheets from `espece` rows and writes them back. Text is cleaned at two points:
 * the constructor trims `nom`, while `toMap` trims the other descriptive texts, because the public
 * ones may be edited in between.
 */
#include "models/espece.h"

#include "models/row_reader.h"

namespace ormelune {

// The initialisers follow the declaration order, public fields first.
Espece::Espece(const QString &nom, std::optional<QString> description_, std::optional<QString> type_, EspeceOptions o)
    : description(std::move(description_)),
      type(std::move(type_)),
      dataJson(std::move(o.dataJson)),
      photoPath(std::move(o.photoPath)),
      m_uuid(o.uuid ? *o.uuid : RowReader::freshUuid()),
      m_nom(nom.trimmed()),
      m_nomScientifique(std::move(o.nomScientifique)),
      m_coverPhotoUuid(std::move(o.coverPhotoUuid))
{
}

Espece Espece::fromMap(const Row &row)
{
    const RowReader r(row, "espece");
    const QString nom = r.anyText("nom");
    const auto nomScientifique = r.text("nom_scientifique");
    const auto description = r.text("description");
    const auto type = r.text("type");
    // The uuid is passed on as an optional, so a row read without one gets a fresh uuid from the
    // constructor instead of being refused.
    return Espece(nom, description, type,
                  {.uuid = r.text("uuid"),
                   .nomScientifique = nomScientifique,
                   .dataJson = r.text("data_json"),
                   .photoPath = r.text("photo_path"),
                   .coverPhotoUuid = r.text("cover_photo_uuid")});
}

Row Espece::toMap() const
{
    return Row{
        {"uuid", m_uuid},
        {"nom", m_nom.trimmed()},
        {"nom_scientifique", RowReader::trimmedOrNull(m_nomScientifique)},
        {"description", RowReader::trimmedOrNull(description)},
        {"type", RowReader::trimmedOrNull(type)},
        {"data_json", RowReader::nullable(dataJson)},
        {"photo_path", RowReader::nullable(photoPath)},
        {"cover_photo_uuid", RowReader::nullable(m_coverPhotoUuid)},
    };
}

QString Espece::toString() const
{
    return RowReader::describe("Espece", {{"uuid", m_uuid}, {"nom", m_nom}, {"type", RowReader::show(type)}});
}

} // namespace ormelune
