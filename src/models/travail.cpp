/*
 * Builds a Travail from a stored row through one template, build, which asks its source for each
 * column by a Field number. fromMap hands it a source that looks columns up by name, RowsReader
 * one that uses positions. RowsReader finds those positions on its first row and keeps them, with
 * the pool of shared texts, for the rows after it. The constructor at the end of both paths stores
 * what it is given and only fills in a lacking uuid.
 */
#include "models/travail.h"

#include "models/row_reader.h"

namespace ormelune {

namespace {

// The numbers index kColumnNames and the columns of RowsReader, so a new field goes at the same
// place in the list of names, and the array of 14 in the header grows with kFieldCount.
enum Field
{
    Uuid,
    BonsaiUuid,
    TacheTypeUuid,
    Commentaire,
    Done,
    PlannedDate,
    DoneDate,
    CoverPhotoPath,
    CoverPhotoUuid,
    RemindersJson,
    GroupUuid,
    TemplateStepUuid,
    CreatedAt,
    UpdatedAt,
    kFieldCount
};

constexpr const char *kColumnNames[kFieldCount] = {
    "uuid",         "bonsai_uuid",        "tache_type_uuid",  "commentaire",      "done",
    "planned_date", "done_date",          "cover_photo_path", "cover_photo_uuid", "reminders_json",
    "group_uuid",   "template_step_uuid", "created_at",       "updated_at"};

// The one place the rules of a stored work are read, whichever way its
// columns are reached.
template <class Source>
Travail build(const Source &s)
{
    // Read into locals one at a time, so that in a row with several bad values the first in this
    // order is the one that throws.
    auto uuid = s.text(Uuid);
    const QString bonsaiUuid = s.text(BonsaiUuid).value_or(QString());
    auto tacheTypeUuid = s.text(TacheTypeUuid);
    auto commentaire = s.text(Commentaire);
    const qint64 done = s.lenientInteger(Done).value_or(0);
    const qint64 plannedDate = s.lenientInteger(PlannedDate).value_or(0);

    // A done work without its own date counts as done on its planned day.
    std::optional<qint64> doneDate;
    // With a planned date of 1000 and no done date, done = 1 gives 1000, while done = 0 or 2 gives
    // none. A done date that is not missing but yields no integer becomes 1000 whatever done is.
    if (s.isMissing(DoneDate))
        doneDate = done == 1 ? std::optional<qint64>(plannedDate) : std::nullopt;
    else
        doneDate = s.lenientInteger(DoneDate).value_or(plannedDate);

    return Travail(bonsaiUuid, tacheTypeUuid, commentaire, done, plannedDate,
                   {.uuid = uuid,
                    .doneDate = doneDate,
                    .coverPhotoPath = s.text(CoverPhotoPath),
                    .coverPhotoUuid = s.text(CoverPhotoUuid),
                    .remindersJson = s.text(RemindersJson),
                    .groupUuid = s.text(GroupUuid),
                    .templateStepUuid = s.text(TemplateStepUuid),
                    .createdAt = s.lenientInteger(CreatedAt),
                    .updatedAt = s.lenientInteger(UpdatedAt)});
}

struct ByName
{
    const RowReader &r;
    std::optional<QString> text(Field f) const { return r.text(kColumnNames[f]); }
    std::optional<qint64> lenientInteger(Field f) const { return r.lenientInteger(kColumnNames[f]); }
    bool isMissing(Field f) const { return r.isMissing(kColumnNames[f]); }
};

struct ByPosition
{
    const PositionalRowReader &r;
    const std::array<PositionalRowReader::Column, kFieldCount> &columns;
    // Belongs to the RowsReader and so outlives a single read, which lets a later row reuse a text
    // converted for an earlier one.
    PositionalRowReader::TextPool &pool;

    std::optional<QString> text(Field f) const
    {
        // A work's own uuid and cover are its alone: sharing gains nothing.
        const bool shared = f != Uuid && f != CoverPhotoPath && f != CoverPhotoUuid;
        return r.text(columns[f], shared ? &pool : nullptr);
    }
    std::optional<qint64> lenientInteger(Field f) const { return r.lenientInteger(columns[f]); }
    bool isMissing(Field f) const { return r.isMissing(columns[f]); }
};

} // namespace

// Applies no rule between done and doneDate: that is left to build, so a Travail made directly
// with done = 1 and no doneDate keeps it empty.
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
    return build(ByName{r});
}

Travail::RowsReader::RowsReader()
{
    for (int f = 0; f < kFieldCount; ++f)
        m_columns[f] = {kColumnNames[f]};
}

Travail Travail::RowsReader::read(const StatementRow &row)
{
    // Positions are looked up once, so a reader serves rows of one column layout; a statement with
    // other columns needs a new reader.
    if (!m_located) {
        PositionalRowReader::locate(row, m_columns);
        m_located = true;
    }
    const PositionalRowReader r(row, "travail");
    return build(ByPosition{r, m_columns, m_pool});
}

QString Travail::toString() const
{
    return RowReader::describe("Travail",
                               {{"uuid", m_uuid},
                                {"bonsaiUuid", m_bonsaiUuid},
                                {"tacheTypeUuid", RowReader::show(m_tacheTypeUuid)},
                                {"plannedDate", RowReader::show(plannedDate)},
                                {"doneDate", RowReader::show(doneDate)},
                                {"done", RowReader::show(done)},
                                {"commentaire", RowReader::show(m_commentaire)}});
}

} // namespace ormelune
