#include "screens/shell/startup.h"

#include "repositories/notification_service.h"
#include "screens/shell/bonsai_app.h"
#include "services/care/culture_template_service.h"
#include "services/photos/photo_service.h"
#include "storage/android_migration_service.h"
#include "storage/app_config_service.h"
#include "storage/app_paths.h"
#include "storage/database_core.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "widgets/app_theme.h"
#include "widgets/confirm_dialog.h"

#include <QApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <sqlite3.h>

#include <functional>

namespace {

QString withoutFailureMark(QString message)
{
    if (message.startsWith(QStringLiteral("❌")))
        message = message.mid(QStringLiteral("❌").size()).trimmed();
    return message;
}

// Runs one step; any failure becomes an AppError naming the step, so the
// grower and the log both say where start-up stopped.
void step(const QString &name, const std::function<void()> &body)
{
    try {
        body();
    } catch (const StartupDeclined &) {
        throw;
    } catch (const std::exception &e) {
        throw AppError(QStringLiteral("❌ Échec du démarrage (%1) : %2").arg(name, withoutFailureMark(errorText(e))));
    } catch (...) {
        throw AppError(QStringLiteral("❌ Échec du démarrage (%1) : erreur inconnue").arg(name));
    }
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
        defaultRoot = errorText(e);
    }
    const bool goOn = ConfirmDialog::ask(
        nullptr, QStringLiteral("Configuration illisible"),
        QStringLiteral("❌ Le fichier de configuration « %1 » ne peut pas être utilisé : %2.\n\n"
                       "Ormelune ne sait donc pas où se trouve votre collection. Quittez pour réparer ou remplacer "
                       "ce fichier, ou continuez avec le dossier par défaut :\n%3\n\n"
                       "Le fichier illisible est conservé.")
            .arg(bad->path, bad->reason, defaultRoot),
        QStringLiteral("Continuer avec le dossier par défaut"), QStringLiteral("Quitter"));
    if (!goOn)
        throw StartupDeclined();
    Log::console(QStringLiteral("⚠️ Configuration illisible : démarrage sur le dossier par défaut, à la demande."));
}

// The database has gone (a moved or unplugged folder, a sync tool) while the
// start-up copies are there: creating an empty collection and rotating the
// copies would cost the grower the only ones left. Returns true when the
// grower chose to start a new, empty collection; backup_auto/ is then left
// as it is for this start.
bool confirmMissingCollection()
{
    const QString database = AppPaths::getDatabasePath();
    const QFileInfo info(database);
    if (info.exists() || info.isSymLink())
        return false;
    const QStringList backups = AndroidMigrationService::existingBackups();
    if (backups.isEmpty())
        return false;
    QStringList lines;
    for (const QString &backup : backups)
        lines << QStringLiteral("• %1 (%2)").arg(
            backup, QFileInfo(backup).lastModified().toString(QStringLiteral("dd/MM/yyyy HH:mm")));
    const bool startEmpty = ConfirmDialog::ask(
        nullptr, QStringLiteral("Collection introuvable"),
        QStringLiteral("❌ La collection n’a pas été trouvée : le fichier « %1 » n’existe plus (dossier déplacé, "
                       "disque débranché, outil de synchronisation…).\n\n"
                       "Des copies automatiques de votre collection existent :\n%2\n\n"
                       "Pour la retrouver, quittez, puis remettez le dossier en place ou copiez "
                       "« backup_auto/latest.db » sous le nom « ormelune.db ».\n\n"
                       "Vous pouvez aussi commencer une nouvelle collection vide : ces copies ne seront pas "
                       "modifiées, et elles seront recopiées à l’abri dans le dossier de la collection.")
            .arg(database, lines.join(QLatin1Char('\n'))),
        QStringLiteral("Commencer une nouvelle collection vide"), QStringLiteral("Quitter"));
    if (!startEmpty)
        throw StartupDeclined();
    return true;
}

} // namespace

