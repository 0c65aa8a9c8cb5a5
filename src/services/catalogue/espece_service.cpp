/*
 * Creates, edits and deletes species sheets, and keeps the rows that refer to a sheet in step with
 * it. Texts pass their length bounds before being written. Deleting a sheet and changing its cover
 * each touch several tables, so each runs in one transaction, and a deletion removes files only
 * after it.
 */
#include "services/catalogue/espece_service.h"

#include "platform/clock.h"
#include "platform/sqlite_database.h"
#include "repositories/bonsai_repository.h"
#include "repositories/bonsai_writes.h"
#include "repositories/document_topic_repository.h"
#include "repositories/document_topic_writes.h"
#include "repositories/espece_document_repository.h"
#include "repositories/espece_document_writes.h"
#include "repositories/espece_repository.h"
#include "repositories/espece_writes.h"
#include "repositories/photo_repository.h"
#include "repositories/photo_writes.h"
#include "services/photos/photo_service.h"
#include "storage/database_core.h"
#include "storage/text_bounds.h"

namespace ormelune {

QString EspeceService::addEspece(const QString &nom, const std::optional<QString> &description,
                                 const std::optional<QString> &type)
{
    TextBounds::require(QStringLiteral("Nom"), QStringLiteral("espece"), QStringLiteral("nom"), nom);
    TextBounds::require(QStringLiteral("Description"), QStringLiteral("espece"), QStringLiteral("description"),
                        description);
    return EspeceWrites::insertEspeceIfMissing(nom, description, type);
}

void EspeceService::saveSheet(const Espece &espece, const std::optional<QString> &shownDescription)
{
    auto &especes = EspeceRepository::instance();
    // A description stored longer than its bound (by a pack, before the bound) stays while it is not edited.
    if (!shownDescription || espece.description != shownDescription) {
        // `shownDescription` only decides whether the text was edited; the text allowed to stay
        // over the bound is the one stored now. When the sheet no longer exists there is none to
        // compare with.
        const std::optional<Espece> stored = especes.fetchEspeceByUuid(espece.uuid());
        TextBounds::require(QStringLiteral("Notes / description"), QStringLiteral("espece"),
                            QStringLiteral("description"), espece.description,
                            stored ? stored->description : std::nullopt);
    }
    EspeceWrites::updateEspeceSheet(espece);
}

int EspeceService::deleteEspece(const QString &uuid)
{
    auto db = DatabaseCore::instance().database();
    // Filled inside the transaction but declared outside it: the rows holding the paths are gone
    // by the time the files are deleted.
    QList<EspeceDocument> attachments;
    // Rows and tombstones stand or fall together; files go only once the
    // deletion is committed, so a failure never leaves rows without files.
    const int deleted = db->transaction([&] {
        // What refers to the sheet is dealt with first; the sheet's own row goes last and gives
        // the count returned.
        attachments = EspeceDocumentWrites::deleteRowsForEspece(uuid);
        DocumentTopicWrites::clearEspeceUuid(uuid);
        PhotoWrites::deleteRowsForEspece(uuid);
        BonsaiWrites::detachEspece(uuid, Clock::nowMs());
        return EspeceWrites::deleteEspeceRow(uuid);
    });
    // Runs even when `deleted` is 0, so a second call for a sheet already gone still cleans up its
    // photos. An exception in the transaction skips it.
    PhotoService::cleanAllForEspece(uuid);
    for (const EspeceDocument &attachment : attachments)
        EspeceDocumentRepository::deleteFile(attachment.path());
    return deleted;
}

void EspeceService::updateEspeceCoverPhoto(const QString &especeUuid, const std::optional<QString> &path)
{
    // Read once, so the photo rows and the sheet carry the same moment.
    const qint64 now = Clock::nowMs();
    // A null path and an empty one both mean no cover here: the photo lookup is skipped and
    // `coverUuid` stays a null QVariant.
    const bool hasPath = path && !path->isEmpty();
    auto db = DatabaseCore::instance().database();
    db->transaction([&] {
        auto &photos = PhotoRepository::instance();
        if (!especeUuid.isEmpty())
            PhotoWrites::retypeEspeceCover(especeUuid, path, now);
        const QVariant coverUuid = hasPath ? photos.fetchEspecePhotoUuidByPath(especeUuid, *path) : QVariant();
        EspeceWrites::setCoverPhoto(especeUuid, path, coverUuid, now);
    });
}

} // namespace ormelune
