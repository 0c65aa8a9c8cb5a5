/*
 * Collects in one call the stored record of a species and the pictures, bonsais, documents and
 * library references its sheet shows. Each group of queries has its own try block, so an exception
 * is logged and the next group still runs. The library documents come last because they are looked
 * up from the references read just before.
 */
#include "screens/catalogue/espece_sheet_read.h"

#include "repositories/biblio_document_repository.h"
#include "repositories/document_topic_repository.h"
#include "repositories/document_topic_type_repository.h"
#include "repositories/espece_document_repository.h"
#include "repositories/espece_repository.h"
#include "repositories/photo_repository.h"
#include "utils/errors.h"
#include "utils/log.h"

namespace ormelune {

EspeceSheetRead EspeceSheetRead::read(const Espece &espece)
{
    EspeceSheetRead out;
    const QString uuid = espece.uuid();
    try {
        out.record = EspeceRepository::instance().fetchEspeceByUuid(uuid);
    } catch (const std::exception &e) {
        LOG_CONSOLE(Warning, QStringLiteral("⚠️ Erreur chargement espèce : ") + errorText(e));
    }
    try {
        QStringList paths;
        for (const QString &path : PhotoRepository::instance().fetchPathsByEspeceUuid(uuid))
            if (!path.trimmed().isEmpty())
                paths.append(path);
        // Assigned once the whole list is built: a species without pictures gives a set but empty
        // list, while an exception leaves the field unset.
        out.photos = paths;
    } catch (const std::exception &e) {
        LOG_CONSOLE(Warning, QStringLiteral("⚠️ Erreur chargement photos espèce : ") + errorText(e));
    }
    try {
        out.bonsais = EspeceRepository::instance().fetchBonsaisForEspece(espece);
    } catch (const std::exception &e) {
        LOG_CONSOLE(Warning, QStringLiteral("⚠️ Erreur loadBonsaisLies: ") + errorText(e));
    }
    try {
        out.documents = EspeceDocumentRepository::instance().fetchForEspece(uuid);
    } catch (const std::exception &e) {
        LOG_CONSOLE(Warning, QStringLiteral("⚠️ Erreur chargement documents espèce : ") + errorText(e));
    }
    try {
        out.refs = DocumentTopicRepository::instance().fetchByEspece(uuid);
        out.topicTypes = DocumentTopicTypeRepository::instance().fetchAll();
    } catch (const std::exception &e) {
        // The references may already be in when reading the topic types throws. Both are given up
        // together, and the loop below then has nothing to look up.
        out.refs.reset();
        LOG_CONSOLE(Warning, QStringLiteral("⚠️ Erreur chargement références espèce : ") + errorText(e));
    }
    if (out.refs) {
        for (const DocumentTopic &ref : *out.refs) {
            // Two references to one document cost a single query. A query that threw inserted
            // nothing, so a later reference to that document tries again.
            if (out.referencedDocuments.contains(ref.documentUuid()))
                continue;
            try {
                out.referencedDocuments.insert(ref.documentUuid(),
                                               BiblioDocumentRepository::instance().fetchByUuid(ref.documentUuid()));
            } catch (const std::exception &e) {
                // Left out: the sheet asks again when it draws the reference.
                LOG_CONSOLE(Warning, QStringLiteral("⚠️ Document de bibliothèque illisible : ") + errorText(e));
            }
        }
    }
    return out;
}

} // namespace ormelune
