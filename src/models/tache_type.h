#pragma once

#include "utils/row.h"

#include <QString>
#include <optional>

namespace ormelune {

// Optional fields of a new TacheType; a missing uuid becomes a fresh one.
struct TacheTypeOptions
{
    std::optional<QString> uuid;
    QString couleur = QStringLiteral("#9E9E9E");
    QString categorie = QStringLiteral("divers");
    std::optional<QString> slug;
    std::optional<QString> substratMode;
};

// One kind of care work (table `tache_type`).
class TacheType
{
public:
    explicit TacheType(QString libelle, TacheTypeOptions options = {});

    // A missing `libelle` or a value of the wrong kind throws AppError.
    static TacheType fromMap(const Row &row);
    // `slug` and `substrat_mode` only when the record has them, so that an
    // update from a record built without them keeps the stored values.
    Row toMap() const;

    // A done work of this type changes the tree's substrate. The comparisons
    // are exact: "Auto" or " auto" mean no substrate.
    bool hasSubstrat() const { return substratIsAuto() || substratIsManual(); }
    bool substratIsAuto() const { return m_substratMode == QLatin1String("auto"); }
    bool substratIsManual() const { return m_substratMode == QLatin1String("manual"); }

    QString toString() const;

    const QString &uuid() const { return m_uuid; }
    const QString &libelle() const { return m_libelle; }
    const QString &couleur() const { return m_couleur; }
    const QString &categorie() const { return m_categorie; }
    const std::optional<QString> &slug() const { return m_slug; }
    const std::optional<QString> &substratMode() const { return m_substratMode; }

private:
    QString m_uuid;
    QString m_libelle;
    QString m_couleur;
    QString m_categorie;
    std::optional<QString> m_slug;
    std::optional<QString> m_substratMode;
};

} // namespace ormelune
