#pragma once

#include "utils/row.h"

#include <QString>
#include <optional>

namespace ormelune {

// Optional fields of a new CultureTemplate: a missing uuid becomes a fresh
// one, a missing time the current time.
struct CultureTemplateOptions
{
    std::optional<QString> uuid;
    std::optional<qint64> createdAt;
    std::optional<qint64> updatedAt;
};

// Fields replaced by CultureTemplate::copyWith; an unset field keeps its
// value. `description` set to an empty inner optional
// (`std::optional<QString>{}`) clears it: the editor empties it that way.
struct CultureTemplateChanges
{
    std::optional<QString> nom;
    std::optional<std::optional<QString>> description;
    std::optional<QString> couleur;
    std::optional<bool> notifEnabled;
    std::optional<qint64> notifDelaiJours;
};

// One care programme (table `culture_template`).
class CultureTemplate
{
public:
    // Neither trims nor checks.
    CultureTemplate(QString nom, std::optional<QString> description, QString couleur, bool notifEnabled,
                    qint64 notifDelaiJours, CultureTemplateOptions options = {});

    // Times missing from the row read as 0, never as now. Throws AppError on
    // a value of the wrong kind.
    static CultureTemplate fromMap(const Row &row);
    Row toMap() const;
    // Keeps uuid and createdAt; updatedAt becomes now.
    CultureTemplate copyWith(const CultureTemplateChanges &changes) const;

    QString toString() const;

    const QString &uuid() const { return m_uuid; }
    const QString &nom() const { return m_nom; }
    const std::optional<QString> &description() const { return m_description; }
    // "#RRGGBB"
    const QString &couleur() const { return m_couleur; }
    bool notifEnabled() const { return m_notifEnabled; }
    qint64 notifDelaiJours() const { return m_notifDelaiJours; }
    qint64 createdAt() const { return m_createdAt; }
    qint64 updatedAt() const { return m_updatedAt; }

private:
    QString m_uuid;
    QString m_nom;
    std::optional<QString> m_description;
    QString m_couleur;
    bool m_notifEnabled;
    qint64 m_notifDelaiJours;
    qint64 m_createdAt;
    qint64 m_updatedAt;
};

} // namespace ormelune
