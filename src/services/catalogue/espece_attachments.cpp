#include "services/catalogue/espece_attachments.h"

#include "repositories/espece_document_repository.h"
#include "utils/log.h"

namespace ormelune {

namespace EspeceAttachments {

EspeceDocument attach(const QString &especeUuid, const QString &sourcePath)
{
    const int dot = sourcePath.lastIndexOf(QLatin1Char('.'));
    const QString type = dot >= 0 ? sourcePath.mid(dot + 1).toLower() : QString();
    const QString copy = EspeceDocumentRepository::copyToAppDir(sourcePath, especeUuid);
    const EspeceDocument document(especeUuid, copy, type);
    try {
        EspeceDocumentRepository::instance().insertDocument(document);
    } catch (...) {
        // No row names the copy: it would stay in the folder for nothing.
        Log::dev(QStringLiteral("⚠️ [EspeceAttachments] pièce jointe non enregistrée, copie retirée : ") + copy);
        EspeceDocumentRepository::deleteFile(copy);
        throw;
    }
    return document;
}

void remove(const EspeceDocument &document)
{
    EspeceDocumentRepository::instance().deleteDocument(document);
}

void removeByUuid(const QString &uuid)
{
    if (const auto document = EspeceDocumentRepository::instance().fetchByUuid(uuid))
        remove(*document);
}

} // namespace EspeceAttachments

} // namespace ormelune