std::unique_ptr<BonsaiApp> Startup::run()
{
    // The toolkit (the QApplication) and the PDF engine (QtPdf, linked in)
    // are up before this runs.
    step(QStringLiteral("bibliothèque SQLite"), checkSqlite);
    // Every database open goes through DatabaseCore, over that same library.
    step(QStringLiteral("autorisation de stockage"), [] { ensureStoragePermission(); });
    // Reading the configuration never fails; a file it could not use is
    // reported before any folder is resolved or created.
    AppConfigService::load();
    confirmUnreadableConfiguration();
    step(QStringLiteral("dossier de données"), [] { AppPaths::init(); });
    step(QStringLiteral("dossiers de la collection"), [] { AppPaths::ensureAllFoldersExist(); });
    step(QStringLiteral("rappels"), [] { NotificationService::init(); });
    step(QStringLiteral("formats de date"), [] { AppTheme::setFrenchLocale(); });

    step(QStringLiteral("nettoyage des dossiers photos"), [] { PhotoService::cleanLegacyFolders(); });

    step(QStringLiteral("chemins de la collection"), [] {
        const QString db = AppPaths::getDatabasePath();
        const QString photos = AppPaths::getPhotosDir();
        const QString exports = AppPaths::getExportDir();
        Log::console(QStringLiteral("🧭 db=") + db + QStringLiteral(" | photos=") + photos + QStringLiteral(" | exports=")
                     + exports);
    });

    const bool newCollectionBesideBackups = confirmMissingCollection();
    if (newCollectionBesideBackups)
        step(QStringLiteral("conservation des copies automatiques"), [] { AndroidMigrationService::keepBackupsAside(); });

    step(QStringLiteral("ouverture de la base"), [] { DatabaseCore::instance().initForStartup(); });
    step(QStringLiteral("chemins enregistrés"), [] { DatabaseCore::instance().migrateAbsolutePathsToRelative(); });
    // Never fails: a backup that cannot be written is logged and start-up goes on.
    if (newCollectionBesideBackups)
        Log::console(QStringLiteral("⚠️ [BackupAuto] Nouvelle collection : backup_auto/ laissé tel quel à ce démarrage."));
    else
        AndroidMigrationService::writeAutoBackup();

    step(QStringLiteral("programmes de soins"), [] { CultureTemplateService::instance().refreshActiveLinks(); });
    Log::dev(QStringLiteral("✅ Base initialisée"));

    std::unique_ptr<BonsaiApp> shell;
    step(QStringLiteral("fenêtre principale"), [&shell] {
        shell = std::make_unique<BonsaiApp>();
        shell->show();
    });
    // The repair pass's scans of whole tables need not hold the home page back.
    QTimer::singleShot(0, shell.get(), [] { DatabaseCore::instance().finishDeferredRepairs(); });
    return shell;
}

std::unique_ptr<QMainWindow> Startup::launch()
{
    try {
        return run();
    } catch (const StartupDeclined &) {
        Log::console(QStringLiteral("👋 Démarrage interrompu à la demande de l’utilisateur."));
        return nullptr;
    } catch (const std::exception &e) {
        const QString message = errorText(e);
        Log::console(message);
        return failureWindow(message);
    }
}

std::unique_ptr<QMainWindow> Startup::failureWindow(const QString &message)
{
    AppTheme::setFrenchLocale();
    AppTheme::apply(*qApp);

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
    auto *text = new QLabel(message, card);
    text->setObjectName(QStringLiteral("startupErrorMessage"));
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *hint = new QLabel(QStringLiteral("Le détail figure dans le journal de "
                                           "l'application (sortie de la console)."),
                            card);
    hint->setObjectName(QStringLiteral("startupErrorHint"));
    hint->setWordWrap(true);
    auto *quit = new QPushButton(QStringLiteral("Quitter"), card);
    quit->setObjectName(QStringLiteral("startupQuitButton"));
    QObject::connect(quit, &QPushButton::clicked, window.get(), &QWidget::close);

    auto *cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(24, 24, 24, 24);
    cardLayout->setSpacing(AppTheme::gapLarge);
    cardLayout->addWidget(title);
    cardLayout->addWidget(text);
    cardLayout->addWidget(hint);
    cardLayout->addWidget(quit, 0, Qt::AlignRight);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(32, 32, 32, 32);
    layout->addWidget(card);
    layout->addStretch(1);
    window->setCentralWidget(central);
    window->show();
    return window;
}

void Startup::ensureStoragePermission() {}
