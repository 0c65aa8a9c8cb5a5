/*
 * Carries the steps of a care programme between memory and stored rows, and reduces a step to a
 * text that can be compared. fromMap gathers the columns into the options and hands them to the
 * constructor; toMap lists them again. contentSignature is built on toMap, so a change to the
 * columns or to how they are written also changes the signatures.
 */
#include "models/culture_template_step.h"

#include "models/row_reader.h"
#include "platform/clock.h"

namespace ormelune {

// Nothing is checked here: month, day and weekday values are stored as given, whatever the anchor
// mode.
CultureTemplateStep::CultureTemplateStep(QString templateUuid, std::optional<qint64> mois, CultureTemplateStepOptions o)
    : m_uuid(o.uuid ? *o.uuid : RowReader::freshUuid()),
      m_templateUuid(std::move(templateUuid)),
      m_ordre(o.ordre),
      m_tacheTypeUuid(std::move(o.tacheTypeUuid)),
      m_tacheTypeSlug(std::move(o.tacheTypeSlug)),
      m_commentaire(std::move(o.commentaire)),
      m_note(std::move(o.note)),
      m_mois(mois),
      m_jour(o.jour),
      m_anchorMode(std::move(o.anchorMode)),
      m_weekday(o.weekday),
      m_weekdayNth(o.weekdayNth),
      m_createdAt(o.createdAt ? *o.createdAt : Clock::nowMs()),
      m_updatedAt(o.updatedAt ? *o.updatedAt : Clock::nowMs())
{
}

CultureTemplateStep CultureTemplateStep::fromMap(const Row &row)
{
    const RowReader r(row, "culture_template_step");
    auto uuid = r.text("uuid");
    auto templateUuid = r.text("template_uuid").value_or(QString());
    const qint64 ordre = r.integer("ordre", 0);
    auto tacheTypeUuid = r.text("tache_type_uuid");
    auto tacheTypeSlug = r.text("tache_type_slug");
    auto commentaire = r.text("commentaire");
    auto note = r.text("note");
    const auto mois = r.integer("mois");
    // Month, day and weekday fields stay unset when the row has none, while a missing anchor mode
    // becomes "fixed", the same default as in the options. Absent times become 0, so reading a row
    // does not make it look newly changed.
    return CultureTemplateStep(templateUuid, mois,
                               {.uuid = uuid,
                                .ordre = ordre,
                                .tacheTypeUuid = tacheTypeUuid,
                                .tacheTypeSlug = tacheTypeSlug,
                                .commentaire = commentaire,
                                .note = note,
                                .jour = r.integer("jour"),
                                .anchorMode = r.text("anchor_mode").value_or(QStringLiteral("fixed")),
                                .weekday = r.integer("weekday"),
                                .weekdayNth = r.integer("weekday_nth"),
                                .createdAt = r.integer("created_at", 0),
                                .updatedAt = r.integer("updated_at", 0)});
}

// The anchor mode does not filter the columns: a "weekday" step that also holds a day writes both,
// and neither is lost when the mode is switched.
Row CultureTemplateStep::toMap() const
{
    return Row{
        {"uuid", m_uuid},
        {"template_uuid", m_templateUuid},
        {"ordre", m_ordre},
        {"tache_type_uuid", RowReader::nullable(m_tacheTypeUuid)},
        {"tache_type_slug", RowReader::nullable(m_tacheTypeSlug)},
        {"commentaire", RowReader::trimmedOrNull(m_commentaire)},
        {"note", RowReader::trimmedOrNull(m_note)},
        {"mois", RowReader::nullable(m_mois)},
        {"jour", RowReader::nullable(m_jour)},
        {"anchor_mode", m_anchorMode},
        {"weekday", RowReader::nullable(m_weekday)},
        {"weekday_nth", RowReader::nullable(m_weekdayNth)},
        {"created_at", m_createdAt},
        {"updated_at", m_updatedAt},
    };
}

CultureTemplateStep CultureTemplateStep::copyWith(const CultureTemplateStepChanges &c) const
{
    // updatedAt moves even when no change is set, so a plain copy also counts as an update.
    CultureTemplateStep copy = *this;
    if (c.ordre)
        copy.m_ordre = *c.ordre;
    copy.m_updatedAt = Clock::nowMs();
    return copy;
}

QString CultureTemplateStep::toString() const
{
    return RowReader::describe("CultureTemplateStep",
                               {{"uuid", m_uuid},
                                {"mois", RowReader::show(m_mois)},
                                {"jour", RowReader::show(m_jour)},
                                {"anchorMode", m_anchorMode},
                                {"weekday", RowReader::show(m_weekday)},
                                {"weekdayNth", RowReader::show(m_weekdayNth)}});
}

QString CultureTemplateStep::contentSignature() const
{
    // These are column names as toMap spells them, not member names. A new column joins the
    // signature by itself; one that says nothing about the content must be added here.
    static const QStringList bookkeeping{"uuid", "ordre", "created_at", "updated_at"};
    QStringList fields;
    // Month 3 gives "mois=3", and a null column gives its name with nothing after the equals sign.
    // Comments and notes come through toMap's trimming, so outer spaces make no difference. The
    // programme's uuid is kept, so equal steps of two programmes have different signatures.
    for (const Row::Entry &entry : toMap())
        if (!bookkeeping.contains(entry.first))
            fields << entry.first + QLatin1Char('=') + entry.second.toString();
    return fields.join(QLatin1Char(';'));
}

} // namespace ormelune
