#pragma once

#include "models/positional_row_reader.h"
#include "utils/row.h"

#include <QString>
#include <array>
#include <optional>

namespace ormelune {

// Optional fields of a new Travail; a missing uuid becomes a fresh one.
struct TravailOptions
{
    std::optional<QString> uuid;
    std::optional<qint64> doneDate;
    std::optional<QString> coverPhotoPath;
    std::optional<QString> coverPhotoUuid;
    std::optional<QString> remindersJson;
    std::optional<QString> groupUuid;
    std::optional<QString> templateStepUuid;
    std::optional<qint64> createdAt;
    std::optional<qint64> updatedAt;
};

// One intervention on a tree, done or planned (table `travail`). The work
// repository builds its rows itself, so there is no toMap. `done`,
// `plannedDate`, `doneDate` and `remindersJson` are rewritten in place before
// an insert or update; the other fields are fixed at construction.
class Travail
{
public:
    Travail(QString bonsaiUuid, std::optional<QString> tacheTypeUuid, std::optional<QString> commentaire, qint64 done,
            qint64 plannedDate, TravailOptions options = {});

    // Dates, `done` and the timestamps are read leniently (integers stored
    // as text by old versions are accepted); a non-text value in a text
    // column throws AppError.
    static Travail fromMap(const Row &row);

    // Fills records with the rules of fromMap straight from the rows of a
    // statement over `travail` ("SELECT *" or some of its columns), read by
    // position: what a whole-table read of many thousand works needs. The
    // texts that works repeat (their tree, task type, group, step, reminder
    // days, comment) are converted once per reader and shared.
    class RowsReader
    {
    public:
        RowsReader();
        Travail read(const StatementRow &row);

    private:
        std::array<PositionalRowReader::Column, 14> m_columns;
        bool m_located = false;
        PositionalRowReader::TextPool m_pool;
    };

    QString toString() const;

    const QString &uuid() const { return m_uuid; }
    const QString &bonsaiUuid() const { return m_bonsaiUuid; }
    const std::optional<QString> &tacheTypeUuid() const { return m_tacheTypeUuid; }
    const std::optional<QString> &commentaire() const { return m_commentaire; }
    const std::optional<QString> &coverPhotoPath() const { return m_coverPhotoPath; }
    const std::optional<QString> &coverPhotoUuid() const { return m_coverPhotoUuid; }
    const std::optional<QString> &groupUuid() const { return m_groupUuid; }
    const std::optional<QString> &templateStepUuid() const { return m_templateStepUuid; }
    std::optional<qint64> createdAt() const { return m_createdAt; }
    std::optional<qint64> updatedAt() const { return m_updatedAt; }

    // 1 for a done work, 0 for a planned one.
    qint64 done;
    // Milliseconds since the epoch.
    qint64 plannedDate;
    std::optional<qint64> doneDate;
    // JSON array of reminder days, kept unread.
    std::optional<QString> remindersJson;

private:
    QString m_uuid;
    QString m_bonsaiUuid;
    std::optional<QString> m_tacheTypeUuid;
    std::optional<QString> m_commentaire;
    std::optional<QString> m_coverPhotoPath;
    std::optional<QString> m_coverPhotoUuid;
    std::optional<QString> m_groupUuid;
    std::optional<QString> m_templateStepUuid;
    std::optional<qint64> m_createdAt;
    std::optional<qint64> m_updatedAt;
};

} // namespace ormelune
