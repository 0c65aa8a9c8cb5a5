/*
 * Turns care programmes into stored rows and back, and makes changed copies of them. Rows enter
 * through fromMap, which fills gaps with defaults before calling the constructor, and leave
 * through toMap, which trims the texts. An edit goes through copyWith, which leaves the original
 * untouched and stamps the copy with the current time.
 */
#include "models/culture_template.h"

#include "models/row_reader.h"
#include "platform/clock.h"

namespace ormelune {

CultureTemplate::CultureTemplate(QString nom, std::optional<QString> description, QString couleur, bool notifEnabled,
                                 qint64 notifDelaiJours, CultureTemplateOptions o)
    : m_uuid(o.uuid ? *o.uuid : RowReader::freshUuid()),
      m_nom(std::move(nom)),
      m_description(std::move(description)),
      m_couleur(std::move(couleur)),
      m_notifEnabled(notifEnabled),
      m_notifDelaiJours(notifDelaiJours),
      m_createdAt(o.createdAt ? *o.createdAt : Clock::nowMs()),
      m_updatedAt(o.updatedAt ? *o.updatedAt : Clock::nowMs())
{
}

CultureTemplate CultureTemplate::fromMap(const Row &row)
{
    const RowReader r(row, "culture_template");
    auto uuid = r.text("uuid");
    // A missing name reads as an empty text and raises no error here.
    const QString nom = r.text("nom").value_or(QString()).trimmed();
    auto description = r.text("description");
    const auto couleur = r.text("couleur");
    const bool notifEnabled = r.flag("notif_enabled", true);
    const qint64 delai = r.integer("notif_delai_jours", 1);
    // Only a missing colour gets the default one. Both times are passed as 0 when absent, so the
    // constructor's fallback to the clock does not apply to rows.
    return CultureTemplate(
        nom, description, couleur ? couleur->trimmed() : QStringLiteral("#607D8B"), notifEnabled, delai,
        {.uuid = uuid, .createdAt = r.integer("created_at", 0), .updatedAt = r.integer("updated_at", 0)});
}

Row CultureTemplate::toMap() const
{
    // The constructor and copyWith store texts untrimmed, so this is where an edited name such as
    // " Pin " becomes "Pin".
    return Row{
        {"uuid", m_uuid},
        {"nom", m_nom.trimmed()},
        {"description", RowReader::trimmedOrNull(m_description)},
        {"couleur", m_couleur.trimmed()},
        {"notif_enabled", qint64(m_notifEnabled ? 1 : 0)},
        {"notif_delai_jours", m_notifDelaiJours},
        {"created_at", m_createdAt},
        {"updated_at", m_updatedAt},
    };
}

CultureTemplate CultureTemplate::copyWith(const CultureTemplateChanges &c) const
{
    CultureTemplate copy = *this;
    if (c.nom)
        copy.m_nom = *c.nom;
    // The value inside is itself an optional: assigning it can empty the description, while an
    // unset outer one skips the line.
    if (c.description)
        copy.m_description = *c.description;
    if (c.couleur)
        copy.m_couleur = *c.couleur;
    if (c.notifEnabled)
        copy.m_notifEnabled = *c.notifEnabled;
    if (c.notifDelaiJours)
        copy.m_notifDelaiJours = *c.notifDelaiJours;
    copy.m_updatedAt = Clock::nowMs();
    return copy;
}

QString CultureTemplate::toString() const
{
    return RowReader::describe("CultureTemplate", {{"uuid", m_uuid}, {"nom", m_nom}});
}

} // namespace ormelune
