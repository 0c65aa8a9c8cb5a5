/*
 * Holds the link between a tree and a care programme and carries it between memory and a stored
 * row. fromMap reads and defaults the columns, then goes through the constructor, which supplies
 * what the options leave out; toMap writes the same columns back. The class has no setters, so
 * reactivating a link means taking the changed copy that copyWith returns.
 */
#include "models/bonsai_culture_template.h"

#include "models/row_reader.h"
#include "platform/clock.h"

namespace ormelune {

// A uuid that is given is kept as it is, even an empty one. The clock is read once for each
// missing time, so createdAt and updatedAt of a new link may differ slightly.
BonsaiCultureTemplate::BonsaiCultureTemplate(QString bonsaiUuid, QString templateUuid, std::optional<qint64> annee,
                                             bool isActive, BonsaiCultureTemplateOptions o)
    : m_uuid(o.uuid ? *o.uuid : RowReader::freshUuid()),
      m_bonsaiUuid(std::move(bonsaiUuid)),
      m_templateUuid(std::move(templateUuid)),
      m_annee(annee),
      m_isActive(isActive),
      m_generatedUntil(std::move(o.generatedUntil)),
      m_notes(std::move(o.notes)),
      m_createdAt(o.createdAt ? *o.createdAt : Clock::nowMs()),
      m_updatedAt(o.updatedAt ? *o.updatedAt : Clock::nowMs())
{
}

BonsaiCultureTemplate BonsaiCultureTemplate::fromMap(const Row &row)
{
    const RowReader r(row, "bonsai_culture_template");
    auto uuid = r.text("uuid");
    auto bonsaiUuid = r.text("bonsai_uuid").value_or(QString());
    auto templateUuid = r.text("template_uuid").value_or(QString());
    const auto annee = r.integer("annee");
    const bool isActive = r.flag("is_active", true);

    std::optional<QDateTime> generatedUntil;
    // A stored 0 or -5 leaves the field unset; 1 gives the moment one millisecond after the epoch.
    if (const auto ms = r.lenientInteger("generated_until"); ms && *ms >= 1) {
        const QDateTime moment = QDateTime::fromMSecsSinceEpoch(*ms);
        if (moment.isValid()) // beyond the calendar's range it means nothing
            generatedUntil = moment;
    }

    // The 0 defaults keep the constructor from putting the current time on a row without times.
    return BonsaiCultureTemplate(bonsaiUuid, templateUuid, annee, isActive,
                                 {.uuid = uuid,
                                  .generatedUntil = generatedUntil,
                                  .notes = r.text("notes"),
                                  .createdAt = r.integer("created_at", 0),
                                  .updatedAt = r.integer("updated_at", 0)});
}

Row BonsaiCultureTemplate::toMap() const
{
    // An invalid date-time goes out as null, which fromMap reads back as none.
    return Row{
        {"uuid", m_uuid},
        {"bonsai_uuid", m_bonsaiUuid},
        {"template_uuid", m_templateUuid},
        {"annee", RowReader::nullable(m_annee)},
        {"is_active", qint64(m_isActive ? 1 : 0)},
        {"generated_until",
         m_generatedUntil && m_generatedUntil->isValid() ? QVariant(m_generatedUntil->toMSecsSinceEpoch())
                                                         : QVariant()},
        {"notes", RowReader::trimmedOrNull(m_notes)},
        {"created_at", m_createdAt},
        {"updated_at", m_updatedAt},
    };
}

BonsaiCultureTemplate BonsaiCultureTemplate::copyWith() const
{
    // The copy keeps uuid and generatedUntil, so it still stands for the same row.
    BonsaiCultureTemplate copy = *this;
    copy.m_isActive = true;
    copy.m_updatedAt = Clock::nowMs();
    return copy;
}

QString BonsaiCultureTemplate::toString() const
{
    return RowReader::describe("BonsaiCultureTemplate",
                               {{"uuid", m_uuid},
                                {"bonsaiUuid", m_bonsaiUuid},
                                {"templateUuid", m_templateUuid},
                                {"annee", RowReader::show(m_annee)},
                                {"isActive", RowReader::show(m_isActive)}});
}

} // namespace ormelune
