#pragma once

#include "utils/row.h"

#include <QString>
#include <optional>

namespace ormelune {

// Optional fields of a new Pot; a missing uuid becomes a fresh one.
struct PotOptions
{
    std::optional<QString> uuid;
    std::optional<QString> forme;
    std::optional<QString> taille;
    std::optional<QString> couleur;
    std::optional<QString> materiau;
    std::optional<QString> notes;
    std::optional<QString> coverPhotoPath;
    std::optional<QString> coverPhotoUuid;
    std::optional<qint64> createdAt;
    std::optional<qint64> updatedAt;
};

// Fields replaced by Pot::copyWith; an unset field keeps its value.
struct PotChanges
{
    std::optional<QString> coverPhotoPath;
    std::optional<QString> coverPhotoUuid;
};

// One pot (table `pot`).
class Pot
{
public:
    explicit Pot(QString nom, PotOptions options = {});

    // Throws AppError on a value of the wrong kind. An empty uuid is kept.
    static Pot fromMap(const Row &row);
    // Eleven columns, the two timestamps included (NULL when none).
    Row toMap() const;
    Pot copyWith(const PotChanges &changes) const;

    QString toString() const;

    const QString &uuid() const { return m_uuid; }
    const QString &nom() const { return m_nom; }
    const std::optional<QString> &forme() const { return m_forme; }
    const std::optional<QString> &taille() const { return m_taille; }
    const std::optional<QString> &couleur() const { return m_couleur; }
    const std::optional<QString> &materiau() const { return m_materiau; }
    const std::optional<QString> &notes() const { return m_notes; }
    const std::optional<QString> &coverPhotoPath() const { return m_coverPhotoPath; }
    const std::optional<QString> &coverPhotoUuid() const { return m_coverPhotoUuid; }
    std::optional<qint64> createdAt() const { return m_createdAt; }
    std::optional<qint64> updatedAt() const { return m_updatedAt; }

private:
    QString m_uuid;
    QString m_nom;
    std::optional<QString> m_forme;
    std::optional<QString> m_taille;
    std::optional<QString> m_couleur;
    std::optional<QString> m_materiau;
    std::optional<QString> m_notes;
    std::optional<QString> m_coverPhotoPath;
    std::optional<QString> m_coverPhotoUuid;
    std::optional<qint64> m_createdAt;
    std::optional<qint64> m_updatedAt;
};

} // namespace ormelune
