#include "storage/table_families.h"

namespace ormelune {

const QList<TableFamilies::Table> &TableFamilies::tables()
{
    static const QList<Table> t = {
        {QStringLiteral("bonsai"), QStringLiteral("bonsai")},
        {QStringLiteral("espece"), QStringLiteral("espece")},
        {QStringLiteral("espece_document"), QStringLiteral("espece_document")},
        {QStringLiteral("tache_type"), QStringLiteral("tache_type")},
        {QStringLiteral("travail"), QStringLiteral("travail")},
        // A work's mix lines and the reminders of works go with their work.
        {QStringLiteral("travaux_substrat"), QStringLiteral("travail")},
        {QStringLiteral("notifications"), QStringLiteral("travail")},
        {QStringLiteral("substrat"), QStringLiteral("substrat")},
        {QStringLiteral("pot"), QStringLiteral("pot")},
        {QStringLiteral("photo"), QStringLiteral("photo")},
        {QStringLiteral("pdf_presets"), QStringLiteral("pdf_preset")},
        // Tombstones are written by storage's deletion log, for every family.
        {QStringLiteral("deletion_log"), QStringLiteral("deletion_log")},
        {QStringLiteral("culture_template"), QStringLiteral("culture_template")},
        {QStringLiteral("culture_template_step"), QStringLiteral("culture_template")},
        {QStringLiteral("bonsai_culture_template"), QStringLiteral("culture_template")},
        {QStringLiteral("documents"), QStringLiteral("document")},
        {QStringLiteral("document_topics"), QStringLiteral("document")},
        {QStringLiteral("document_topic_types"), QStringLiteral("document_topic_type")},
    };
    return t;
}

const QList<TableFamilies::Family> &TableFamilies::families()
{
    static const QList<Family> f = {
        {QStringLiteral("bonsai"), {QStringLiteral("repositories/bonsai_repository.cpp")}},
        {QStringLiteral("espece"), {QStringLiteral("repositories/espece_repository.cpp")}},
        {QStringLiteral("espece_document"), {QStringLiteral("repositories/espece_document_repository.cpp")}},
        {QStringLiteral("tache_type"), {QStringLiteral("repositories/tache_type_repository.cpp")}},
        {QStringLiteral("travail"),
         {QStringLiteral("repositories/travail_repository.cpp"), QStringLiteral("repositories/reminder_repository.cpp"),
          QStringLiteral("repositories/programme_work_ledger.cpp")}},
        {QStringLiteral("substrat"), {QStringLiteral("repositories/substrat_repository.cpp")}},
        {QStringLiteral("pot"), {QStringLiteral("repositories/pot_repository.cpp")}},
        {QStringLiteral("photo"), {QStringLiteral("repositories/photo_repository.cpp")}},
        {QStringLiteral("pdf_preset"), {QStringLiteral("repositories/pdf_preset_repository.cpp")}},
        {QStringLiteral("deletion_log"), {}},
        {QStringLiteral("culture_template"), {QStringLiteral("repositories/culture_template_repository.cpp")}},
        {QStringLiteral("document"),
         {QStringLiteral("repositories/biblio_document_repository.cpp"),
          QStringLiteral("repositories/document_topic_repository.cpp")}},
        {QStringLiteral("document_topic_type"), {QStringLiteral("repositories/document_topic_type_repository.cpp")}},
    };
    return f;
}

QString TableFamilies::familyOf(const QString &table)
{
    for (const Table &entry : tables())
        if (entry.table == table)
            return entry.family;
    return {};
}

} // namespace ormelune
