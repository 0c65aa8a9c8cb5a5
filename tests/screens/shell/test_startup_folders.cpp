#include "platform/pickers.h"
#include "screens/shell/bonsai_app.h"
#include "screens/shell/collection_folder_dialog.h"
#include "screens/shell/startup.h"
#include "services/transfer/interrupted_move.h"
#include "storage/app_config_service.h"
#include "storage/app_paths.h"
#include "storage/collection_lock.h"
#include "storage/database_core.h"
#include "support/disk_refusal.h"
#include "support/screenshots.h"
#include "support/test_env.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QMainWindow>
#include <QScreen>
#include <QTimer>
#include <QtTest>

#include <cerrno>
#include <functional>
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

QStringList treeNames()
{
    QStringList names;
    for (const Row &row : DatabaseCore::instance().database()->query("SELECT nom FROM bonsai ORDER BY nom"))
        names.append(row.value("nom").toString());
    return names;
}

QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

void chooseFolderInConfiguration(const QString &folder)
{
    AppConfigService::save(AppConfig::defaultConfig().copyWith({.rootMode = RootMode::customFs, .rootPath = folder}));
    AppConfigService::resetCacheForTesting();
}

// A collection with one tree ("Pin"), made by a first start, that lives in
// `folder` (an external disk) as the configuration says.
void collectionOnDisk(TestEnv &env, const QString &folder)
{
    {
        std::unique_ptr<BonsaiApp> first = Startup::run();
        QVERIFY(first);
        DatabaseCore::instance().database()->execute("INSERT INTO bonsai (uuid, nom) VALUES ('p', 'Pin')");
    }
    restart();
    QVERIFY(QDir().mkpath(QFileInfo(folder).absolutePath()));
    QVERIFY(QDir().rename(env.defaultRoot(), folder));
    chooseFolderInConfiguration(folder);
}

// What the grower saw of one question, and what the test then did.
struct Seen
{
    QString title;
    QString text;
    QStringList buttons; // labels, in reading order
    QString focused;     // objectName of the button holding the keyboard
    bool fitsScreen = false;
};

// Answers the next folder question once it is up: `act` gets the real
// dialog and drives it as the grower would (keys), after its picture is
// taken as `shot` when pictures are wanted.
void answerFolderQuestion(Seen &seen, std::function<void(QDialog *)> act, const QString &shot = {})
{
    auto *poll = new QTimer(qApp);
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, &seen, act, shot] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dialog || dialog->objectName() != "collectionFolderDialog")
            return;
        poll->stop();
        poll->deleteLater();
        seen.fitsScreen = dialog->width() <= QGuiApplication::primaryScreen()->availableGeometry().width();
        seen.title = dialog->findChild<QLabel *>("folderQuestionTitle")->text();
        seen.text = dialog->findChild<QLabel *>("folderQuestionText")->text();
        seen.buttons.clear();
        QWidget *w = dialog->focusWidget();
        seen.focused = w ? w->objectName() : QString();
        // Tab walks the buttons in the order they read.
        QWidget *start = w;
        do {
            if (auto *button = qobject_cast<QAbstractButton *>(w))
                seen.buttons.append(button->text());
            w = w->nextInFocusChain();
        } while (w && w != start && w->window() == dialog);
        if (!shot.isEmpty() && screenshotsWanted()) {
            const QSize size = dialog->size();
            for (const int width : {1280, 600}) {
                dialog->resize(width, size.height()); // the buttons settle in a row or a column
                dialog->resize(width, dialog->heightForWidth(width));
                saveScreenshot(dialog, shot + "_" + QString::number(width));
            }
            dialog->resize(size);
        }
        act(dialog);
    });
    poll->start();
}

void pressOn(QDialog *dialog, const char *button, Qt::Key key)
{
    auto *target = dialog->findChild<QAbstractButton *>(button);
    QVERIFY(target);
    // Tab, as the grower would, until the button holds the keyboard.
    for (int i = 0; i < 8 && dialog->focusWidget() != target; ++i)
        QTest::keyClick(dialog->focusWidget(), Qt::Key_Tab);
    QCOMPARE(dialog->focusWidget(), target);
    QTest::keyClick(target, key);
}

} // namespace

