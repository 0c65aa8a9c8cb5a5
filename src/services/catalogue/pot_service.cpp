#include "services/catalogue/pot_service.h"

#include "platform/clock.h"
#include "platform/sqlite_database.h"
#include "repositories/bonsai_repository.h"
#include "repositories/photo_repository.h"
#include "repositories/pot_repository.h"
#include "storage/database_core.h"
#include "storage/photo_file_guard.h"
#include "storage/photo_folders.h"
#include "utils/errors.h"
#include "utils/log.h"

namespace ormelune {

PotService &PotService::instance()
{
    static PotService service;
    return service;
}

void PotService::deletePot(const QString &uuid)
{
    auto db = DatabaseCore::instance().database();
    QStringList pictures;
    const bool deleted = db->transaction([&] {
        // No tombstone for a pot this installation does not have: it would
        // delete that pot on the installations it travels to.
        auto &pots = PotRepository::instance();
        const std::optional<QString> cover = pots.fetchStoredCoverPath(uuid);
        if (!cover)
            return false;
        // Its pictures may lie outside its own folders (an import, an older
        // layout): their files are looked for by path once the rows are gone.
        auto &photos = PhotoRepository::instance();
        pictures.append(*cover);
        for (const PhotoModel &photo : photos.fetchPhotosByPotUuid(uuid))
            pictures.append(photo.path());
        photos.deleteRowsForPot(uuid);
        BonsaiRepository::instance().detachPot(uuid, Clock::nowMs());
        pots.deletePotRow(uuid);
        return true;
    });
    if (!deleted && uuid.isEmpty())
        return;
    // Files only after the commit: a rolled-back delete keeps its pictures.
    // A pot already gone may still have folders, left by a delete whose
    // clean-up failed: trying again finishes it.
    PhotoFolders::cleanAllForPot(uuid);
    pictures.removeDuplicates();
    for (const QString &path : std::as_const(pictures)) {
        if (path.isEmpty())
            continue;
        // Inside photos/ only, and kept while another row or cover names it.
        try {
            if (PhotoFileGuard::deleteIfUnreferenced(path))
                Log::console(QStringLiteral("🗑️ Fichier photo pot supprimé : ") + path);
        } catch (const std::exception &e) {
            Log::console(QStringLiteral("⚠️ Erreur suppression fichier %1 : %2").arg(path, errorText(e)));
        }
    }
    if (deleted)
        Log::dev(QStringLiteral("🏺 Pot %1 supprimé complètement").arg(uuid));
}

} // namespace ormelune
