#include "platform/sqlite_database.h"
#include "screens/shell/bonsai_app.h"
#include "screens/shell/startup.h"
#include "services/transfer/import_journal.h"
#include "storage/app_config_service.h"
#include "storage/app_paths.h"
#include "storage/collection_lock.h"
#include "storage/database_core.h"
#include "storage/settings_service.h"
#include "support/background_work.h"
#include "support/disk_refusal.h"
#include "support/file_size_limit.h"
#include "support/screenshots.h"
#include "support/sqlite_disk_refusal.h"
#include "support/test_env.h"
#include "widgets/confirm_dialog.h"
#include "widgets/navigator.h"
#include "widgets/notice_banner.h"
#include "widgets/overlay_dialog.h"
#include "widgets/routes.h"
#include "widgets/snack_bar.h"

#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QtTest>

#include <cerrno>
#include <optional>

namespace ormelune {

namespace {

// Forgets what one start resolved, as a new run of the program would.
void restart()
{
    // A job the last start left on the pools would open the collection again
    // after the close, on whatever file system the next start finds.
    waitForBackgroundWork();
    DatabaseCore::instance().close();
    CollectionLock::release();
    AppPaths::resetForTesting();
    AppConfigService::resetCacheForTesting();
}

// What the grower reads after a start: the failure window's message, the
// banner above the pages, or the message strip of the main window.
QString shownAfter(QMainWindow *window)
{
    if (!window)
        return QStringLiteral("(aucune fenêtre)");
    // (The failure's spaces inside « » do not break; they read as spaces.)
    if (auto *message = window->findChild<QLabel *>(QStringLiteral("startupErrorMessage")))
        return message->text().replace(QChar(0x00A0), QLatin1Char(' '));
    if (auto *banner = window->findChild<NoticeBanner *>(); banner && banner->isVisible())
        return banner->text();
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
        QTest::newRow("full disk: the lock") << "lock full"
                                             << "❌ Échec du démarrage (verrou de la collection) : Le disque est plein "
                                                ": « ormelune.lock » n’a pas pu être "
                                                "écrit dans le dossier « ROOT »"
                                             << notPermissions;
        QTest::newRow("full disk: a new collection")
            << "new full"
            << "❌ Échec du démarrage (ouverture de la base) : Le disque est plein : la base « ormelune.db » n’a pas pu "
               "être ouverte dans le dossier « ROOT »"
            << notPermissions;
        QTest::newRow("full disk: the start-up copy")
            << "backup full"
            << "❌ La copie automatique de votre collection n’a pas pu être faite à ce démarrage : le disque est plein "
               ": "
               "la copie de la base n’a pas pu être écrite dans le dossier « ROOT/backup_auto »"
            << notPermissions;
        QTest::newRow("permission: the lock") << "lock refused"
                                              << "❌ Échec du démarrage (verrou de la collection) : Le dossier « ROOT » "
                                                 "refuse l’écriture (droits d’accès) : "
                                                 "« ormelune.lock » n’a pas été écrit."
                                              << notFull;
        QTest::newRow("permission: the collection's file")
            << "file refused"
            << "❌ Échec du démarrage (ouverture de la base) : Le fichier de la collection « ROOT/ormelune.db » ne peut "
               "pas être lu : votre compte n’a pas les droits d’accès à ce fichier."
            << (notFull + QStringList{"dossier"});
        QTest::newRow("permission: the collection's folder")
            << "folder refused"
            << "❌ Échec du démarrage (ouverture de la base) : Le dossier « ROOT » refuse la création de la base "
               "(droits "
               "d’accès)"
            << notFull;
        QTest::newRow("a file of another program") << "foreign"
                                                   << "❌ Le fichier « ROOT/ormelune.db » n’est pas une base Ormelune "
                                                      "(il contient d’autres tables : notes). Il "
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
        if (situation == "backup full") // a change since the last copy: this start copies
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

        if (situation == "lock full" && screenshotsWanted())
            saveScreenshotAtWidths(window.get(), QStringLiteral("startup_full_disk"));
        restart(); // while the collection's folder is still there
    }

