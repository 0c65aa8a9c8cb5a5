#include "screens/shell/startup.h"

#include "platform/database_error.h"
#include "platform/system_notifications.h"
#include "screens/shell/bonsai_app.h"
#include "screens/shell/collection_folder_check.h"
#include "screens/shell/collection_recovery_dialog.h"
#include "screens/shell/startup_tidying.h"
#include "services/care/culture_template_service.h"
#include "services/photos/photo_crop.h"
#include "services/photos/photo_rename_recovery.h"
#include "services/photos/photo_service.h"
#include "services/transfer/import_journal.h"
#include "services/transfer/interrupted_import.h"
#include "services/transfer/interrupted_move.h"
#include "storage/android_migration_service.h"
#include "storage/app_config_service.h"
#include "storage/app_paths.h"
#include "storage/collection_database.h"
#include "storage/collection_lock.h"
#include "storage/collection_recovery.h"
#include "storage/database_seed.h"
#include "storage/safe_file.h"
#include "storage/settings_service.h"
#include "storage/unfinished_removals.h"
#include "utils/count_text.h"
#include "utils/errors.h"
#include "utils/french_dates.h"
#include "utils/french_locale.h"
#include "utils/log.h"
#include "widgets/accessible_names.h"
#include "widgets/app_theme.h"
#include "widgets/confirm_dialog.h"
#include "widgets/failure_text.h"
#include "widgets/focus_ring.h"
#include "widgets/message_dialog.h"
#include "widgets/notice_banner.h"

#include <QApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>
#include <sqlite3.h>

#include <functional>
#include <optional>

