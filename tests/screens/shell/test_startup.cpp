#include "repositories/espece_repository.h"
#include "repositories/tache_type_repository.h"
#include "screens/collection/home_screen.h"
#include "screens/shell/bonsai_app.h"
#include "screens/shell/collection_recovery_dialog.h"
#include "screens/shell/startup.h"
#include "services/care/notification_router.h"
#include "storage/app_config_service.h"
#include "storage/app_paths.h"
#include "storage/collection_lock.h"
#include "storage/collection_recovery.h"
#include "storage/database_core.h"
#include "support/screenshots.h"
#include "support/test_env.h"
#include "widgets/confirm_dialog.h"
#include "widgets/focus_ring.h"
#include "widgets/image_box.h"
#include "widgets/navigator.h"

#include <QAbstractButton>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImageReader>
#include <QLabel>
#include <QLockFile>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTextLayout>
#include <QTimer>
#include <QtTest>
#include <sys/file.h>

namespace ormelune {

namespace {

using FileMap = QMap<QString, QByteArray>; // relative path → bytes

FileMap filesUnder(const QString &root)
{
    FileMap files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        if (f.open(QIODevice::ReadOnly))
            files.insert(QDir(root).relativeFilePath(path), f.readAll());
    }
    return files;
}

// Forgets what one start resolved, as a new run of the program would.
void restart()
{
    DatabaseCore::instance().close();
    CollectionLock::release();
    AppPaths::resetForTesting();
    AppConfigService::resetCacheForTesting();
}

QStringList treeNames()
{
    QStringList names;
    for (const Row &row : DatabaseCore::instance().database()->query("SELECT nom FROM bonsai ORDER BY nom"))
        names.append(row.value("nom").toString());
    return names;
}

// A collection at `root` with its two start-up copies: previous.db (one
// tree, 14/03 9:00) and latest.db (two trees, 15/03 9:00).
void makeCopies(const QString &root)
{
    AppPaths::init();
    QCOMPARE(AppPaths::getRoot(), root);
    auto db = DatabaseCore::instance().database();
    QDir().mkpath(root + "/backup_auto");
    db->execute("INSERT INTO bonsai (uuid, nom) VALUES ('a', 'Ancien')");
    DatabaseCore::instance().backupTo(root + "/backup_auto/previous.db");
    db->execute("INSERT INTO bonsai (uuid, nom) VALUES ('r', 'Récent')");
    DatabaseCore::instance().backupTo(root + "/backup_auto/latest.db");
    db->execute("INSERT INTO bonsai (uuid, nom) VALUES ('p', 'Perdu')");
    db.reset();
    for (const auto &[name, day] : {std::pair{"previous.db", 14}, std::pair{"latest.db", 15}}) {
        QFile f(root + "/backup_auto/" + name);
        QVERIFY(f.open(QIODevice::ReadWrite));
        f.setFileTime(QDateTime(QDate(2026, 3, day), QTime(9, 0)), QFileDevice::FileModificationTime);
    }
    restart();
}

// Damages the collection's file as `how` says; returns what it then holds.
QByteArray damageDatabase(const QString &path, const QString &how)
{
    QByteArray bytes;
    if (how == "missing") {
        QFile::remove(path);
        return bytes;
    }
    if (how == "garbage") {
        bytes = QByteArray(4096, 'x');
    } else if (how == "foreign") {
        QFile::remove(path);
        {
            SqliteDatabase other(path);
            other.execute("CREATE TABLE notes (texte TEXT)");
        }
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    } else if (how == "cut") {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        bytes = f.read(f.size() / 2);
    }
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(bytes);
    return bytes;
}

// Answers the next recovery question by clicking `button`, once the dialog
// is up; records its text and its buttons' labels.
void answerRecoveryDialog(const QString &button, QString &text, QStringList &buttons)
{
    auto *poll = new QTimer(qApp);
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, button, &text, &buttons] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || box->objectName() != "collectionRecoveryDialog")
            return;
        poll->stop();
        poll->deleteLater();
        text = box->text();
        buttons.clear();
        QList<QAbstractButton *> all = box->buttons();
        std::sort(all.begin(), all.end(), [](QAbstractButton *a, QAbstractButton *b) {
            static const QStringList order{"recoveryQuitButton", "recoveryRestoreButton", "recoveryStartEmptyButton"};
            return order.indexOf(a->objectName()) < order.indexOf(b->objectName());
        });
        for (QAbstractButton *b : all)
            buttons.append(b->text());
        QTest::mouseClick(box->findChild<QAbstractButton *>(button), Qt::LeftButton);
    });
    poll->start();
}

} // namespace

