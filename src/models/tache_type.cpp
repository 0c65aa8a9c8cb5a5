/*
 * Converts a task type between its table row and its record, filling in a default colour and
 * category on reading.
 */
#include "models/tache_type.h"

#include "models/row_reader.h"

namespace ormelune {

TacheType::TacheType(QString libelle, TacheTypeOptions o)
    : m_uuid(o.uuid ? *o.uuid : RowReader::freshUuid()),
      m_libelle(std::move(libelle)),
      m_couleur(std::move(o.couleur)),
      m_categorie(std::move(o.categorie)),
      m_slug(std::move(o.slug)),
      m_substratMode(std::move(o.substratMode))
{
}

TacheType TacheType::fromMap(const Row &row)
{
    const RowReader r(row, "tache_type");
    auto uuid = r.text("uuid");
    auto libelle = r.requiredText("libelle");
    // The default replaces a missing colour only; an empty text is kept.
    auto couleur = r.text("couleur").value_or(QStringLiteral("#9E9E9E"));
    const auto categorie = r.text("categorie");
    return TacheType(libelle,
                     {.uuid = uuid,
                      .couleur = couleur,
                      .categorie = categorie ? categorie->trimmed() : QStringLiteral("divers"),
                      .slug = r.text("slug"),
                      .substratMode = r.text("substrat_mode")});
}

Row TacheType::toMap() const
{
    Row row{{"uuid", m_uuid},
            {"libelle", m_libelle.trimmed()},
            {"couleur", m_couleur.trimmed()},
            {"categorie", m_categorie.trimmed()}};
    // Without a slug or a substrate mode the key is left out of the row instead of being set to
    // NULL, so the row has four to six entries. fromMap reads an absent key as none, which keeps
    // the round trip intact.
    if (m_slug)
        row.insert(QStringLiteral("slug"), *m_slug);
    if (m_substratMode)
        row.insert(QStringLiteral("substrat_mode"), *m_substratMode);
    return row;
}

QString TacheType::toString() const
{
    return RowReader::describe(
        "TacheType",
        {{"uuid", m_uuid}, {"libelle", m_libelle}, {"categorie", m_categorie}, {"slug", RowReader::show(m_slug)}});
}

} // namespace ormelune
