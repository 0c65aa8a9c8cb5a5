/*
 * Converts a species document between a database row and an object, and works out the name to show
 * for it. fromMap goes through the constructor, which fills in a uuid or a time that the options
 * leave out.
 */
#include "models/espece_document.h"

#include "models/row_reader.h"
#include "platform/clock.h"

namespace ormelune {

EspeceDocument::EspeceDocument(QString especeUuid, QString path, QString type, EspeceDocumentOptions o)
    : m_uuid(o.uuid ? *o.uuid : RowReader::freshUuid()),
      m_especeUuid(std::move(especeUuid)),
      m_type(std::move(type)),
      m_path(std::move(path)),
      m_nom(std::move(o.nom)),
      m_createdAt(o.createdAt ? *o.createdAt : Clock::nowMs()),
      m_updatedAt(o.updatedAt ? *o.updatedAt : Clock::nowMs())
{
}

EspeceDocument EspeceDocument::fromMap(const Row &row)
{
    const RowReader r(row, "espece_document");
    auto uuid = r.text("uuid");
    auto especeUuid = r.requiredText("espece_uuid");
    auto type = r.text("type").value_or(QStringLiteral("pdf"));
    auto path = r.requiredText("path");
    return EspeceDocument(especeUuid, path, type,
                          {.uuid = uuid,
                           .nom = r.text("nom"),
                           .createdAt = r.integer("created_at", 0),
                           .updatedAt = r.integer("updated_at", 0)});
}

Row EspeceDocument::toMap() const
{
    // The keys must stay the column names fromMap asks for, or a row written here could not be
    // read back.
    return Row{
        {"uuid", m_uuid},
        {"espece_uuid", m_especeUuid},
        {"type", m_type},
        {"path", m_path},
        {"nom", RowReader::nullable(m_nom)},
        {"created_at", m_createdAt},
        {"updated_at", m_updatedAt},
    };
}

QString EspeceDocument::displayName() const
{
    if (m_nom) {
        const QString trimmed = m_nom->trimmed();
        if (!trimmed.isEmpty())
            return trimmed;
    }
    // Works on a copy with a single separator, so C:\docs\fiche.pdf gives fiche.pdf. split keeps
    // empty parts and returns at least one, which constLast needs; a path ending in a separator
    // gives an empty name.
    QString p = m_path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return p.split(QLatin1Char('/')).constLast();
}

} // namespace ormelune
