/*
 * Turns a type name and a uuid into a call to the delete that belongs to that type. One static
 * table pairs the names with small lambdas, and the lookup, the list of known types and the
 * deletion itself read that same table, so they cannot disagree. The work of deleting stays in the
 * services and writes called from the lambdas; nothing here opens a transaction or catches an
 * exception.
 */
#include "services/transfer/deletion_log_apply.h"

#include "repositories/biblio_document_repository.h"
#include "repositories/culture_template_repository.h"
#include "repositories/culture_template_writes.h"
#include "repositories/document_topic_repository.h"
#include "repositories/document_topic_writes.h"
#include "repositories/travail_repository.h"
#include "repositories/travail_writes.h"
#include "services/care/culture_template_service.h"
#include "services/care/work_actions.h"
#include "services/catalogue/bonsai_service.h"
#include "services/catalogue/espece_attachments.h"
#include "services/catalogue/espece_service.h"
#include "services/catalogue/pot_service.h"
#include "services/catalogue/substrat_service.h"
#include "services/catalogue/tache_type_service.h"
#include "services/library/biblio_document_service.h"
#include "services/library/document_topic_type_service.h"
#include "services/photos/photo_deletion.h"
#include "utils/log.h"

#include <functional>

namespace ormelune {

namespace {

struct Deleter
{
    // Holds the bare pointer without copying the text, so it must point to something that outlives
    // the table, as the string literals below do.
    const char *type;
    std::function<void(const QString &uuid)> apply;
};

// Each type with the delete its own page uses.
const QList<Deleter> &deleters()
{
    // Built on the first call and constant from then on, which is what lets deleterOf hand out
    // pointers into it. The order of the entries is the order knownTypes() returns, so moving one
    // moves its group in the log.
    static const QList<Deleter> table = {
        {"bonsai", [](const QString &uuid) { BonsaiService::deleteBonsai(uuid); }},
        {"travail", [](const QString &uuid) { WorkActions::remove(uuid); }},
        {"pot", [](const QString &uuid) { PotService::deletePot(uuid); }},
        {"espece", [](const QString &uuid) { EspeceService::deleteEspece(uuid); }},
        {"substrat", [](const QString &uuid) { SubstratService::deleteSubstrat(uuid); }},
        {"tache_type", [](const QString &uuid) { TacheTypeService::deleteTacheType(uuid); }},
        {"photo", [](const QString &uuid) { PhotoDeletion::deleteByUuid(uuid); }},
        {"espece_document", [](const QString &uuid) { EspeceAttachments::removeByUuid(uuid); }},
        {"documents",
         [](const QString &uuid) {
             // The row may have gone since the log was read: nothing to do then.
             if (const auto document = BiblioDocumentRepository::instance().fetchByUuid(uuid))
                 BiblioDocumentService::deleteDocument(*document);
         }},
        {"document_topics", [](const QString &uuid) { DocumentTopicWrites::deleteTopic(uuid); }},
        {"document_topic_types", [](const QString &uuid) { DocumentTopicTypeService::deleteTopicType(uuid); }},
        // Its steps, links, future works and grouped reminders go in the same
        // transaction.
        {"culture_template", [](const QString &uuid) { CultureTemplateService::deleteTemplate(uuid); }},
        {"culture_template_step", [](const QString &uuid) { CultureTemplateWrites::deleteStep(uuid); }},
        {"bonsai_culture_template", [](const QString &uuid) { CultureTemplateWrites::deleteLink(uuid); }},
        {"travaux_substrat", [](const QString &uuid) { TravailWrites::deleteTravauxSubstrat(uuid); }},
    };
    return table;
}

// Compares exactly, case included: "pot" finds the third entry, "Pot" finds none and gives null.
// The pointer stays owned by the table.
const Deleter *deleterOf(const QString &type)
{
    for (const Deleter &deleter : deleters())
        if (type == QLatin1String(deleter.type))
            return &deleter;
    return nullptr;
}

} // namespace

QStringList DeletionLogApply::knownTypes()
{
    QStringList out;
    for (const Deleter &deleter : deleters())
        out.append(QLatin1String(deleter.type));
    return out;
}

bool DeletionLogApply::isKnown(const QString &type)
{
    return deleterOf(type) != nullptr;
}

// True means the delete ran to its end, not that a row was there: a "documents" uuid that is no
// longer found also gives true.
bool DeletionLogApply::apply(const QString &type, const QString &uuid)
{
    const Deleter *deleter = deleterOf(type);
    if (!deleter) {
        LOG_DEV(Warning, QStringLiteral("⚠️ [DeletionLogApply] type inconnu, rien supprimé : ") + type);
        return false;
    }
    // A throw from here goes straight to the caller, so the line logged below is written only once
    // the delete has returned.
    deleter->apply(uuid);
    LOG_DEV(Info, QStringLiteral("🗑️ [DeletionLogApply] Suppression appliquée : %1/%2").arg(type, uuid));
    return true;
}

} // namespace ormelune
