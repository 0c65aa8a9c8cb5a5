#include "platform/sqlite_database.h"
#include "screens/shell/bonsai_app.h"
#include "screens/shell/startup.h"
#include "storage/app_config_service.h"
#include "storage/app_paths.h"
#include "storage/collection_lock.h"
#include "storage/database_core.h"
#include "support/disk_refusal.h"
#include "support/file_size_limit.h"
#include "support/screenshots.h"
#include "support/sqlite_disk_refusal.h"
#include "support/test_env.h"
#include "widgets/confirm_dialog.h"
#include "widgets/snack_bar.h"

#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QtTest>

#include <cerrno>
#include <optional>

namespace ormelune {

namespace {

// Forgets what one start resolved, as a new run of the program would.
void restart()
{
    DatabaseCore::instance().close();
    CollectionLock::release();
    AppPaths::resetForTesting();
    AppConfigService::resetCacheForTesting();
}

// What the grower reads after a start: the failure window's message, or the
// message strip of the main window.
QString shownAfter(QMainWindow *window)
{
    if (!window)
        return QStringLiteral("(aucune fenêtre)");
    if (auto *message = window->findChild<QLabel *>(QStringLiteral("startupErrorMessage")))
        return message->text();
    // The message strip comes once the window is up.
    if (!QTest::qWaitFor([window] { return SnackBar::find(window) && SnackBar::find(window)->isVisible(); }, 2000))
        return QStringLiteral("(aucun message)");
    return SnackBar::find(window)->text();
}

} // namespace

// What the grower is told when the disk refuses the collection: a full disk
// and which folder, a file or a folder whose permissions refuse, a file of
// another program. Each start runs on a collection made by a first start.
class TestStartupRefusals : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup()
    {
        ConfirmDialog::clearQueuedAnswers();
        restart();
    }

    void messagesSayWhatIsTrue_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("said");       // ROOT stands for the data root
        QTest::addColumn<QStringList>("unsaid"); // words that would blame the wrong cause
        const QStringList notPermissions{"droits", "accessible en écriture", "No space"};
        const QStringList notFull{"plein", "Permission denied"};
        QTest::newRow("full disk: the lock")
            << "lock full"
            << "❌ Échec du démarrage (verrou de la collection) : Le disque est plein : « ormelune.lock » n’a pas pu être "
               "écrit dans le dossier « ROOT »"
            << notPermissions;
        QTest::newRow("full disk: a new collection")
            << "new full"
            << "❌ Échec du démarrage (ouverture de la base) : Le disque est plein : la base « ormelune.db » n’a pas pu "
               "être ouverte dans le dossier « ROOT »"
            << notPermissions;
        QTest::newRow("full disk: the start-up copy")
            << "backup full"
            << "❌ La copie automatique de votre collection n’a pas pu être faite à ce démarrage : le disque est plein : "
               "la copie de la base n’a pas pu être écrite dans le dossier « ROOT/backup_auto »"
            << notPermissions;
        QTest::newRow("permission: the lock")
            << "lock refused"
            << "❌ Échec du démarrage (verrou de la collection) : Le dossier « ROOT » refuse l’écriture (droits d’accès) : "
               "« ormelune.lock » n’a pas été écrit."
            << notFull;
        QTest::newRow("permission: the collection's file")
            << "file refused"
            << "❌ Échec du démarrage (ouverture de la base) : Le fichier de la collection « ROOT/ormelune.db » ne peut "
               "pas être lu : votre compte n’a pas les droits d’accès à ce fichier."
            << (notFull + QStringList{"dossier"});
        QTest::newRow("permission: the collection's folder")
            << "folder refused"
            << "❌ Échec du démarrage (ouverture de la base) : Le dossier « ROOT » refuse la création de la base (droits "
               "d’accès)"
            << notFull;
        QTest::newRow("a file of another program")
            << "foreign"
            << "❌ Le fichier « ROOT/ormelune.db » n'est pas une base Ormelune (il contient d'autres tables : notes). Il "
               "a été laissé tel quel."
            << (notFull + QStringList{"droits"});
    }
    void messagesSayWhatIsTrue()
    {
        QFETCH(QString, situation);
        QFETCH(QString, said);
        QFETCH(QStringList, unsaid);
        TestEnv env;
        env.installShippedAssets();
        const QString root = env.defaultRoot();
        // Without start-up copies, so that no recovery question comes first.
        const bool fresh = situation.startsWith("new") || situation == "folder refused" || situation == "foreign";
        if (!fresh) {
            QVERIFY(Startup::run());
            restart();
        }
        if (situation == "foreign")
            SqliteDatabase(root + "/ormelune.db").execute("CREATE TABLE notes (texte TEXT)");
        if (situation == "backup full")   // a change since the last copy: this start copies
            SqliteDatabase(root + "/ormelune.db").execute("INSERT INTO bonsai (uuid, nom) VALUES ('b', 'Érable')");

        std::unique_ptr<QMainWindow> window;
        {
            // The lock file's own write is cut short (as on a full disk), and
            // the disk says why.
            std::optional<FileSizeLimit> cut;
            std::optional<DiskRefusal> disk;
            std::optional<SqliteDiskRefusal> database;
            if (situation.startsWith("lock")) {
                cut.emplace(1);
                disk.emplace(situation == "lock full" ? ENOSPC : EACCES);
            } else if (situation.endsWith("full")) {
                disk.emplace(ENOSPC);
                database.emplace(SqliteDiskRefusal::Kind::DiskFull);
            } else if (situation.endsWith("refused")) {
                database.emplace(SqliteDiskRefusal::Kind::Unreadable, QStringLiteral("ormelune.db"));
            }
            window = Startup::launch();
            // Whatever the start left open goes before the disk is back.
            DatabaseCore::instance().close();
        }
        const QString shown = shownAfter(window.get());
        QVERIFY2(shown.contains(QString(said).replace("ROOT", root)), qPrintable(shown));
        for (const QString &word : unsaid)
            QVERIFY2(!shown.contains(word), qPrintable(word + " in: " + shown));

        if (situation == "backup full" && screenshotsWanted())
            saveScreenshotAtWidths(window.get(), QStringLiteral("startup_backup_failed"));
        if (situation == "lock full" && screenshotsWanted())
            saveScreenshotAtWidths(window.get(), QStringLiteral("startup_full_disk"));
        restart();   // while the collection's folder is still there
    }
};

} // namespace ormelune

QTEST_MAIN(ormelune::TestStartupRefusals)
#include "test_startup_refusals.moc"
