/*
 * Builds a photo record from a stored row or from given fields, and gives its log text.
 */
#include "models/photo_model.h"

#include "models/row_reader.h"

namespace ormelune {

PhotoModel::PhotoModel(QString path, PhotoModelOptions o)
    : m_uuid(o.uuid ? *o.uuid : RowReader::freshUuid()),
      m_path(std::move(path)),
      m_type(std::move(o.type)),
      m_bonsaiUuid(std::move(o.bonsaiUuid)),
      m_travailUuid(std::move(o.travailUuid))
{
}

PhotoModel PhotoModel::fromMap(const Row &row)
{
    const RowReader r(row, "photo");
    // The uuid and the path are read into locals first because the order in which call arguments
    // are evaluated is not fixed. A row with both columns wrong is therefore reported for its
    // uuid, and no record is built.
    auto uuid = r.text("uuid");
    auto path = r.requiredText("path");
    return PhotoModel(path,
                      {.uuid = uuid,
                       .type = r.text("type"),
                       .bonsaiUuid = r.text("bonsai_uuid"),
                       .travailUuid = r.text("travail_uuid")});
}

QString PhotoModel::toString() const
{
    return RowReader::describe("PhotoModel",
                               {{"uuid", m_uuid},
                                {"path", m_path},
                                {"type", RowReader::show(m_type)},
                                {"bonsaiUuid", RowReader::show(m_bonsaiUuid)},
                                {"travailUuid", RowReader::show(m_travailUuid)}});
}

} // namespace ormelune
