#pragma once

#include "utils/row.h"

#include <QString>
#include <optional>

namespace ormelune {

// Optional fields of a new Substrat; a missing uuid becomes a fresh one.
struct SubstratOptions
{
    std::optional<QString> uuid;
};

// One substrate (table `substrat`); timestamps are the repository's.
class Substrat
{
public:
    Substrat(QString nom, std::optional<QString> description, SubstratOptions options = {});

    // A missing `nom` or a value of the wrong kind throws AppError.
    static Substrat fromMap(const Row &row);
    Row toMap() const;

    QString toString() const;

    const QString &uuid() const { return m_uuid; }
    const QString &nom() const { return m_nom; }
    const std::optional<QString> &description() const { return m_description; }

private:
    QString m_uuid;
    QString m_nom;
    std::optional<QString> m_description;
};

} // namespace ormelune