    // A start-up copy that fails is told in a banner above the pages, its
    // text whole, that stays until the grower closes it. Closed, the same
    // failure is not told again at the next start; once a copy has worked,
    // a new failure is told again.
    void failedCopyStaysUntilClosedAndIsToldOnce()
    {
        TestEnv env;
        env.installShippedAssets();
        const QString root = env.defaultRoot();
        QVERIFY(Startup::run());
        restart();
        // A message strip would be gone at once.
        SnackBar::setShowMsForTesting(0);
        const auto startOnFullDisk = [&](const char *tree) {
            // A change since the last copy: this start copies.
            SqliteDatabase(root + "/ormelune.db")
                .execute("INSERT INTO bonsai (uuid, nom) VALUES (?, ?)",
                         {QString::fromLatin1(tree), QString::fromLatin1(tree)});
            DiskRefusal disk(ENOSPC);
            SqliteDiskRefusal database(SqliteDiskRefusal::Kind::DiskFull);
            std::unique_ptr<BonsaiApp> shell = Startup::run();
            DatabaseCore::instance().close();
            return shell;
        };

        std::unique_ptr<BonsaiApp> shell = startOnFullDisk("a");
        QVERIFY(QTest::qWaitForWindowExposed(shell.get()));
        QPointer<NoticeBanner> banner = shell->findChild<NoticeBanner *>();
        QVERIFY(banner);
        // The greeting of the home page is closed first; the banner is still there.
        QTRY_VERIFY(OverlayDialog::topIn(shell.get()));
        QTest::keyClick(OverlayDialog::topIn(shell.get()), Qt::Key_Escape);
        QTRY_VERIFY(!OverlayDialog::topIn(shell.get()));
        auto *close = banner->findChild<QPushButton *>("noticeBannerClose");
        QVERIFY(banner->isVisible());
        const QString told = banner->text();
        QVERIFY2(told.startsWith("❌ La copie automatique de votre collection n’a pas pu être faite à ce démarrage : le "
                                 "disque est plein : la copie de la base n’a pas pu être écrite dans le dossier « "
                                 + root + "/backup_auto ».")
                     && told.endsWith("Les copies précédentes du dossier « backup_auto » sont conservées."),
                 qPrintable(told));
        // Whole: the label wraps, nothing is cut, at either width.
        auto *text = banner->findChild<QLabel *>("noticeBannerText");
        for (const int width : {1280, 600}) {
            shell->resize(width, 700);
            QTest::qWait(0);
            QVERIFY(text->wordWrap());
            QVERIFY2(text->height() >= text->heightForWidth(text->width()), qPrintable(QString::number(width)));
        }
        saveScreenshotAtWidths(shell.get(), QStringLiteral("startup_backup_failed"));
        // It stays while the grower goes through the pages, then is closed.
        shell->navigator()->pushNamed(Routes::settings);
        QTest::qWait(0);
        QVERIFY(banner->isVisible());
        QCOMPARE(banner->text(), told);
        QTest::mouseClick(close, Qt::LeftButton);
        QVERIFY(!banner->isVisible());
        QCOMPARE(SettingsService::dismissedBackupFailure(), told);
        shell.reset();
        restart();

        // The same failure at the next start: not told again.
        shell = startOnFullDisk("b");
        QTest::qWait(0);
        QVERIFY(!shell->findChild<NoticeBanner *>());
        QVERIFY(env.log().has(Log::Channel::Console,
                              "⚠️ [BackupAuto] Même échec qu’au démarrage précédent, déjà lu"));
        shell.reset();
        restart();

        // A start whose copy works, then the same failure: told again.
        QVERIFY(Startup::run());
        QVERIFY(SettingsService::dismissedBackupFailure().isEmpty());
        restart();
        shell = startOnFullDisk("c");
        QTest::qWait(0);
        QVERIFY(shell->findChild<NoticeBanner *>() && shell->findChild<NoticeBanner *>()->isVisible());
        QVERIFY(shell->findChild<NoticeBanner *>());
        QCOMPARE(shell->findChild<NoticeBanner *>()->text(), told);
        SnackBar::setShowMsForTesting(SnackBar::kShowMs);
    }

    // A marker of an unfinished import that cannot be read is told as the
    // damaged marker it is: no import "of «  »" begun on 01/01/1970.
    void damagedImportMarkerIsToldAsSuch_data()
    {
        QTest::addColumn<QByteArray>("marker");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("garbage") << QByteArray("\x01\x02 pas une note\n[\"N\",\"photos/x.jpg\"]\n");
    }
    void damagedImportMarkerIsToldAsSuch()
    {
        QFETCH(QByteArray, marker);
        TestEnv env;
        env.installShippedAssets();
        Startup::run().reset();
        restart();
        TestEnv::writeFile(ImportJournal::markerPath(), marker);
        ConfirmDialog::queueAnswer(true);
        std::unique_ptr<BonsaiApp> shell = Startup::run();
        QVERIFY(shell);
        const QString question = ConfirmDialog::lastQuestion();
        QVERIFY2(question.contains("la note qu’il a laissée (« import_en_cours.journal ») est endommagée")
                     && question.contains("ne peut donc pas dire si des données de l’archive ont été enregistrées"),
                 qPrintable(question));
        for (const char *untrue : {"1970", "«  »", "Rien de l’archive"})
            QVERIFY2(!question.contains(QString::fromUtf8(untrue)), qPrintable(question));
    }
};

} // namespace ormelune

QTEST_MAIN(ormelune::TestStartupRefusals)
#include "test_startup_refusals.moc"