// A collection whose folder the configuration names (an external disk) is
// never replaced by a new, empty one when the folder is missing or empty:
// the start asks. A portable collection that cannot be written is told, and
// nothing else is opened.
class TestStartupFolders : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup()
    {
        CollectionFolderDialog::clearQueuedAnswers();
        Pickers::clearQueuedAnswers();
        DurableFile::refuseWritesForTesting(0);
        restart();
    }

    // The disk is not plugged in: its folder is gone, or its mount point is
    // there, empty. Quitting leaves everything as it was, and nothing is
    // created, neither there nor in the default folder.
    void unpluggedDiskIsAskedAbout_data()
    {
        QTest::addColumn<bool>("mountPointLeft");
        QTest::newRow("folder missing") << false;
        QTest::newRow("empty mount point") << true;
    }
    void unpluggedDiskIsAskedAbout()
    {
        QFETCH(bool, mountPointLeft);
        TestEnv env;
        env.installShippedAssets();
        const QString disk = env.home() + "/media/Disque";
        collectionOnDisk(env, disk);
        const QString unplugged = env.home() + "/débranché";
        QVERIFY(QDir().rename(disk, unplugged));
        if (mountPointLeft)
            QVERIFY(QDir().mkpath(disk));

        CollectionFolderDialog::queueAnswer(CollectionFolderDialog::Choice::Quit);
        QVERIFY(!Startup::launch());
        const QString question = CollectionFolderDialog::lastQuestion();
        QVERIFY2(question.contains(disk + "\n"), qPrintable(question));
        QVERIFY2(question.contains(mountPointLeft ? "ne contient pas de collection Ormelune" : "est introuvable"),
                 qPrintable(question));
        QCOMPARE(QFileInfo::exists(disk), mountPointLeft);
        if (mountPointLeft)
            QCOMPARE(entriesOf(disk), QStringList());
        QVERIFY(!QFileInfo::exists(env.defaultRoot()));
        QVERIFY(env.log().has(Log::Channel::Console, "👋 Démarrage interrompu à la demande de l’utilisateur."));
    }

    // The grower plugs the disk in and presses Return on the question: the
    // collection opens, whole. The question names the folder and offers the
    // ways out, looking again first.
    void lookingAgainFindsThePluggedDisk()
    {
        TestEnv env;
        env.installShippedAssets();
        const QString disk = env.home() + "/media/Disque";
        collectionOnDisk(env, disk);
        const QString unplugged = env.home() + "/débranché";
        QVERIFY(QDir().rename(disk, unplugged));
        QVERIFY(QDir().mkpath(disk)); // the empty mount point

        Seen seen;
        answerFolderQuestion(
            seen,
            [&](QDialog *dialog) {
                QVERIFY(QDir().rmdir(disk));
                QVERIFY(QDir().rename(unplugged, disk)); // the disk is back
                QTest::keyClick(dialog->focusWidget(), Qt::Key_Return);
            },
            "startup_folder_empty");
        std::unique_ptr<BonsaiApp> shell = Startup::run();
        QVERIFY(shell);
        QCOMPARE(seen.title, QStringLiteral("Aucune collection dans ce dossier"));
        QVERIFY2(seen.text.startsWith("❌ Le dossier de votre collection ne contient pas de collection Ormelune (ni "
                                      "fichier « ormelune.db », ni copie automatique) :\n"
                                      + disk + "\n"),
                 qPrintable(seen.text));
        QCOMPARE(seen.focused, QStringLiteral("folderRetryButton"));
        QVERIFY(seen.fitsScreen);
        QCOMPARE(seen.buttons,
                 QStringList({"Vérifier à nouveau", "Quitter", "Commencer une nouvelle collection ici",
                              "Choisir le dossier…"}));
        QCOMPARE(AppPaths::getRoot(), disk);
        QCOMPARE(treeNames(), QStringList{"Pin"});
        QVERIFY(!QFileInfo::exists(env.defaultRoot()));
    }

    // The disk came back under another name: the grower chooses the folder
    // where the collection now is. A folder without a collection is not
    // taken, nor the half copy a killed move left; the one with the
    // collection is, and the configuration names it from then on.
    void choosingTheFolderWhereTheCollectionNowIs()
    {
        TestEnv env;
        env.installShippedAssets();
        const QString disk = env.home() + "/media/Disque";
        collectionOnDisk(env, disk);
        const QString renamed = env.home() + "/media/Disque1";
        QVERIFY(QDir().rename(disk, renamed));
        const QString emptyFolder = env.home() + "/vide";
        QVERIFY(QDir().mkpath(emptyFolder));
        const QString halfCopy = env.home() + "/media/Clé/Ma collection";
        QVERIFY(QDir().mkpath(halfCopy));
        InterruptedMove::markUnfinished(halfCopy, disk, {"ormelune.db", "photos"}, true);
        QVERIFY(QFile::copy(renamed + "/ormelune.db", halfCopy + "/ormelune.db"));
        const QStringList halfCopyBefore = entriesOf(halfCopy);

        Pickers::queueAnswer(QStringList{emptyFolder});
        Pickers::queueAnswer(QStringList{halfCopy});
        Pickers::queueAnswer(QStringList{renamed});
        Seen first, second, third;
        const auto choose = [](QDialog *dialog) { pressOn(dialog, "folderChooseButton", Qt::Key_Space); };
        answerFolderQuestion(
            first,
            [&](QDialog *dialog) {
                answerFolderQuestion(second, [&](QDialog *again) {
                    answerFolderQuestion(third, choose);
                    choose(again);
                });
                choose(dialog);
            },
            "startup_folder_missing");
        std::unique_ptr<BonsaiApp> shell = Startup::run();
        QVERIFY(shell);
        QCOMPARE(first.title, QStringLiteral("Dossier de la collection introuvable"));
        QVERIFY2(first.text.startsWith("❌ Le dossier de votre collection est introuvable :\n" + disk + "\n"),
                 qPrintable(first.text));
        QVERIFY2(second.text.contains("Le dossier choisi ne contient pas de collection Ormelune :\n" + emptyFolder),
                 qPrintable(second.text));
        QVERIFY2(third.text.contains("Le dossier choisi contient une copie inachevée d’une collection : son "
                                     "déplacement depuis « "
                                     + disk
                                     + " » a été interrompu avant la fin. Il n’est pas ouvert, pour ne pas vous "
                                       "montrer une collection incomplète :\n"
                                     + halfCopy),
                 qPrintable(third.text));
        QCOMPARE(AppPaths::getRoot(), renamed);
        QCOMPARE(treeNames(), QStringList{"Pin"});
        QCOMPARE(entriesOf(emptyFolder), QStringList());
        QCOMPARE(entriesOf(halfCopy), halfCopyBefore);
        QVERIFY(!QFileInfo::exists(disk));
        restart();
        QCOMPARE(AppConfigService::load().rootPath, std::optional<QString>(renamed));
    }

    // A new collection is started in the folder only when asked for; the
    // next start opens it without a word.
    void newCollectionOnPurpose_data()
    {
        QTest::addColumn<bool>("mountPointLeft");
        QTest::newRow("folder missing") << false;
        QTest::newRow("empty folder") << true;
    }
    void newCollectionOnPurpose()
    {
        QFETCH(bool, mountPointLeft);
        TestEnv env;
        env.installShippedAssets();
        const QString folder = env.home() + "/Nouvelle collection";
        if (mountPointLeft)
            QVERIFY(QDir().mkpath(folder));
        chooseFolderInConfiguration(folder);

        CollectionFolderDialog::queueAnswer(CollectionFolderDialog::Choice::StartNew);
        std::unique_ptr<BonsaiApp> shell = Startup::run();
        QVERIFY(shell);
        QCOMPARE(AppPaths::getRoot(), folder);
        QVERIFY(QFileInfo::exists(folder + "/ormelune.db"));
        QCOMPARE(treeNames(), QStringList());
        QVERIFY(env.log().has(Log::Channel::Console, "📁 Nouvelle collection commencée à la demande dans : " + folder));
        shell.reset();

        restart();
        CollectionFolderDialog::clearQueuedAnswers();
        QVERIFY(Startup::run());
        QVERIFY(CollectionFolderDialog::lastQuestion().isEmpty());
        QVERIFY(!QFileInfo::exists(env.defaultRoot()));
    }

    // The portable collection's disk is read-only: the start says so with the
    // reason and opens nothing else (not the folder the configuration named
    // before portable mode). Escape quits; once the disk takes files again,
    // Return opens the portable collection.
    void readOnlyPortableFolderOpensNothingElse()
    {
        TestEnv env;
        env.installShippedAssets();
        const QString other = env.home() + "/Ailleurs";
        collectionOnDisk(env, other); // the configuration's folder before portable mode
        AppConfigService::enablePortableMode();
        AppConfigService::resetCacheForTesting();
        const QString portable = env.exeDir() + "/Ormelune";
        QVERIFY(QDir().mkpath(portable));
        const QStringList otherBefore = entriesOf(other);

        Seen seen;
        {
            DiskRefusal readOnly(EROFS);
            answerFolderQuestion(
                seen, [](QDialog *dialog) { QTest::keyClick(dialog->focusWidget(), Qt::Key_Escape); },
                "startup_portable_read_only");
            QVERIFY(!Startup::launch());
        }
        QCOMPARE(seen.title, QStringLiteral("Collection portable inutilisable"));
        QVERIFY2(seen.text.startsWith("❌ La collection portable ne peut pas être utilisée : le disque est en lecture "
                                      "seule.\n"
                                      + portable + "\n"),
                 qPrintable(seen.text));
        QVERIFY2(seen.text.contains(AppConfigService::portableConfigPath()), qPrintable(seen.text));
        QCOMPARE(seen.buttons, QStringList({"Vérifier à nouveau", "Quitter"}));
        QCOMPARE(entriesOf(other), otherBefore);
        QCOMPARE(entriesOf(portable), QStringList());
        QVERIFY(!QFileInfo::exists(env.defaultRoot()));

        restart();
        std::optional<DiskRefusal> readOnly(std::in_place, EROFS);
        answerFolderQuestion(seen, [&](QDialog *dialog) {
            readOnly.reset(); // the stick's write lock is off
            QTest::keyClick(dialog->focusWidget(), Qt::Key_Return);
        });
        std::unique_ptr<BonsaiApp> shell = Startup::run();
        QVERIFY(shell);
        QCOMPARE(AppPaths::getRoot(), portable);
        QVERIFY(QFileInfo::exists(portable + "/ormelune.db"));
        QCOMPARE(entriesOf(other), otherBefore);
    }
};

} // namespace ormelune

QTEST_MAIN(ormelune::TestStartupFolders)
#include "test_startup_folders.moc"
