#pragma once

#include "models/positional_row_reader.h"
#include "utils/row.h"

#include <QString>
#include <array>
#include <optional>

namespace ormelune {

// Optional fields of a new Bonsai; a missing uuid becomes a fresh one.
struct BonsaiOptions
{
    std::optional<QString> uuid;
    std::optional<QString> espece;
    std::optional<QString> especeType;
    std::optional<qint64> age;
    std::optional<double> diametre;
    std::optional<double> hauteur;
    std::optional<double> largeur;
    std::optional<QString> notes;
    std::optional<QString> coverPhotoPath;
    std::optional<QString> potUuid;
    std::optional<QString> especeUuid;
    std::optional<QString> coverPhotoUuid;
    std::optional<qint64> createdAt;
};

// Fields replaced by Bonsai::copyWith; an unset field keeps its value.
struct BonsaiChanges
{
    std::optional<QString> coverPhotoPath;
    std::optional<QString> coverPhotoUuid;
    std::optional<QString> espece;
    std::optional<QString> especeUuid;
    std::optional<QString> potUuid;
};

// One tree (table `bonsai`). The columns `substrat`, `pdf_settings_json` and
// `updated_at` are handled by the repositories as raw values.
class Bonsai
{
public:
    explicit Bonsai(QString nom, BonsaiOptions options = {});

    // A blank uuid gets a fresh one; `espece_type` is the species type that
    // joined tree queries add. Throws AppError on a value of the wrong kind.
    static Bonsai fromMap(const Row &row);
    // Twelve columns, no `espece_type` and no timestamps.
    Row toMap() const;

    // Fills records with the rules of fromMap straight from the rows of a
    // statement over `bonsai` (its columns by name, `espece_type` among them
    // when joined), read by position: a whole collection's list without a
    // generic row per tree.
    class RowsReader
    {
    public:
        RowsReader();
        Bonsai read(const StatementRow &row);

    private:
        std::array<PositionalRowReader::Column, 14> m_columns;
        bool m_located = false;
        PositionalRowReader::TextPool m_pool;
    };
    Bonsai copyWith(const BonsaiChanges &changes) const;

    // Age now: the recorded age plus the calendar years since the tree was
    // recorded; none without an age.
    std::optional<qint64> ageActuel() const;

    QString toString() const;

    const QString &uuid() const { return m_uuid; }
    const QString &nom() const { return m_nom; }
    const std::optional<QString> &espece() const { return m_espece; }
    const std::optional<QString> &especeType() const { return m_especeType; }
    std::optional<qint64> age() const { return m_age; }
    std::optional<double> diametre() const { return m_diametre; }
    std::optional<double> hauteur() const { return m_hauteur; }
    std::optional<double> largeur() const { return m_largeur; }
    const std::optional<QString> &notes() const { return m_notes; }
    const std::optional<QString> &coverPhotoPath() const { return m_coverPhotoPath; }
    const std::optional<QString> &potUuid() const { return m_potUuid; }
    const std::optional<QString> &especeUuid() const { return m_especeUuid; }
    const std::optional<QString> &coverPhotoUuid() const { return m_coverPhotoUuid; }
    std::optional<qint64> createdAt() const { return m_createdAt; }

private:
    QString m_uuid;
    QString m_nom;
    std::optional<QString> m_espece;
    std::optional<QString> m_especeType;
    std::optional<qint64> m_age;
    std::optional<double> m_diametre;
    std::optional<double> m_hauteur;
    std::optional<double> m_largeur;
    std::optional<QString> m_notes;
    std::optional<QString> m_coverPhotoPath;
    std::optional<QString> m_potUuid;
    std::optional<QString> m_especeUuid;
    std::optional<QString> m_coverPhotoUuid;
    std::optional<qint64> m_createdAt;
};

} // namespace ormelune