class TestStartup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup()
    {
        ConfirmDialog::clearQueuedAnswers();
        CollectionRecoveryDialog::clearQueuedAnswers();
        DatabaseCore::instance().close();
        CollectionLock::release();
    }

    void freshProfileShowsHomePage()
    {
        TestEnv env;
        env.installShippedAssets();
        std::unique_ptr<BonsaiApp> shell = Startup::run();
        const QString root = env.defaultRoot();
        QVERIFY2(ConfirmDialog::lastQuestion().isEmpty(), "a plain first start asks nothing");

        for (const char *folder : {"photos", "import", "exports", "espece_documents", "biblio_documents"})
            QVERIFY2(QDir(root + "/" + folder).exists(), folder);

        QCOMPARE(shell->windowTitle(), QStringLiteral("Ormelune"));
        QVERIFY(QTest::qWaitForWindowExposed(shell.get()));
        QCOMPARE(shell->navigator()->currentPage(), shell->homeScreen());
        QVERIFY(!shell->homeScreen()->isBackVisible());

        for (const char *name : {"bonsai.jpg", "pot.jpg"}) {
            const QString copied = root + "/photos/home/" + name;
            QVERIFY2(QImageReader(copied).canRead(), name);
        }
        // Each tile decodes its picture no larger than it is shown.
        for (const char *kind : {"bonsai", "pot"}) {
            auto *box = shell->findChild<ImageBox *>(QLatin1String(kind) + "TileImage");
            QVERIFY(box);
            QTRY_VERIFY(!box->shownImage().isNull());
            const QSize decoded = box->shownImage().size();
            const QSize full = QImageReader(box->path()).size();
            QVERIFY(decoded.width() <= full.width() && decoded.height() <= full.height());
        }

        // The summary line names the database, the photos and the exports of
        // the resolved root, in that order; the end of the sequence is in the
        // developer log.
        const QString summary =
            "🧭 db=" + root + "/ormelune.db | photos=" + root + "/photos | exports=" + root + "/exports";
        QVERIFY2(env.log().lines(Log::Channel::Console).contains(summary),
                 qPrintable(env.log().lines(Log::Channel::Console).join('\n')));
        QVERIFY(env.log().has(Log::Channel::Developer, "✅ Base initialisée"));
        QVERIFY(!env.log().has(Log::Channel::Console, "✅ Base initialisée"));
        QVERIFY(env.log().has(Log::Channel::Console,
                              "🔕 Pas de notification système sur ce bureau : les rappels restent dans la base."));
    }

    void existingHomePictureIsKept()
    {
        TestEnv env;
        env.installShippedAssets();
        const QByteArray own = "the grower's own picture";
        TestEnv::writeFile(env.defaultRoot() + "/photos/home/bonsai.jpg", own);

        std::unique_ptr<BonsaiApp> shell = Startup::run();

        QFile kept(env.defaultRoot() + "/photos/home/bonsai.jpg");
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), own);
        QVERIFY(QImageReader(env.defaultRoot() + "/photos/home/pot.jpg").canRead());
    }

    // Writes killed on the way left their private files beside their
    // targets (the journal of picture moves, the copies' manifest, the
    // configuration, a document): the next start removes them, and nothing
    // that only looks like them, nor the file a writer still holds (another
    // program saving the shared configuration). The pictures are left to
    // the audit's walk.
    void killedWritesLeaveNothingBehind()
    {
        TestEnv env;
        env.installShippedAssets();
        Startup::run().reset();
        restart();
        const QString root = env.defaultRoot();
        const QStringList leftovers{root + "/.renommages_photos.json.ecriture-0123456789ab",
                                    root + "/backup_auto/.manifest.json.ecriture-a1b2c3d4e5f6",
                                    root + "/exports/.rapport.txt.ecriture-00000000ffff",
                                    env.appSupport() + "/.config.json.ecriture-0a1b2c3d4e5f",
                                    env.appSupport() + "/.settings.ini.ecriture-ffffffffffff",
                                    env.exeDir() + "/.config.json.ecriture-0a1b2c3d4e5f",
                                    root + "/espece_documents/e1/.fiche.pdf.ecriture-123456789abc",
                                    root + "/biblio_documents/.livre.pdf.ecriture-cba987654321"};
        const QStringList kept{root + "/notes.ecriture-0123456789ab",
                               root + "/.notes.ecriture-0123456789",
                               root + "/.notes.ecriture-0123456789abc",
                               root + "/.notes.ecriture-0123456789AB",
                               root + "/photos/.photo.jpg.ecriture-0123456789ab",
                               env.appSupport() + "/.config.json.ecriture-fedcba987654"};
        for (const QString &path : leftovers + kept)
            TestEnv::writeFile(path, "half");
        QFile live(kept.last());
        QVERIFY(live.open(QIODevice::ReadWrite));
        QCOMPARE(::flock(live.handle(), LOCK_EX), 0);

        std::unique_ptr<BonsaiApp> shell = Startup::run();
        QVERIFY(shell);
        for (const QString &path : leftovers)
            QVERIFY2(!QFileInfo::exists(path), qPrintable(path));
        for (const QString &path : kept)
            QVERIFY2(QFileInfo::exists(path), qPrintable(path));
        QVERIFY(env.log().has(Log::Channel::Console,
                              "🧹 Écriture interrompue, fichier provisoire retiré : " + leftovers.first()));
    }

    void failedStepShowsFrenchMessage()
    {
        TestEnv env;
        env.installShippedAssets();
        AppConfigService::save(
            AppConfig::defaultConfig().copyWith({.rootMode = RootMode::androidSaf, .androidSafUri = "content://x"}));
        AppConfigService::resetCacheForTesting();

        std::unique_ptr<QMainWindow> window = Startup::launch();

        QVERIFY(!qobject_cast<BonsaiApp *>(window.get()));
        QCOMPARE(window->objectName(), QStringLiteral("startupErrorWindow"));
        QVERIFY(window->isVisible());
        auto *message = window->findChild<QLabel *>("startupErrorMessage");
        QVERIFY(message);
        QVERIFY2(message->text().startsWith("❌ Échec du démarrage (dossier de données) : "),
                 qPrintable(message->text()));
        QVERIFY(message->text().contains("Android"));
        QVERIFY(window->findChild<QLabel *>("startupErrorHint")->text().contains("journal"));
        QVERIFY(env.log().has(Log::Channel::Console, "❌ Échec du démarrage (dossier de données)"));
        // Nothing after the failed step ran.
        QVERIFY(!env.log().hasAnywhere("✅ Base initialisée"));
        QVERIFY(!Navigator::instance());
        // "Quitter" holds the keyboard and is the default: Return quits.
        auto *quit = window->findChild<QPushButton *>("startupQuitButton");
        QCOMPARE(window->focusWidget(), quit);
        QVERIFY(quit->isDefault());
        // Used by keyboard, the focus mark shows on it.
        QTest::keyClick(quit, Qt::Key_Tab);
        QCOMPARE(window->focusWidget(), quit);
        QTRY_VERIFY(FocusRing::visibleRing());
        if (screenshotsWanted())
            saveScreenshotAtWidths(window.get(), QStringLiteral("startup_failure"));
        QTest::keyClick(quit, Qt::Key_Return);
        QTRY_VERIFY(!window->isVisible());
    }

    // A configuration that cannot be read leaves the collection's folder
    // unknown: the start stops and asks before any folder is opened.
    void unreadableConfigurationAsksFirst()
    {
        TestEnv env;
        env.installShippedAssets();
        const QString custom = env.home() + "/Ma collection";
        const QByteArray broken = "{\"root_mode\":\"customFs\",\"root_path\":\"" + custom.toUtf8() + "\xff\"}";
        const QString config = TestEnv::writeFile(AppConfigService::supportConfigPath(), broken);

        ConfirmDialog::queueAnswer(false);
        QVERIFY(!Startup::launch());
        const QString question = ConfirmDialog::lastQuestion();
        QVERIFY2(question.contains("« " + config + " » ne peut pas être utilisé")
                     && question.contains(env.defaultRoot()),
                 qPrintable(question));
        QVERIFY(env.log().has(Log::Channel::Console, "👋 Démarrage interrompu à la demande de l’utilisateur."));
        QVERIFY(!QFileInfo::exists(env.defaultRoot()));
        QVERIFY(!QFileInfo::exists(custom));

        // Going on opens the default folder; the file stays for the grower.
        AppConfigService::resetCacheForTesting();
        ConfirmDialog::queueAnswer(true);
        std::unique_ptr<BonsaiApp> shell = Startup::run();
        QVERIFY(shell);
        QCOMPARE(AppPaths::getRoot(), env.defaultRoot());
        QVERIFY(QFileInfo::exists(env.defaultRoot() + "/ormelune.db"));
        QFile kept(config);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), broken);
    }

    // One preference of the wrong type does not cost the grower the folder
    // of their collection.
    void wrongPreferenceKeepsTheRoot()
    {
        TestEnv env;
        env.installShippedAssets();
        const QString custom = env.home() + "/Ma collection";
        {
            std::unique_ptr<BonsaiApp> first = Startup::run();
            QVERIFY(first);
        }
        restart();
        QVERIFY(QDir().rename(env.defaultRoot(), custom));
        TestEnv::writeFile(AppConfigService::supportConfigPath(),
                           R"({"root_mode":"customFs","root_path":")" + custom.toUtf8()
                               + R"(","bonsai_grid_count":"4"})");
        std::unique_ptr<BonsaiApp> shell = Startup::run();
        QVERIFY(ConfirmDialog::lastQuestion().isEmpty());
        QCOMPARE(AppPaths::getRoot(), custom);
        QVERIFY(QFileInfo::exists(custom + "/ormelune.db"));
        QVERIFY(!QFileInfo::exists(env.defaultRoot()));
    }

    void relativeRootStopsTheStart()
    {
        TestEnv env;
        env.installShippedAssets();
        TestEnv::writeFile(AppConfigService::supportConfigPath(),
                           R"({"root_mode":"customFs","root_path":"collection"})");
        std::unique_ptr<QMainWindow> window = Startup::launch();
        QCOMPARE(window->objectName(), QStringLiteral("startupErrorWindow"));
        const QString message = window->findChild<QLabel *>("startupErrorMessage")->text();
        QVERIFY2(message.startsWith("❌ Échec du démarrage (dossier de données) : ")
                     && message.contains("n’est pas un chemin absolu"),
                 qPrintable(message));
        QVERIFY(!QFileInfo::exists(env.defaultRoot()));
    }

    // The database has gone while its start-up copies are there: nothing is
    // created and the copies are not rotated unless the grower asks for a
    // new collection, and even then backup_auto/ is left as it is. Only the
    // copies that open are named, newest first, with their dates and sizes.
    void missingCollectionWithBackupsAsksFirst()
    {
        TestEnv env;
        env.installShippedAssets();
        const QString root = env.defaultRoot();
        const QString backups = root + "/backup_auto";
        makeCopies(root);
        TestEnv::writeFile(backups + "/previous.db", "yesterday's copy, cut");
        QVERIFY(QFile::remove(root + "/ormelune.db"));
        const FileMap before = filesUnder(backups);

        CollectionRecoveryDialog::queueAnswer(CollectionRecoveryDialog::Choice::Quit);
        QVERIFY(!Startup::launch());
        const QString question = CollectionRecoveryDialog::lastQuestion();
        QVERIFY2(question.contains(root + "/ormelune.db") && question.contains("n’existe plus"), qPrintable(question));
        QVERIFY2(question.contains("• " + backups + "/latest.db — 15/03/2026 09:00, "), qPrintable(question));
        QVERIFY2(!question.contains(backups + "/previous.db"), qPrintable(question)); // does not open
        QVERIFY(!QFileInfo::exists(root + "/ormelune.db"));
        QCOMPARE(filesUnder(backups), before);

        restart();
        CollectionRecoveryDialog::queueAnswer(CollectionRecoveryDialog::Choice::StartEmpty);
        std::unique_ptr<BonsaiApp> shell = Startup::run();
        QVERIFY(shell);
        QVERIFY(QFileInfo::exists(root + "/ormelune.db"));
        QCOMPARE(treeNames(), QStringList());
        QCOMPARE(filesUnder(backups), before);
        QVERIFY(env.log().has(Log::Channel::Console,
                              "⚠️ [BackupAuto] Nouvelle collection : backup_auto/ laissé tel quel"));
        // A copy of them is kept out of reach of the next starts' rotation.
        const QStringList kept = QDir(root).entryList({"backup_auto_conserve_*"}, QDir::Dirs);
        QCOMPARE(kept.size(), 1);
        QCOMPARE(filesUnder(root + "/" + kept.first()).keys(), QStringList({"latest.db", "previous.db"}));
    }

    // An emptied, foreign or damaged ormelune.db is not taken for a new
    // collection while copies exist: the start asks, and each answer keeps
    // every file (the unusable one is set aside under a free name).
    void unusableCollectionWithBackupsAsksFirst_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<int>("answer");
        QTest::newRow("emptied, quit") << "empty" << int(CollectionRecoveryDialog::Choice::Quit);
        QTest::newRow("emptied, restore") << "empty" << int(CollectionRecoveryDialog::Choice::Restore);
        QTest::newRow("not a database, new collection")
            << "garbage" << int(CollectionRecoveryDialog::Choice::StartEmpty);
        QTest::newRow("database without our tables, restore")
            << "foreign" << int(CollectionRecoveryDialog::Choice::Restore);
        QTest::newRow("cut in half, restore") << "cut" << int(CollectionRecoveryDialog::Choice::Restore);
        QTest::newRow("missing, restore") << "missing" << int(CollectionRecoveryDialog::Choice::Restore);
    }
    void unusableCollectionWithBackupsAsksFirst()
    {
        QFETCH(QString, damage);
        QFETCH(int, answer);
        const auto choice = CollectionRecoveryDialog::Choice(answer);
        TestEnv env;
        env.installShippedAssets();
        const QString root = env.defaultRoot();
        const QString backups = root + "/backup_auto";
        makeCopies(root);
        const QByteArray damaged = damageDatabase(root + "/ormelune.db", damage);
        // A journal left beside the unusable file must not reach the restored
        // one. (A file only the open finds damaged has its journal read, and
        // dropped, by SQLite then.)
        const bool withJournal = damage != "missing" && damage != "cut";
        if (withJournal)
            TestEnv::writeFile(root + "/ormelune.db-journal", QByteArray(512, 'j'));
        const FileMap before = filesUnder(backups);

        CollectionRecoveryDialog::queueAnswer(choice);
        std::unique_ptr<QMainWindow> window = Startup::launch();
        const QString question = CollectionRecoveryDialog::lastQuestion();
        QVERIFY2(question.contains("• " + backups + "/latest.db — 15/03/2026 09:00, ")
                     && question.contains("• " + backups + "/previous.db — 14/03/2026 09:00, ")
                     && question.indexOf("latest.db") < question.indexOf("previous.db"),
                 qPrintable(question + " | " + env.log().lines(Log::Channel::Console).join('\n')));
        QCOMPARE(filesUnder(backups), before);
        const QStringList aside = QDir(root).entryList({"ormelune_illisible_*"}, QDir::Files);

        if (choice == CollectionRecoveryDialog::Choice::Quit) {
            QVERIFY(!window);
            QVERIFY2(question.contains("n’est pas une base Ormelune lisible"), qPrintable(question));
            QCOMPARE(QFileInfo(root + "/ormelune.db").size(), 0);
            QVERIFY(aside.isEmpty());
            return;
        }
        QVERIFY(qobject_cast<BonsaiApp *>(window.get()));
        if (damage == "missing") {
            QVERIFY(aside.isEmpty());
        } else {
            // The unusable file and its journal, kept byte for byte.
            QCOMPARE(aside.size(), withJournal ? 2 : 1);
            QFile kept(root + "/" + aside.first());
            QVERIFY(kept.open(QIODevice::ReadOnly));
            QCOMPARE(kept.readAll(), damaged);
            QVERIFY(!withJournal || aside.last().endsWith(".db-journal"));
            QVERIFY(!QFileInfo::exists(root + "/ormelune.db-journal"));
        }
        if (choice == CollectionRecoveryDialog::Choice::Restore) {
            QCOMPARE(treeNames(), QStringList({"Ancien", "Récent"}));
            QVERIFY(env.log().has(Log::Channel::Console,
                                  "⚠️ [BackupAuto] Collection restaurée : backup_auto/ laissé tel quel"));
        } else {
            QCOMPARE(treeNames(), QStringList());
            QCOMPARE(QDir(root).entryList({"backup_auto_conserve_*"}, QDir::Dirs).size(), 1);
        }
    }

    // An emptied collection file with no start-up copy, beside pictures or
    // reports of the collection, is not made into a new collection unasked;
    // in a new data root the same file starts at once.
    void emptyDatabaseWithoutCopiesBesideItsFiles_data()
    {
        QTest::addColumn<QString>("beside");
        QTest::addColumn<int>("answer");
        QTest::newRow("pictures, quit") << "photos/bonsai_b1_Pin/cover1.jpg"
                                        << int(CollectionRecoveryDialog::Choice::Quit);
        QTest::newRow("a report, new collection")
            << "import_reports/import_1773600000000.json" << int(CollectionRecoveryDialog::Choice::StartEmpty);
        QTest::newRow("a new data root") << QString() << -1;
    }
    void emptyDatabaseWithoutCopiesBesideItsFiles()
    {
        QFETCH(QString, beside);
        QFETCH(int, answer);
        TestEnv env;
        env.installShippedAssets();
        const QString root = env.defaultRoot();
        TestEnv::writeFile(root + "/ormelune.db", "");
        if (!beside.isEmpty())
            TestEnv::writeFile(root + "/" + beside, "x");
        if (answer >= 0)
            CollectionRecoveryDialog::queueAnswer(CollectionRecoveryDialog::Choice(answer));

        std::unique_ptr<QMainWindow> window = Startup::launch();
        const QString question = CollectionRecoveryDialog::lastQuestion();
        QCOMPARE(question.contains(root), answer >= 0);
        const QStringList aside = QDir(root).entryList({"ormelune_illisible_*"}, QDir::Files);
        if (answer == int(CollectionRecoveryDialog::Choice::Quit)) {
            QVERIFY(!window);
            QVERIFY2(question.startsWith("❌ Le fichier de la collection « " + root + "/ormelune.db » est vide")
                         && question.contains("aucune copie automatique"),
                     qPrintable(question));
            QCOMPARE(QFileInfo(root + "/ormelune.db").size(), 0);
            QVERIFY(aside.isEmpty());
        } else {
            QVERIFY(qobject_cast<BonsaiApp *>(window.get()));
            QCOMPARE(treeNames(), QStringList());
            // Asked: the empty file is kept aside, and no start-up copy of
            // the new collection takes the place of a copy of the old one.
            QCOMPARE(aside.size(), answer >= 0 ? 1 : 0);
            QVERIFY(answer < 0 || !QFileInfo::exists(root + "/backup_auto/latest.db"));
        }
        QVERIFY(beside.isEmpty() || QFileInfo::exists(root + "/" + beside));
    }

    // A restore stopped after the collection's file was set aside and before
    // the copy took its place: the next start says so, not that a folder
    // moved or a disk was unplugged, and the restore can be made again.
    void unfinishedRestoreIsToldAsSuch()
    {
        TestEnv env;
        env.installShippedAssets();
        const QString root = env.defaultRoot();
        makeCopies(root);
        damageDatabase(root + "/ormelune.db", "empty");
        AppPaths::init();
        // The copy gone from under it, the restore stops where a kill would.
        QVERIFY_THROWS_EXCEPTION(std::exception, CollectionRecovery::restore(root + "/backup_auto/partie.db"));
        QVERIFY(!QFileInfo::exists(root + "/ormelune.db"));
        restart();

        CollectionRecoveryDialog::queueAnswer(CollectionRecoveryDialog::Choice::Restore);
        std::unique_ptr<BonsaiApp> shell = Startup::run();
        QVERIFY(shell);
        const QString question = CollectionRecoveryDialog::lastQuestion();
        const QStringList aside = QDir(root).entryList({"ormelune_illisible_*"}, QDir::Files);
        QCOMPARE(aside.size(), 1);
        QVERIFY2(question.startsWith("❌ La restauration d’une copie de la collection a été interrompue")
                     && question.contains("mis de côté sous le nom « " + aside.first() + " »")
                     && !question.contains("n’existe plus") && !question.contains("débranché"),
                 qPrintable(question));
        QCOMPARE(treeNames(), QStringList({"Ancien", "Récent"}));
        QCOMPARE(CollectionRecovery::unfinishedRestore().has_value(), false);
    }

    // The question as the grower sees it: the restore button names the
    // newest copy that opens and brings the collection back; when no copy
    // opens, the question says so and offers no restore.
    void recoveryDialogDrivenByTheGrower()
    {
        TestEnv env;
        env.installShippedAssets();
        const QString root = env.defaultRoot();
        const QString backups = root + "/backup_auto";
        makeCopies(root);
        damageDatabase(root + "/ormelune.db", "empty");

        QString shownText;
        QStringList shownButtons;
        answerRecoveryDialog("recoveryRestoreButton", shownText, shownButtons);
        std::unique_ptr<BonsaiApp> shell = Startup::run();
        QVERIFY(shell);
        QCOMPARE(shownButtons,
                 QStringList(
                     {"Quitter", "Restaurer la copie du 15/03/2026 09:00", "Commencer une nouvelle collection vide"}));
        QVERIFY2(shownText.startsWith("❌ Le fichier de la collection « " + root + "/ormelune.db » (0 octet"),
                 qPrintable(shownText));
        QCOMPARE(treeNames(), QStringList({"Ancien", "Récent"}));
        shell.reset();

        // Neither copy opens any more.
        restart();
        damageDatabase(root + "/ormelune.db", "empty");
        TestEnv::writeFile(backups + "/latest.db", "");
        TestEnv::writeFile(backups + "/previous.db", "abîmé");
        answerRecoveryDialog("recoveryQuitButton", shownText, shownButtons);
        QVERIFY(!Startup::launch());
        QCOMPARE(shownButtons, QStringList({"Quitter", "Commencer une nouvelle collection vide"}));
        QVERIFY2(shownText.contains("Aucune des copies automatiques de « backup_auto » ne s’ouvre"),
                 qPrintable(shownText));
        QCOMPARE(QFileInfo(root + "/ormelune.db").size(), 0);
    }

    // A second start on a collection already open stops before writing
    // anything and says so in French.
    void collectionAlreadyOpenStopsTheStart()
    {
        TestEnv env;
        env.installShippedAssets();
        const QString root = env.defaultRoot();
        QDir().mkpath(root);
        QLockFile other(root + "/ormelune.lock");
        other.setStaleLockTime(0);
        QVERIFY(other.tryLock(0));

        std::unique_ptr<QMainWindow> window = Startup::launch();
        QCOMPARE(window->objectName(), QStringLiteral("startupErrorWindow"));
        // (The spaces inside « » do not break; they read as spaces.)
        const QString message =
            window->findChild<QLabel *>("startupErrorMessage")->text().replace(QChar(0x00A0), QLatin1Char(' '));
        QVERIFY2(message.startsWith("❌ Échec du démarrage (verrou de la collection) : La collection « " + root
                                    + " » est déjà ouverte dans une autre fenêtre d’Ormelune")
                     && message.contains("Rien n’a été modifié."),
                 qPrintable(message));
        QCOMPARE(QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList({"ormelune.lock"}));
        QTest::mouseClick(window->findChild<QPushButton *>("startupQuitButton"), Qt::LeftButton);
        QTRY_VERIFY(!window->isVisible());

        // Once the other program has let go, the start goes on.
        other.unlock();
        restart();
        std::unique_ptr<BonsaiApp> shell = Startup::run();
        QVERIFY(shell);
        QVERIFY(QFileInfo::exists(root + "/ormelune.db"));
    }

    // A lock left empty or damaged by a start killed on the way (or a power
    // cut), which no program holds, does not stop the next start.
    void abandonedLockDoesNotStopTheStart_data()
    {
        QTest::addColumn<QByteArray>("lock");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("garbage") << QByteArray("\0\0\x13 ???\n");
    }
    void abandonedLockDoesNotStopTheStart()
    {
        QFETCH(QByteArray, lock);
        TestEnv env;
        env.installShippedAssets();
        const QString root = env.defaultRoot();
        TestEnv::writeFile(root + "/ormelune.lock", lock);
        std::unique_ptr<QMainWindow> window = Startup::launch();
        QVERIFY(qobject_cast<BonsaiApp *>(window.get()));
        QVERIFY(QFileInfo::exists(root + "/ormelune.db"));
        QVERIFY(CollectionLock::holds(root));
    }

    // However narrow or wide the window, a line of the failure never ends on
    // « nor starts with » : the quotes stay with the words they enclose.
    void failureKeepsQuotesWithTheirWords()
    {
        TestEnv env;
        env.installShippedAssets();
        const QString root = env.defaultRoot();
        QDir().mkpath(root);
        QLockFile other(root + "/ormelune.lock");
        other.setStaleLockTime(0);
        QVERIFY(other.tryLock(0));
        std::unique_ptr<QMainWindow> window = Startup::launch();
        QCOMPARE(window->objectName(), QStringLiteral("startupErrorWindow"));
        auto *message = window->findChild<QLabel *>("startupErrorMessage");
        QVERIFY(message->text().contains(root));
        for (int width = 600; width >= 200; --width) {
            message->setFixedWidth(width);
            QTextLayout layout(message->text(), message->font());
            QTextOption option;
            option.setWrapMode(QTextOption::WordWrap);
            layout.setTextOption(option);
            layout.beginLayout();
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                line.setLineWidth(message->contentsRect().width());
                const QString shown = message->text().mid(line.textStart(), line.textLength()).trimmed();
                QVERIFY2(!shown.endsWith(QStringLiteral("«")) && !shown.startsWith(QStringLiteral("»")),
                         qPrintable(QStringLiteral("%1 px : %2").arg(width).arg(shown)));
            }
            layout.endLayout();
        }
        other.unlock();
    }

    // A start clears what a killed program left, and only that: the
    // unfinished pre-import copy and an old layout's folders go, the last
    // whole copy and a tree's folder whose uuid begins with "temp" stay.
    void startClearsKilledLeftoversOnly()
    {
        TestEnv env;
        env.installShippedAssets();
        const QString root = env.defaultRoot();
        {
            std::unique_ptr<BonsaiApp> first = Startup::run();
            QVERIFY(first);
            DatabaseCore::instance().database()->execute("INSERT INTO bonsai (uuid, nom) VALUES ('temp7', 'Pin')");
        }
        restart();
        TestEnv::writeFile(root + "/backup_before_import.db.part", "half a copy, the program killed");
        TestEnv::writeFile(root + "/backup_before_import.db", "the whole copy");
        TestEnv::writeFile(root + "/photos/bonsai_temp_1/a.jpg", "an old layout");
        TestEnv::writeFile(root + "/photos/bonsai_temp7_Pin/cover.jpg", "the tree's cover");

        std::unique_ptr<BonsaiApp> shell = Startup::run();
        QVERIFY(shell);
        QVERIFY(!QFileInfo::exists(root + "/backup_before_import.db.part"));
        QCOMPARE(QFileInfo(root + "/backup_before_import.db").size(), qint64(14));
        QVERIFY(!QFileInfo::exists(root + "/photos/bonsai_temp_1"));
        QVERIFY(QFileInfo::exists(root + "/photos/bonsai_temp7_Pin/cover.jpg"));
    }

    // A program that cannot read its seed data (a copied binary, a broken
    // install) says so and makes no collection: an empty one would stay empty.
    void missingSeedDataCreatesNoCollection()
    {
        TestEnv env; // no assets beside the stand-in executable
        const std::unique_ptr<QMainWindow> window = Startup::launch();
        QVERIFY(window);
        QCOMPARE(window->objectName(), QStringLiteral("startupErrorWindow"));
        auto *message = window->findChild<QLabel *>("startupErrorMessage");
        QVERIFY(message);
        QVERIFY2(message->text().startsWith("❌ Les données de départ d’Ormelune sont introuvables"),
                 qPrintable(message->text()));
        QVERIFY(message->text().contains("Aucune collection n’a été créée"));
        QVERIFY(!QFileInfo::exists(env.defaultRoot() + "/ormelune.db"));

        // Once the assets are back, the same start makes a seeded collection.
        env.installShippedAssets();
        std::unique_ptr<BonsaiApp> shell = Startup::run();
        QVERIFY(shell);
        QVERIFY(!EspeceRepository::instance().fetchAllEspeces().isEmpty());
        QVERIFY(!TacheTypeRepository::instance().fetchAllTacheTypes().isEmpty());
    }

    void pendingPayloadWaitsForNavigator()
    {
        TestEnv env;
        env.installShippedAssets();
        QStringList handled;
        NotificationRouter::setPayloadHandler([&](const QString &p) { handled.append(p); });
        NotificationRouter::setNavigatorReadyCheck([] { return Navigator::instance() != nullptr; });
        NotificationRouter::setPendingLaunchPayload("travail-1");

        NotificationRouter::tryConsumePendingLaunchPayload();
        QVERIFY(env.log().has(Log::Channel::Console, "⏳ Navigator pas encore prêt, payload conservé"));
        QCOMPARE(NotificationRouter::pendingLaunchPayload(), QStringLiteral("travail-1"));

        // The shell offers it once its first frame is up.
        std::unique_ptr<BonsaiApp> shell = Startup::run();
        QTRY_COMPARE(handled, QStringList{"travail-1"});
        QVERIFY(env.log().has(Log::Channel::Console, "🧭 Consommation payload notification → travail-1"));
        QVERIFY(NotificationRouter::pendingLaunchPayload().isEmpty());
        NotificationRouter::setPayloadHandler({});
    }
};

} // namespace ormelune

QTEST_MAIN(ormelune::TestStartup)
#include "test_startup.moc"