namespace ormelune {

namespace {

// Runs one step; any failure becomes an AppError naming the step, so the
// grower and the log both say where start-up stopped.
void step(const QString &name, const std::function<void()> &body)
{
    try {
        body();
    } catch (const StartupDeclined &) {
        throw;
    } catch (const std::exception &e) {
        throw AppError::forGrower(
            QStringLiteral("Échec du démarrage (%1) : %2").arg(name, failureText(e, FailedAction::Read)));
    } catch (...) {
        throw AppError::forGrower(QStringLiteral("Échec du démarrage (%1) : erreur inconnue").arg(name));
    }
}

// `text` with the spaces inside « » unbreakable, so a wrapped line never
// ends on « nor starts with ».
QString keepQuotesWithTheirWords(QString text)
{
    return text.replace(QStringLiteral("« "), QStringLiteral("«\u00A0"))
        .replace(QStringLiteral(" »"), QStringLiteral("\u00A0»"));
}

// The SQLite library is usable: an in-memory database opens and closes.
void checkSqlite()
{
    sqlite3 *db = nullptr;
    const int rc = sqlite3_open(":memory:", &db);
    if (rc != SQLITE_OK) {
        const QString reason = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close(db);
        throw AppError(QStringLiteral("SQLite ne s’ouvre pas (code %1 : %2)").arg(rc).arg(reason));
    }
    sqlite3_close(db);
}

// A configuration file that cannot be used leaves the collection's folder
// unknown: opening the default folder instead, unasked, would show the
// grower an empty collection in place of theirs.
void confirmUnreadableConfiguration()
{
    const auto bad = AppConfigService::unreadableFile();
    if (!bad)
        return;
    QString defaultRoot;
    try {
        defaultRoot = AppPaths::getDefaultRoot();
    } catch (const std::exception &e) {
        defaultRoot = failureText(e, FailedAction::Read);
    }
    const bool goOn = ConfirmDialog::askBeforeWindow(
        {QStringLiteral("Configuration illisible"),
         QStringLiteral("❌ Le fichier de configuration « %1 » ne peut pas être utilisé : %2.\n\n"
                        "Ormelune ne sait donc pas où se trouve votre collection. Quittez pour réparer ou remplacer "
                        "ce fichier, ou continuez avec le dossier par défaut :\n%3\n\n"
                        "Le fichier illisible est conservé.")
             .arg(bad->path, bad->reason, defaultRoot),
         QStringLiteral("Continuer avec le dossier par défaut"), QStringLiteral("Quitter")});
    if (!goOn)
        throw StartupDeclined();
    LOG_CONSOLE(
        Warning,
        QStringLiteral("⚠️ Configuration illisible : démarrage sur le dossier par défaut, à la demande."));
}

// What the recovery question ended with.
enum class Recovery
{
    None,       // nothing was asked: backup_auto/ rotates as usual
    StartEmpty, // a new collection beside the old copies
    Restored,   // the newest sound copy became ormelune.db
};

QString copyLine(const CollectionRecovery::Copy &copy)
{
    return QStringLiteral("• %1 — %2, %3")
        .arg(copy.path, FrenchDates::moment(copy.modified), CollectionRecovery::sizeText(copy.size));
}

// The collection's file is gone (a moved or unplugged folder, a sync tool)
// or cannot be the collection (emptied, cut, damaged) while start-up copies
// exist: creating an empty collection and rotating the copies would cost
// the grower the only ones left. Only the copies that open are named, newest
// first. Nothing is changed before the answer; throws StartupDeclined when
// the grower quits, and returns Recovery::None when there is no copy to
// speak of.
// An emptied collection file (a sync tool, a full disk, a copy cut short)
// with no start-up copy, beside the collection's pictures and documents:
// making a new collection in it would show the grower empty pages in place
// of theirs, then rotate that empty collection into backup_auto/ and have
// the audit offer their pictures as orphans. A folder with nothing of a
// collection in it is a new one, and starts at once.
Recovery askAboutEmptiedCollection()
{
    const QString database = AppPaths::getDatabasePath();
    const QFileInfo info(database);
    if (!info.isFile() || info.size() != 0 || !CollectionRecovery::holdsCollectionFiles(AppPaths::getRoot()))
        return Recovery::None;
    const QString aside = QFileInfo(CollectionRecovery::asideName()).fileName();
    const QString text =
        QStringLiteral("❌ Le fichier de la collection « %1 » est vide (0 octet, modifié le %2) : un outil de "
                       "synchronisation, une copie interrompue ou un disque plein a pu le vider.\n\n"
                       "Le dossier de la collection contient pourtant les fichiers d’une collection (photos, "
                       "documents, rapports…), et aucune copie automatique n’existe dans « backup_auto ».\n\n"
                       "Quitter ne modifie rien : vous pourrez remettre en place une copie de « ormelune.db » "
                       "(sauvegarde, autre ordinateur) avant de relancer Ormelune.\n\n"
                       "Vous pouvez aussi commencer une nouvelle collection vide : le fichier vide est mis de côté "
                       "sous le nom « %3 », et les photos et documents déjà présents restent dans le dossier.")
            .arg(database, FrenchDates::moment(info.lastModified()), aside);
    switch (CollectionRecoveryDialog::ask(QStringLiteral("Collection vide"), text, QString())) {
    case CollectionRecoveryDialog::Choice::StartEmpty:
        step(QStringLiteral("mise de côté du fichier vide"), [] { CollectionRecovery::setAsideDatabase(); });
        LOG_CONSOLE(
            Warning,
            QStringLiteral("⚠️ Nouvelle collection commencée à la demande, à côté des fichiers présents."));
        return Recovery::StartEmpty;
    case CollectionRecoveryDialog::Choice::Quit:
    case CollectionRecoveryDialog::Choice::Restore: break;
    }
    throw StartupDeclined();
}

Recovery askAboutUnusableCollection(CollectionRecovery::Problem problem)
{
    if (problem == CollectionRecovery::Problem::None)
        return Recovery::None;
    if (AndroidMigrationService::existingBackups().isEmpty())
        return problem == CollectionRecovery::Problem::Unusable ? askAboutEmptiedCollection() : Recovery::None;
    const QString database = AppPaths::getDatabasePath();
    const QList<CollectionRecovery::Copy> copies = CollectionRecovery::soundBackups();
    const bool missing = problem == CollectionRecovery::Problem::Missing;

    // The program set the file aside itself, for a restore that was stopped
    // before the copy took its place: no folder moved, no disk unplugged.
    const std::optional<CollectionRecovery::UnfinishedRestore> unfinished =
        missing ? CollectionRecovery::unfinishedRestore() : std::nullopt;
    QString text;
    if (unfinished) {
        text = QStringLiteral("❌ La restauration d’une copie de la collection a été interrompue (programme arrêté, "
                              "coupure de courant…) : ");
        text += unfinished->aside.isEmpty()
            ? QStringLiteral("la copie n’a pas été remise à la place de « %1 ».\n\n").arg(database)
            : QStringLiteral("le fichier « %1 » avait été mis de côté sous le nom « %2 », mais la copie n’a pas été "
                             "remise à sa place.\n\n")
                  .arg(database, QFileInfo(unfinished->aside).fileName());
    } else if (missing) {
        text = QStringLiteral("❌ La collection n’a pas été trouvée : le fichier « %1 » n’existe plus (dossier déplacé, "
                              "disque débranché, outil de synchronisation…).\n\n")
                   .arg(database);
    } else {
        const QFileInfo info(database);
        text = QStringLiteral("❌ Le fichier de la collection « %1 » (%2, modifié le %3) n’est pas une base Ormelune "
                              "lisible : il est vide ou endommagé (outil de synchronisation, copie interrompue, disque "
                              "plein…).\n\n")
                   .arg(database, CollectionRecovery::sizeText(info.size()), FrenchDates::moment(info.lastModified()));
    }
    if (copies.isEmpty()) {
        text += QStringLiteral("Aucune des copies automatiques de « backup_auto » ne s’ouvre : elles sont vides ou "
                               "endommagées et ne peuvent pas servir à retrouver la collection.\n\n");
    } else {
        QStringList lines;
        for (const CollectionRecovery::Copy &copy : copies)
            lines << copyLine(copy);
        text += QStringLiteral("Copies automatiques de votre collection qui s’ouvrent, de la plus récente à la plus "
                               "ancienne :\n%1\n\n")
                    .arg(lines.join(QLatin1Char('\n')));
    }
    const QString aside = CollectionRecovery::asideName();
    if (unfinished)
        text += QStringLiteral("Quitter ne modifie rien.");
    else if (missing)
        text += QStringLiteral("Si le dossier a été déplacé, quittez, puis remettez-le en place.");
    else
        text += QStringLiteral("Quitter ne modifie rien.");
    if (!copies.isEmpty())
        text += missing ? QStringLiteral("\n\nRestaurer recopie la copie la plus récente sous le nom « ormelune.db » ; "
                                         "les copies automatiques restent intactes.")
                        : QStringLiteral("\n\nRestaurer recopie la copie la plus récente sous le nom « ormelune.db » ; "
                                         "le fichier illisible est mis de côté sous le nom « %1 » (il n’est pas "
                                         "supprimé) et les copies automatiques restent intactes.")
                              .arg(QFileInfo(aside).fileName());
    text += QStringLiteral("\n\nVous pouvez aussi commencer une nouvelle collection vide : ");
    if (!missing)
        text += QStringLiteral("le fichier illisible est mis de côté sous le nom « %1 », ")
                    .arg(QFileInfo(aside).fileName());
    text +=
        QStringLiteral("les copies ne seront pas modifiées, et elles seront recopiées à l’abri dans le dossier de la "
                       "collection.");

    const QString restoreLabel = copies.isEmpty()
        ? QString()
        : QStringLiteral("Restaurer la copie du %1").arg(FrenchDates::moment(copies.first().modified));
    const QString title = unfinished ? QStringLiteral("Restauration interrompue")
        : missing                    ? QStringLiteral("Collection introuvable")
                                     : QStringLiteral("Collection illisible");
    const auto choice = CollectionRecoveryDialog::ask(title, text, restoreLabel);
    switch (choice) {
    case CollectionRecoveryDialog::Choice::Quit: throw StartupDeclined();
    case CollectionRecoveryDialog::Choice::Restore:
        step(QStringLiteral("restauration de la copie"), [&] { CollectionRecovery::restore(copies.first().path); });
        return Recovery::Restored;
    case CollectionRecoveryDialog::Choice::StartEmpty:
        step(QStringLiteral("conservation des copies automatiques"), [] {
            AndroidMigrationService::keepBackupsAside();
            CollectionRecovery::setAsideDatabase();
        });
        CollectionRecovery::forgetUnfinishedRestore();
        return Recovery::StartEmpty;
    }
    return Recovery::None;
}

// Opens the collection; a file that the open finds damaged while start-up
// copies exist leads to the same question. Returns how the question, if any,
// was answered.
// A collection made without its seed data would stay without species and
// task types for good: a new one is only made when they can be read.
void openDatabase()
{
    if (!QFileInfo::exists(AppPaths::getDatabasePath()))
        DatabaseSeed::requireSeedData();
    CollectionDatabase::openForStartup();
}

Recovery openCollection()
{
    const QString openStep = QStringLiteral("ouverture de la base");
    const CollectionRecovery::Problem problem = CollectionRecovery::problem();
    // A restore stopped once its copy was in place is over.
    if (problem != CollectionRecovery::Problem::Missing)
        CollectionRecovery::forgetUnfinishedRestore();
    Recovery recovery = askAboutUnusableCollection(problem);
    try {
        openDatabase();
        return recovery;
    } catch (const DatabaseError &e) {
        const bool damaged = failureCause(e) == FailureCause::Damaged;
        // Rethrown inside the step, so that it reads like any other failed step.
        if (!damaged || recovery != Recovery::None || AndroidMigrationService::existingBackups().isEmpty())
            step(openStep, [&] { throw; });
    }
    recovery = askAboutUnusableCollection(CollectionRecovery::Problem::Unusable);
    step(openStep, [] { openDatabase(); });
    return recovery;
}

// An import that did not end (the program killed, a power cut): the grower
// is told what the collection holds and which copy was made before it, and
// may go back to that copy before the database is opened. Returns that copy
// when the grower chose it.
std::optional<QString> askAboutInterruptedImport()
{
    const auto found = InterruptedImport::find();
    if (!found)
        return std::nullopt;
    QString begun;
    QString state;
    if (found->damaged) {
        // Neither the archive nor the moment can be read: they are not made up.
        begun = QStringLiteral("❌ Un import ne s’est pas terminé, et la note qu’il a laissée (« %1 ») est "
                               "endommagée : l’archive importée et le moment de l’import ne peuvent pas être lus.")
                    .arg(QFileInfo(ImportJournal::markerPath()).fileName());
        state = QStringLiteral("Ormelune ne peut donc pas dire si des données de l’archive ont été enregistrées.");
    } else {
        begun = QStringLiteral("❌ L’import de « %1 », commencé le %2, ne s’est pas terminé.")
                    .arg(QFileInfo(found->archive).fileName(), FrenchDates::momentAt(found->startedAt));
        state = found->committed ? QStringLiteral("Les données de l’archive avaient été enregistrées en entier ; seul "
                                                  "le rangement des fichiers restait à faire.")
                                 : QStringLiteral("Rien de l’archive n’a été enregistré : votre collection est telle "
                                                  "qu’avant l’import.");
    }
    if (found->keptBackup.isEmpty()) {
        if (!ConfirmDialog::askBeforeWindow(
                {QStringLiteral("Import interrompu"),
                 QStringLiteral("%1\n\n%2\n\nLa copie de la collection faite avant l’import est introuvable.")
                     .arg(begun, state),
                 QStringLiteral("Continuer"), QStringLiteral("Quitter")}))
            throw StartupDeclined();
        return std::nullopt;
    }
    const bool restore = ConfirmDialog::askBeforeWindow(
        {QStringLiteral("Import interrompu"),
         QStringLiteral("%1\n\n%2\n\n"
                        "La copie de votre collection faite juste avant l’import est conservée :\n%3\n\n"
                        "Vous pouvez revenir à cette copie, ou garder la collection telle qu’elle est "
                        "(la copie reste alors dans le dossier de la collection).")
             .arg(begun, state, found->keptBackup),
         QStringLiteral("Restaurer la copie d’avant l’import"),
         QStringLiteral("Garder la collection telle qu’elle est")});
    if (!restore)
        return std::nullopt;
    return found->keptBackup;
}

// A start-up copy that failed is told in a banner that stays, its text
// whole, until the grower closes it. Once closed, the same failure is not
// told again at each start: a copy that fails otherwise, or fails again after
// one that worked, is.
void tellBackupFailure(BonsaiApp &shell, const AndroidMigrationService::Outcome &backup)
{
    const QString dismissed = SettingsService::dismissedBackupFailure();
    if (backup.kind != AndroidMigrationService::Outcome::Kind::Failed) {
        if (!dismissed.isEmpty()) {
            try {
                SettingsService::setDismissedBackupFailure({});
            } catch (const std::exception &e) {
                LOG_CONSOLE(Warning, QStringLiteral("⚠️ [BackupAuto] ") + errorText(e));
            }
        }
        return;
    }
    if (backup.failure == dismissed) {
        LOG_CONSOLE(Warning,
                    QStringLiteral(
                        "⚠️ [BackupAuto] Même échec qu’au démarrage précédent, déjà lu : pas de nouveau "
                        "message."));
        return;
    }
    NoticeBanner *banner = shell.showNotice(backup.failure);
    QObject::connect(banner, &NoticeBanner::dismissed, &shell, [failure = backup.failure] {
        try {
            SettingsService::setDismissedBackupFailure(failure);
        } catch (const std::exception &e) {
            LOG_CONSOLE(Warning, QStringLiteral("⚠️ [BackupAuto] ") + errorText(e));
        }
    });
}

// What the start could not tidy of an earlier import, for the notice that
// stays above the pages until the grower closes it.
QString untidiedText(const InterruptedImport::LeftToTidy &left)
{
    QString import = left.archive.isEmpty()
        ? QStringLiteral("d’un import")
        : QStringLiteral("de l’import de « %1 »").arg(QFileInfo(left.archive).fileName());
    if (left.startedAt.isValid())
        import += QStringLiteral(", commencé le %1,").arg(FrenchDates::momentAt(left.startedAt));
    QStringList told;
    if (left.reportMissing)
        told.append(QStringLiteral(
                        "⚠️ Le rapport %1 n’a pas pu être établi : l’import a été interrompu après avoir "
                        "enregistré ses données, qui sont bien dans votre collection.")
                        .arg(import));
    if (left.reason.isEmpty())
        return told.join(QLatin1Char('\n'));
    QString text = QStringLiteral("⚠️ Le rangement des fichiers %1 n’a pas pu se terminer : %2.\n"
                                  "Votre collection est ouverte. ")
                       .arg(import, left.reason);
    if (left.files > 0)
        text += QStringLiteral("%1 %2 à vérifier ; ")
                    .arg(countText(left.files, QStringLiteral("fichier")),
                         left.files == 1 ? QStringLiteral("reste") : QStringLiteral("restent"));
    text += QStringLiteral("Ormelune reprendra ce rangement au prochain démarrage.");
    told.append(text);
    return told.join(QLatin1Char('\n'));
}

// The private files that writes killed on the way left: in the collection's
// folders (the documents at any depth: a few hundred files), and in those of
// the configuration and the settings, which other programs may share (a
// writer's own file is never taken).
void tidyUnfinishedWrites()
{
    const QString root = AppPaths::getRoot();
    for (const char *folder : {"", "/backup_auto", "/exports", "/import_reports", "/import", "/.recadrages_en_cours"})
        SafeFile::removeUnfinishedWrites(root + QLatin1String(folder));
    for (const char *folder : {"/espece_documents", "/biblio_documents"})
        SafeFile::removeUnfinishedWrites(root + QLatin1String(folder), SafeFile::Depth::WholeTree);
    for (const QString &file :
         {AppConfigService::supportConfigPath(), AppConfigService::portableConfigPath(), SettingsService::storePath()})
        SafeFile::removeUnfinishedWrites(QFileInfo(file).absolutePath());
}

} // namespace

void Startup::prepareWindows()
{
    // Every window of the start, its questions included, speaks French (Qt's
    // own dialogs too, such as the folder chooser), has the program's look
    // and shows where the keyboard is.
    FrenchLocale::makeDefault();
    AppTheme::loadQtTranslations(*qApp);
    AppTheme::apply(*qApp);
    FocusRing::install(*qApp);
    AccessibleNames::install(*qApp);
}

std::unique_ptr<BonsaiApp> Startup::run()
{
    prepareWindows();
    // The toolkit (the QApplication) is up before this runs; PDFs are read
    // only by the page-drawing helper, started when one is needed.
    step(QStringLiteral("bibliothèque SQLite"), checkSqlite);
    // Every database open goes through DatabaseCore, over that same library.
    step(QStringLiteral("autorisation de stockage"), [] { ensureStoragePermission(); });
    // Reading the configuration never fails; a file it could not use is
    // reported before any folder is resolved or created.
    AppConfigService::load();
    confirmUnreadableConfiguration();
    // A chosen folder that is missing or empty, or a portable one that
    // cannot be written, is asked about here, before anything is created.
    step(QStringLiteral("dossier de données"), [] { CollectionFolderCheck::resolveRoot(); });
    // Before anything is written under the root: a second program on the
    // same collection stops here.
    step(QStringLiteral("verrou de la collection"), [] { CollectionLock::acquire(AppPaths::getRoot()); });
    // Never fails: a half copy left by a killed move is taken away from its
    // target (this root is the whole collection), the old folder a move to
    // this one left is emptied unless it was used since (then the grower
    // chooses, keeping both by default), and the grower is told.
    const InterruptedMove::Settled interruptedMove = InterruptedMove::settle([](const OldRootEmptying::Question &q) {
        return ConfirmDialog::askBeforeWindow(
            {q.title, q.text, q.deleteLabel, q.keepLabel, ConfirmDialog::Tone::Destructive});
    });
    // Never fails: the private files of writes killed on the way, wherever
    // the program writes but among the pictures, whose walk is the audit's.
    tidyUnfinishedWrites();
    step(QStringLiteral("dossiers de la collection"), [] { AppPaths::ensureAllFoldersExist(); });
    step(QStringLiteral("rappels"), [] { SystemNotifications::init(); });
    step(QStringLiteral("formats de date"), [] { FrenchLocale::makeDefault(); });

    step(QStringLiteral("chemins de la collection"), [] {
        const QString db = AppPaths::getDatabasePath();
        const QString photos = AppPaths::getPhotosDir();
        const QString exports = AppPaths::getExportDir();
        LOG_CONSOLE(Info,
                    QStringLiteral("🧭 db=") + db + QStringLiteral(" | photos=") + photos
                        + QStringLiteral(" | exports=") + exports);
    });

    std::optional<QString> restoreFrom;
    step(QStringLiteral("import interrompu"), [&restoreFrom] { restoreFrom = askAboutInterruptedImport(); });
    // From the answer on, what an earlier import left is being put right:
    // a window says so until the main window replaces it.
    StartupTidying tidying;
    if (restoreFrom)
        step(QStringLiteral("import interrompu"), [&restoreFrom] { InterruptedImport::restore(*restoreFrom); });
    AndroidMigrationService::noteDatabaseBeforeOpen();
    // Its steps name themselves: the question, a restore, the open.
    const Recovery recovery = openCollection();
    // Never fails: what an earlier import left untidied is told once the
    // window is up, and tried again at the next start.
    const auto untidied = tidying.run();
    // Never fails: the files of deletions a killed program had committed,
    // and an attachment put in place without its row. Their notes were
    // written for the database open then: one started empty or restored
    // from a copy leaves their files alone.
    if (recovery == Recovery::None)
        UnfinishedRemovals::finishAtStart();
    else
        UnfinishedRemovals::dropNotes();
    // Once the database is open: it tells an old layout's folder from a tree's.
    step(QStringLiteral("nettoyage des dossiers photos"), [] { PhotoService::cleanLegacyFolders(); });
    step(QStringLiteral("chemins enregistrés"), [] { CollectionDatabase::migrateAbsolutePathsToRelative(); });
    PhotoRenameRecovery::recoverInterruptedRenames(); // never fails: what it cannot mend waits for the next start
    PhotoCrop::finishInterrupted();                   // never fails, as above
    // Never fails: a backup that cannot be written is told to the grower
    // once the window is up, and start-up goes on.
    std::optional<AndroidMigrationService::Outcome> backup;
    if (recovery == Recovery::StartEmpty)
        LOG_CONSOLE(Warning,
                    QStringLiteral(
                        "⚠️ [BackupAuto] Nouvelle collection : backup_auto/ laissé tel quel à ce démarrage."));
    else if (recovery == Recovery::Restored)
        LOG_CONSOLE(Warning,
                    QStringLiteral(
                        "⚠️ [BackupAuto] Collection restaurée : backup_auto/ laissé tel quel à ce démarrage."));
    else
        backup = AndroidMigrationService::writeAutoBackup();

    step(QStringLiteral("programmes de soins"), [] { CultureTemplateService::refreshActiveLinks(); });
    AndroidMigrationService::noteStartupWrites();
    LOG_DEV(Info, QStringLiteral("✅ Base initialisée"));

    std::unique_ptr<BonsaiApp> shell;
    step(QStringLiteral("fenêtre principale"), [&shell] {
        shell = std::make_unique<BonsaiApp>();
        shell->show();
    });
    tidying.replacedBy(shell.get());
    if (untidied)
        shell->showNotice(untidiedText(*untidied));
    if (backup)
        tellBackupFailure(*shell, *backup);
    for (const QString &notice : interruptedMove.notices)
        shell->showNotice(notice);
    if (!interruptedMove.told.isEmpty()) {
        QWidget *window = shell.get();
        QTimer::singleShot(0, window, [window, text = interruptedMove.told.join(QStringLiteral("\n\n"))] {
            showMessageDialog(window, QStringLiteral("Déplacement de la collection interrompu"), text,
                              QStringLiteral("interruptedMoveDialog"));
            FocusRing::showFromNow(); // on the button that closes it
        });
    }
    // The repair pass's scans of whole tables need not hold the home page back.
    QTimer::singleShot(0, shell.get(), [] { CollectionDatabase::finishDeferredRepairs(); });
    return shell;
}

std::unique_ptr<QMainWindow> Startup::launch()
{
    try {
        return run();
    } catch (const StartupDeclined &) {
        LOG_CONSOLE(Info, QStringLiteral("👋 Démarrage interrompu à la demande de l’utilisateur."));
        return nullptr;
    } catch (const std::exception &e) {
        const QString message = QStringLiteral("❌ ") + failureText(e, FailedAction::Read);
        LOG_CONSOLE(Critical, message);
        return failureWindow(message);
    }
}

std::unique_ptr<QMainWindow> Startup::failureWindow(const QString &message)
{
    // The start may have failed before its first window.
    prepareWindows();

    auto window = std::make_unique<QMainWindow>();
    window->setObjectName(QStringLiteral("startupErrorWindow"));
    window->setWindowTitle(QStringLiteral("Ormelune"));
    window->resize(720, 420);

    auto *central = new QWidget;
    auto *card = new QFrame(central);
    card->setProperty("card", true);
    card->setObjectName(QStringLiteral("startupErrorCard"));

    auto *title = new QLabel(QStringLiteral("Ormelune n’a pas pu démarrer"), card);
    title->setObjectName(QStringLiteral("startupErrorTitle"));
    title->setStyleSheet(AppTheme::css(QStringLiteral("font-size: @fontPageTitle; font-weight: 600; color: @error;")));
    auto *text = new QLabel(keepQuotesWithTheirWords(message), card);
    text->setObjectName(QStringLiteral("startupErrorMessage"));
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *hint = new QLabel(QStringLiteral("Le détail figure dans le journal de "
                                           "l’application (sortie de la console)."),
                            card);
    hint->setObjectName(QStringLiteral("startupErrorHint"));
    hint->setWordWrap(true);
    auto *quit = new QPushButton(QStringLiteral("Quitter"), card);
    quit->setObjectName(QStringLiteral("startupQuitButton"));
    QObject::connect(quit, &QPushButton::clicked, window.get(), &QWidget::close);
    // The window's one action holds the keyboard, so Return or Space quits
    // and the focus mark shows where the keyboard is.
    quit->setAutoDefault(true);
    quit->setDefault(true);

    auto *cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(24, 24, 24, 24);
    cardLayout->setSpacing(AppTheme::kGapLarge);
    cardLayout->addWidget(title);
    cardLayout->addWidget(text);
    cardLayout->addWidget(hint);
    cardLayout->addWidget(quit, 0, Qt::AlignRight);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(32, 32, 32, 32);
    layout->addWidget(card);
    layout->addStretch(1);
    window->setCentralWidget(central);
    // Escape is quitting too, the window's only way on.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), window.get());
    escape->setContext(Qt::WindowShortcut);
    QObject::connect(escape, &QShortcut::activated, window.get(), &QWidget::close);
    window->show();
    quit->setFocus(Qt::OtherFocusReason);
    FocusRing::showFromNow();
    return window;
}

void Startup::ensureStoragePermission() { }

} // namespace ormelune
