/*
 * Records which picture is the cover of a work or a pot, and works out a pot's cover when its row
 * names none. The two setters look up the photo uuid for the path and write the owner inside one
 * transaction, with one time for the whole change. settlePotCover chooses among photos the caller
 * has already loaded, and goes to the database only when it found a cover the row did not record.
 */
#include "services/photos/photo_covers.h"

#include "platform/clock.h"
#include "platform/sqlite_database.h"
#include "repositories/photo_repository.h"
#include "repositories/photo_writes.h"
#include "repositories/pot_repository.h"
#include "repositories/pot_writes.h"
#include "repositories/travail_repository.h"
#include "repositories/travail_writes.h"
#include "storage/database_core.h"
#include "utils/errors.h"
#include "utils/log.h"

namespace ormelune {

namespace {

// An empty optional equals neither name, so a photo without a type is no cover.
bool isCoverType(const std::optional<QString> &type)
{
    return type == QStringLiteral("cover") || type == QStringLiteral("pot_cover");
}

// Trimming only serves the test: a path that is not blank comes back as stored, outer spaces
// included.
QString blankToEmpty(const std::optional<QString> &text)
{
    return text && !text->trimmed().isEmpty() ? *text : QString();
}

} // namespace

void PhotoCovers::setTravailCover(const QString &travailUuid, const QString &path)
{
    const qint64 now = Clock::nowMs();
    auto db = DatabaseCore::instance().database();
    db->transaction([&] {
        const QString photoUuid = PhotoRepository::instance().fetchPhotoUuidByPath(path);
        TravailWrites::setCoverPath(*db, travailUuid, path, photoUuid, now);
    });
}

void PhotoCovers::setPotCover(const QString &potUuid, const QString &path)
{
    const qint64 now = Clock::nowMs();
    auto db = DatabaseCore::instance().database();
    db->transaction([&] {
        auto &photos = PhotoRepository::instance();
        const QString photoUuid = photos.fetchPhotoUuidByPath(path);
        PotWrites::setCoverPath(potUuid, path, photoUuid, now);
        PhotoWrites::retypePotCover(potUuid, photoUuid, now);
    });
}

PhotoCovers::PotCover PhotoCovers::settlePotCover(const std::optional<Pot> &stored, const QList<PhotoModel> &photos)
{
    const QString recorded = stored ? blankToEmpty(stored->coverPhotoPath()) : QString();
    PotCover cover{recorded, std::nullopt};
    if (cover.path.isEmpty())
        for (const PhotoModel &photo : photos)
            if (isCoverType(photo.type()) && !photo.path().trimmed().isEmpty()) {
                cover.path = photo.path();
                break;
            }
    if (cover.path.isEmpty() && !photos.isEmpty() && !photos.first().path().trimmed().isEmpty())
        cover.path = photos.first().path();

    // A recorded cover leaves both paths equal, so this writes only for a path found among the
    // photos.
    if (stored && !cover.path.isEmpty() && cover.path != recorded) {
        try {
            const QString photoUuid = PhotoRepository::instance().fetchPotPhotoUuidByPath(stored->uuid(), cover.path);
            PotWrites::updatePotCoverPhoto(stored->uuid(), cover.path, photoUuid);
            // Set once the update went through: if it throws, the caller gets the path without a
            // uuid.
            cover.photoUuid = photoUuid;
            LOG_CONSOLE(Info, QStringLiteral("🧩 Pot mis à jour en base avec nouvelle cover et updated_at."));
        } catch (const std::exception &e) {
            LOG_CONSOLE(Warning, QStringLiteral("⚠️ Cover du pot non enregistrée : ") + errorText(e));
        }
    }
    return cover;
}

} // namespace ormelune
