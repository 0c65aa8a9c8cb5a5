#include "services/catalogue/pot_service.h"

#include "platform/clock.h"
#include "platform/sqlite_database.h"
#include "repositories/bonsai_repository.h"
#include "repositories/bonsai_writes.h"
#include "repositories/photo_repository.h"
#include "repositories/photo_writes.h"
#include "repositories/pot_repository.h"
#include "repositories/pot_writes.h"
#include "services/catalogue/owner_form_save.h"
#include "services/photos/app_image_provider.h"
#include "services/photos/photo_deletion.h"
#include "storage/database_core.h"
#include "storage/photo_file_guard.h"
#include "storage/photo_folders.h"
#include "storage/text_bounds.h"
#include "storage/unfinished_removals.h"
#include "utils/errors.h"
#include "utils/log.h"

namespace ormelune {

namespace {

// The columns the pot form edits; the cover is not among them.
const QStringList kFormColumns{"nom", "forme", "taille", "couleur", "materiau", "notes"};

AppError potGone()
{
    return AppError::forGrower(QStringLiteral("ce pot n’existe plus dans la collection"));
}

} // namespace

std::optional<Pot> PotService::saveForm(const PotFormSave &form)
{
    auto &pots = PotRepository::instance();
    return OwnerSaves::saveForm<Pot>(
        form,
        {.kind = QStringLiteral("pot"),
         .boundedTexts = {{QStringLiteral("nom"), QStringLiteral("Nom du pot")},
                          {QStringLiteral("forme"), QStringLiteral("Forme")},
                          {QStringLiteral("taille"), QStringLiteral("Taille")},
                          {QStringLiteral("couleur"), QStringLiteral("Couleur")},
                          {QStringLiteral("materiau"), QStringLiteral("Matériau")},
                          {QStringLiteral("notes"), QStringLiteral("Notes")}},
         .columns = kFormColumns,
         .gone = potGone,
         .readBackFailed = QStringLiteral("⚠️ Pot enregistré, relecture impossible : "),
         .insert = [](const Pot &record) { PotWrites::insertPot(record); },
         .update = [](const QString &uuid, const Row &changed) { return PotWrites::updatePotColumns(uuid, changed); },
         .exists = [&pots](const QString &uuid) { return pots.fetchStoredCoverPath(uuid).has_value(); },
         .fetch = [&pots](const QString &uuid) { return pots.fetchPotByUuid(uuid); }});
}

void PotService::replaceCover(const QString &uuid, const QString &picture)
{
    const std::optional<Pot> pot = PotRepository::instance().fetchPotByUuid(uuid);
    if (!pot)
        throw potGone();
    OwnerSaves::run({.kind = QStringLiteral("pot"), .uuid = uuid, .storedName = pot->nom(), .picture = picture});
}

void PotService::deletePicture(const QString &potUuid, const QStringList &rowUuids, const QString &path)
{
    auto db = DatabaseCore::instance().database();
    db->transaction([&] {
        for (const QString &row : rowUuids)
            PhotoDeletion::deleteRow(row);
        // A cover with no row of its own is let go as well.
        auto &pots = PotRepository::instance();
        const std::optional<QString> cover = pots.fetchStoredCoverPath(potUuid);
        if (cover && !path.isEmpty() && QString(*cover).replace(QLatin1Char('\\'), QLatin1Char('/')) == path)
            PotWrites::updatePotCoverPhoto(potUuid, std::nullopt, std::nullopt);
    });
    try {
        PhotoFileGuard::deleteIfUnreferenced(path);
    } catch (const std::exception &e) {
        LOG_CONSOLE(Warning, QStringLiteral("⚠️ Erreur suppression fichier : ") + errorText(e));
    }
    AppImageProvider::instance().evict(path);
}

void PotService::deletePot(const QString &uuid)
{
    auto db = DatabaseCore::instance().database();
    QStringList pictures;
    // Before the commit, so that a kill before its folders are gone leaves
    // them to the next start.
    const QString note =
        uuid.isEmpty() ? QString() : UnfinishedRemovals::noteOwners(UnfinishedRemovals::Owner::Pot, {uuid});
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
        PhotoWrites::deleteRowsForPot(uuid);
        BonsaiWrites::detachPot(uuid, Clock::nowMs());
        PotWrites::deletePotRow(uuid);
        return true;
    });
    if (!deleted && uuid.isEmpty())
        return;
    // Files only after the commit: a rolled-back delete keeps its pictures.
    // A pot already gone may still have folders, left by a delete whose
    // clean-up failed: trying again finishes it.
    UnfinishedRemovals::finishOwners(note, UnfinishedRemovals::Owner::Pot, {uuid});
    pictures.removeDuplicates();
    for (const QString &path : std::as_const(pictures)) {
        if (path.isEmpty())
            continue;
        // Inside photos/ only, and kept while another row or cover names it.
        try {
            if (PhotoFileGuard::deleteIfUnreferenced(path))
                LOG_CONSOLE(Info, QStringLiteral("🗑️ Fichier photo pot supprimé : ") + path);
        } catch (const std::exception &e) {
            LOG_CONSOLE(Warning, QStringLiteral("⚠️ Erreur suppression fichier %1 : %2").arg(path, errorText(e)));
        }
    }
    if (deleted)
        LOG_DEV(Info, QStringLiteral("🏺 Pot %1 supprimé complètement").arg(uuid));
}

} // namespace ormelune
