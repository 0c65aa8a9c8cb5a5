/*
 * Converts a pot between its table row and its record, and makes copies with a new cover photo.
 */
#include "models/pot.h"

#include "models/row_reader.h"

namespace ormelune {

// Only an absent uuid is replaced by a fresh one; an empty uuid is taken as given.
Pot::Pot(QString nom, PotOptions o)
    : m_uuid(o.uuid ? *o.uuid : RowReader::freshUuid()),
      m_nom(std::move(nom)),
      m_forme(std::move(o.forme)),
      m_taille(std::move(o.taille)),
      m_couleur(std::move(o.couleur)),
      m_materiau(std::move(o.materiau)),
      m_notes(std::move(o.notes)),
      m_coverPhotoPath(std::move(o.coverPhotoPath)),
      m_coverPhotoUuid(std::move(o.coverPhotoUuid)),
      m_createdAt(o.createdAt),
      m_updatedAt(o.updatedAt)
{
}

// The name is read leniently, unlike the other columns: a stored number 42 becomes "42" and a
// missing name becomes "", while a number in `forme` throws.
Pot Pot::fromMap(const Row &row)
{
    const RowReader r(row, "pot");
    return Pot(r.anyText("nom"),
               {.uuid = r.text("uuid"),
                .forme = r.text("forme"),
                .taille = r.text("taille"),
                .couleur = r.text("couleur"),
                .materiau = r.text("materiau"),
                .notes = r.text("notes"),
                .coverPhotoPath = r.text("cover_photo_path"),
                .coverPhotoUuid = r.text("cover_photo_uuid"),
                .createdAt = r.integer("created_at"),
                .updatedAt = r.integer("updated_at")});
}

// Trimming happens here and not on reading, so the record may hold spaces that the row does not.
// An optional text of spaces only is written as empty text, since only none becomes NULL. The
// cover path and uuid are written untouched.
Row Pot::toMap() const
{
    return Row{
        {"uuid", m_uuid},
        {"nom", m_nom.trimmed()},
        {"forme", RowReader::trimmedOrNull(m_forme)},
        {"taille", RowReader::trimmedOrNull(m_taille)},
        {"couleur", RowReader::trimmedOrNull(m_couleur)},
        {"materiau", RowReader::trimmedOrNull(m_materiau)},
        {"notes", RowReader::trimmedOrNull(m_notes)},
        {"cover_photo_path", RowReader::nullable(m_coverPhotoPath)},
        {"cover_photo_uuid", RowReader::nullable(m_coverPhotoUuid)},
        {"created_at", RowReader::nullable(m_createdAt)},
        {"updated_at", RowReader::nullable(m_updatedAt)},
    };
}

// An unset change means "keep", so this cannot clear a cover photo. The uuid and both timestamps
// are carried over unchanged.
Pot Pot::copyWith(const PotChanges &c) const
{
    Pot copy = *this;
    if (c.coverPhotoPath)
        copy.m_coverPhotoPath = c.coverPhotoPath;
    if (c.coverPhotoUuid)
        copy.m_coverPhotoUuid = c.coverPhotoUuid;
    return copy;
}

QString Pot::toString() const
{
    return RowReader::describe(
        "Pot",
        {{"uuid", m_uuid}, {"nom", m_nom}, {"forme", RowReader::show(m_forme)}, {"taille", RowReader::show(m_taille)}});
}

} // namespace ormelune
