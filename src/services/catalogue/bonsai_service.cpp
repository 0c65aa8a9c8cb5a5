#include "services/catalogue/bonsai_service.h"

#include "platform/sqlite_database.h"
#include "repositories/bonsai_repository.h"
#include "repositories/bonsai_writes.h"
#include "repositories/culture_template_repository.h"
#include "repositories/culture_template_writes.h"
#include "repositories/espece_repository.h"
#include "repositories/espece_writes.h"
#include "repositories/photo_repository.h"
#include "repositories/photo_writes.h"
#include "repositories/programme_work_ledger.h"
#include "repositories/reminder_repository.h"
#include "repositories/reminder_writes.h"
#include "repositories/travail_repository.h"
#include "repositories/travail_writes.h"
#include "services/care/culture_template_service.h"
#include "services/catalogue/owner_form_save.h"
#include "services/photos/photo_service.h"
#include "storage/database_core.h"
#include "storage/deletion_log_service.h"
#include "storage/text_bounds.h"
#include "storage/unfinished_removals.h"
#include "utils/errors.h"
#include "utils/log.h"

namespace ormelune {

namespace {

// The columns the tree form edits; the cover is not among them.
const QStringList kFormColumns{"nom",     "espece", "age",      "diametre",   "hauteur",
                               "largeur", "notes",  "pot_uuid", "espece_uuid"};

AppError treeGone()
{
    return AppError::forGrower(QStringLiteral("ce bonsaï n’existe plus dans la collection"));
}

} // namespace

std::optional<Bonsai> BonsaiService::saveForm(const BonsaiFormSave &form)
{
    auto &trees = BonsaiRepository::instance();
    return OwnerSaves::saveForm<Bonsai>(
        form,
        {.kind = QStringLiteral("bonsai"),
         .boundedTexts = {{QStringLiteral("nom"), QStringLiteral("Nom du bonsaï")},
                          {QStringLiteral("espece"), QStringLiteral("Espèce")},
                          {QStringLiteral("notes"), QStringLiteral("Notes")}},
         .columns = kFormColumns,
         .gone = treeGone,
         .readBackFailed = QStringLiteral("⚠️ Bonsaï enregistré, relecture impossible : "),
         .complete =
             [](Bonsai record) {
                 // A species typed without a sheet gets one: the sheet of that
                 // name, created when missing.
                 const QString typed = record.espece().value_or(QString()).trimmed();
                 if (!typed.isEmpty() && record.especeUuid().value_or(QString()).isEmpty()) {
                     const QString espece = EspeceWrites::insertEspeceIfMissing(typed);
                     if (!espece.isEmpty())
                         record = record.copyWith({.especeUuid = espece});
                 }
                 return record;
             },
         .insert = [](const Bonsai &record) { BonsaiWrites::insertBonsai(record); },
         .update = [](const QString &uuid,
                      const Row &changed) { return BonsaiWrites::updateBonsaiColumns(uuid, changed); },
         .exists = [&trees](const QString &uuid) { return trees.bonsaiExists(uuid); },
         .fetch = [&trees](const QString &uuid) { return trees.fetchBonsaiByUuid(uuid); }});
}

void BonsaiService::replaceCover(const QString &uuid, const QString &picture)
{
    const std::optional<Bonsai> tree = BonsaiRepository::instance().fetchBonsaiByUuid(uuid);
    if (!tree)
        throw treeGone();
    OwnerSaves::run({.kind = QStringLiteral("bonsai"), .uuid = uuid, .storedName = tree->nom(), .picture = picture});
}

void BonsaiService::linkPot(const QString &uuid, const QString &potUuid)
{
    BonsaiWrites::linkPot(uuid, potUuid);
}

void BonsaiService::unlinkPot(const QString &uuid)
{
    BonsaiWrites::unlinkPot(uuid);
}

std::optional<Espece> BonsaiService::followLinkedEspece(const Bonsai &bonsai)
{
    auto &bonsais = BonsaiRepository::instance();
    std::optional<Espece> espece = bonsais.fetchEspeceLiee(bonsai);
    if (espece && !espece->nom().isEmpty() && espece->nom() != bonsai.espece().value_or(QString()))
        BonsaiWrites::setEspeceName(bonsai.uuid(), espece->nom());
    return espece;
}

int BonsaiService::deleteBonsai(const QString &uuid)
{
    auto db = DatabaseCore::instance().database();
    // Before the commit, so that a kill before its folders are gone leaves
    // them to the next start.
    const QString note =
        uuid.isEmpty() ? QString() : UnfinishedRemovals::noteOwners(UnfinishedRemovals::Owner::Tree, {uuid});
    const int deleted = db->transaction([&] {
        // The programme days it still had works to do on no longer count it.
        const ProgrammeDays days = ProgrammeWorkLedger::readPendingDaysOf(*db, uuid);
        auto &trees = BonsaiRepository::instance();
        if (!trees.bonsaiExists(uuid))
            return 0;
        // What hangs on the tree first, each family by its own repository.
        CultureTemplateWrites::deleteLinksForBonsai(uuid);
        PhotoWrites::deleteRowsForBonsai(uuid);
        TravailWrites::deleteRowsForBonsai(*db, uuid);
        const int removed = BonsaiWrites::deleteBonsaiRow(uuid);
        // A tombstone for a tree this installation never had would travel in
        // transfers and delete it elsewhere: an unknown uuid changes nothing.
        if (removed > 0) {
            DeletionLogService::instance().log(*db, uuid, QStringLiteral("bonsai"));
            CultureTemplateService::rebuildProgrammeDays(days);
        }
        return removed;
    });
    if (deleted == 0 && uuid.isEmpty())
        return 0;
    // Reminders and folders only once the rows are really gone. A tree
    // already gone may still have them, left by a delete whose clean-up
    // failed: trying again finishes it.
    ReminderWrites::removeNotificationsForBonsaiUuid(uuid);
    UnfinishedRemovals::finishOwners(note, UnfinishedRemovals::Owner::Tree, {uuid});
    if (deleted > 0)
        LOG_DEV(Info, QStringLiteral("🗑️ Bonsaï supprimé → uuid=") + uuid);
    return deleted;
}

} // namespace ormelune
