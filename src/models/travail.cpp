#include "models/travail.h"

#include "models/row_reader.h"

Travail::Travail(QString bonsaiUuid, std::optional<QString> tacheTypeUuid, std::optional<QString> commentaire,
                 qint64 done_, qint64 plannedDate_, TravailOptions o)
    : done(done_),
      plannedDate(plannedDate_),
      doneDate(o.doneDate),
      remindersJson(std::move(o.remindersJson)),
      m_uuid(o.uuid ? *o.uuid : RowReader::freshUuid()),
      m_bonsaiUuid(std::move(bonsaiUuid)),
      m_tacheTypeUuid(std::move(tacheTypeUuid)),
      m_commentaire(std::move(commentaire)),
      m_coverPhotoPath(std::move(o.coverPhotoPath)),
      m_coverPhotoUuid(std::move(o.coverPhotoUuid)),
      m_groupUuid(std::move(o.groupUuid)),
      m_templateStepUuid(std::move(o.templateStepUuid)),
      m_createdAt(o.createdAt),
      m_updatedAt(o.updatedAt)
{
}

Travail Travail::fromMap(const Row &row)
{
    const RowReader r(row, "travail");
    auto uuid = r.text("uuid");
    const QString bonsaiUuid = r.text("bonsai_uuid").value_or(QString());
    auto tacheTypeUuid = r.text("tache_type_uuid");
    auto commentaire = r.text("commentaire");
    const qint64 done = r.lenientInteger("done").value_or(0);
    const qint64 plannedDate = r.lenientInteger("planned_date").value_or(0);

    // A done work without its own date counts as done on its planned day.
    std::optional<qint64> doneDate;
    if (r.isMissing("done_date"))
        doneDate = done == 1 ? std::optional<qint64>(plannedDate) : std::nullopt;
    else
        doneDate = r.lenientInteger("done_date").value_or(plannedDate);

    return Travail(bonsaiUuid, tacheTypeUuid, commentaire, done, plannedDate,
                   {.uuid = uuid,
                    .doneDate = doneDate,
                    .coverPhotoPath = r.text("cover_photo_path"),
                    .coverPhotoUuid = r.text("cover_photo_uuid"),
                    .remindersJson = r.text("reminders_json"),
                    .groupUuid = r.text("group_uuid"),
                    .templateStepUuid = r.text("template_step_uuid"),
                    .createdAt = r.lenientInteger("created_at"),
                    .updatedAt = r.lenientInteger("updated_at")});
}

QString Travail::toString() const
{
    return RowReader::describe("Travail", {{"uuid", m_uuid},
                                           {"bonsaiUuid", m_bonsaiUuid},
                                           {"tacheTypeUuid", RowReader::show(m_tacheTypeUuid)},
                                           {"plannedDate", RowReader::show(plannedDate)},
                                           {"doneDate", RowReader::show(doneDate)},
                                           {"done", RowReader::show(done)},
                                           {"commentaire", RowReader::show(m_commentaire)}});
}
