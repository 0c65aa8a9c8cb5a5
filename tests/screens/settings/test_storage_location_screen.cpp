/*
 * Drives the settings page that moves, switches or resets the folder of a collection, and checks
 * what is left on disk, in the configuration, in the database and in the folder locks. A typical
 * test fills a temporary root with files and rows that name them, queues the answers to the
 * questions to come, clicks a button, waits on the event loop and then compares file maps and
 * configuration bytes taken before and after. Answers, hooks, injected faults, the open database
 * and the locks are shared by the whole process, so answers must be queued before the click and
 * cleanup() resets that state between tests. Refused, failed or cancelled switches must leave
 * everything as it was; successful ones must leave a collection whose stored paths resolve under
 * the new root.
 */
#include "models/app_config.h"
#include "platform/known_folders.h"
#include "platform/pickers.h"
#include "platform/sqlite_database.h"
#include "screens/settings/folder_choice_dialog.h"
#include "screens/settings/storage_location_screen.h"
#include "services/transfer/collection_mover.h"
#include "services/transfer/interrupted_move.h"
#include "storage/app_config_service.h"
#include "storage/app_file.h"
#include "storage/app_paths.h"
#include "storage/collection_lock.h"
#include "storage/database_core.h"
#include "support/legibility.h"
#include "support/screen_words.h"
#include "support/screenshots.h"
#include "support/test_env.h"
#include "widgets/app_theme.h"
#include "widgets/confirm_dialog.h"
#include "widgets/navigator.h"
#include "widgets/overlay_dialog.h"
#include "widgets/snack_bar.h"

#include <QApplication>
#include <QDialog>
#include <QDirIterator>
#include <QLabel>
#include <QLockFile>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <sqlite3.h>
#include <sys/stat.h>

namespace ormelune {

namespace {

using FileMap = QMap<QString, QByteArray>; // root-relative path → bytes

// A test's data root, whose collection locks are let go before its folders
// are removed.
struct Env : TestEnv
{
    // The body of a derived destructor runs before that of its base, so the locks are released
    // while the folders of TestEnv still stand.
    ~Env() { CollectionLock::release(); }
};

// Asks DatabaseCore afresh at each call. A pointer kept across a change of root would still name
// the database of the old one, so tests call this again after a switch.
std::shared_ptr<SqliteDatabase> db()
{
    return DatabaseCore::instance().database();
}

// Every file under `root`, by relative path.
FileMap filesUnder(const QString &root)
{
    FileMap files;
    // Hidden files are listed too, so that a dot file left behind shows in a comparison. Folders
    // are not: an empty one leaves no trace in the map, and tests that care check it with
    // QFileInfo.
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        // Keys are relative to the root, so that maps of two different roots can be compared. A
        // file that cannot be opened is left out without a failure, and a root that does not exist
        // gives an empty map.
        if (f.open(QIODevice::ReadOnly))
            files.insert(QDir(root).relativeFilePath(path), f.readAll());
    }
    return files;
}

// A small collection on the current root: a tree with its cover and a work
// photo, a species with its picture and an attachment stored with its
// absolute path (as the species sheet stores it), a library document with a
// thumbnail stored absolute (as former versions stored it), and
// the other items a move carries or leaves.
void makeCollection(const QString &root)
{
    // The rows go into the database open now while the files go under `root`. The caller must
    // therefore have made `root` the current root, or the two would part.
    auto d = db();
    // Accent, space and apostrophe stand both in the folder names and in the stored paths, so a
    // move that quotes or encodes one of them badly loses a file that verifyCollectionAt() looks
    // for.
    const QString tree = "photos/bonsai_b1_Pin d'été/";
    const QString work = tree + "travaux/travail_t1_Pin d'été_Taille/";
    // The sizes matter to the test of a full disk: this file alone takes 3000 bytes, more than the
    // 1000 bytes of free space that test pretends to have.
    TestEnv::writeFile(root + "/" + tree + "cover.jpg", QByteArray(3000, 'c'));
    TestEnv::writeFile(root + "/" + work + "photo_1.jpg", QByteArray(5000, 'w'));
    TestEnv::writeFile(root + "/photos/especes/e1/photo_2.jpg", QByteArray(700, 'e'));
    TestEnv::writeFile(root + "/photos/home/bonsai.jpg", "home");
    TestEnv::writeFile(root + "/espece_documents/e1/notice érable.pdf", "%PDF-1.4 notice");
    TestEnv::writeFile(root + "/biblio_documents/livre.pdf", "%PDF-1.4 livre");
    TestEnv::writeFile(root + "/biblio_documents/thumbnails/doc1.png", "png");
    TestEnv::writeFile(root + "/backup_before_import.db", "backup");
    TestEnv::writeFile(root + "/exports/bonsai_export_1.zip", "zip");
    TestEnv::writeFile(root + "/import/arrivee.zip", "zip2");
    TestEnv::writeFile(root + "/backup_auto/latest.db", "auto");
    TestEnv::writeFile(root + "/backup_auto/manifest.json", "{}");
    TestEnv::writeFile(root + "/backup_before_import_2026-03-14_10-00-00.db", "kept by an interrupted import");
    TestEnv::writeFile(root + "/import_reports/import_1.json", "{}");
    // Set aside by a start that found the collection unusable.
    TestEnv::writeFile(root + "/backup_auto_conserve_20260301-101010/latest.db", "auto set aside");
    TestEnv::writeFile(root + "/ormelune_illisible_20260301-101010.db", "unreadable");
    TestEnv::writeFile(root + "/ormelune_illisible_20260301-101010.db-wal", "its journal");

    // Cover paths are stored relative to the root and repeat the paths of the photo rows, so the
    // same file is named from two tables and both must still resolve after a move.
    d->insert("bonsai",
              Row{{"uuid", "b1"},
                  {"nom", "Pin d'été"},
                  {"cover_photo_path", tree + "cover.jpg"},
                  {"cover_photo_uuid", "ph1"}});
    d->insert("travail",
              Row{{"uuid", "t1"},
                  {"bonsai_uuid", "b1"},
                  {"cover_photo_path", work + "photo_1.jpg"},
                  {"cover_photo_uuid", "ph2"}});
    d->insert("espece",
              Row{{"uuid", "e1"},
                  {"nom", "Espèce « test »"},
                  {"photo_path", "photos/especes/e1/photo_2.jpg"},
                  {"cover_photo_uuid", "ph3"}});
    d->insert("photo", Row{{"uuid", "ph1"}, {"path", tree + "cover.jpg"}, {"type", "cover"}, {"bonsai_uuid", "b1"}});
    d->insert("photo",
              Row{{"uuid", "ph2"},
                  {"path", work + "photo_1.jpg"},
                  {"type", "travail"},
                  {"bonsai_uuid", "b1"},
                  {"travail_uuid", "t1"}});
    d->insert("photo",
              Row{{"uuid", "ph3"},
                  {"path", "photos/especes/e1/photo_2.jpg"},
                  {"type", "espece_cover"},
                  {"espece_uuid", "e1"}});
    // Stored absolute, this path would still point into the old root after a move that only copied
    // files. It is what makes the rewriting of paths visible to verifyCollectionAt().
    d->insert("espece_document",
              Row{{"uuid", "d1"},
                  {"espece_uuid", "e1"},
                  {"nom", "notice"},
                  {"path", root + "/espece_documents/e1/notice érable.pdf"}});
    // One row holds two kinds of path: `file_path` is a bare name, to be read under
    // biblio_documents, while the thumbnail has its full path.
    d->insert("documents",
              Row{{"uuid", "doc1"},
                  {"title", "Livre"},
                  {"file_path", "livre.pdf"},
                  {"thumbnail_path", root + "/biblio_documents/thumbnails/doc1.png"}});
}

// The collection is whole at `root`, open there, and every stored path
// resolves to a file under it. After a move the species attachment, stored
// absolute by the species sheet, has become root-relative.
void verifyCollectionAt(const QString &root, bool moved = false)
{
    // A check that fails inside a helper leaves only the helper: QtTest records the failure and
    // the calling test goes on to its next line.
    QVERIFY(CollectionMover::samePath(AppPaths::getRoot(), root));
    // Several callers have closed the database before, so this also shows that it can be opened
    // again at the root expected.
    auto d = db();
    QVERIFY(CollectionMover::samePath(d->path(), root + "/ormelune.db"));
    // The count comes first because the loop below would pass without a word on an empty table.
    // The three rows are ph1, ph2 and ph3 of makeCollection().
    QCOMPARE(d->scalar("SELECT COUNT(*) FROM photo WHERE uuid LIKE 'ph%'").toLongLong(), qint64(3));
    QStringList stored;
    for (const Row &row : d->query("SELECT path FROM photo WHERE uuid LIKE 'ph%'"))
        stored << row.value("path").toString();
    // Paths from every table that names a file are gathered in one list. The document's bare name
    // gets its folder in front, "livre.pdf" becoming "biblio_documents/livre.pdf", to be checked
    // like the others.
    stored << d->scalar("SELECT cover_photo_path FROM bonsai WHERE uuid = 'b1'").toString()
           << d->scalar("SELECT cover_photo_path FROM travail WHERE uuid = 't1'").toString()
           << d->scalar("SELECT photo_path FROM espece WHERE uuid = 'e1'").toString()
           << d->scalar("SELECT path FROM espece_document WHERE uuid = 'd1'").toString()
           << d->scalar("SELECT thumbnail_path FROM documents WHERE uuid = 'doc1'").toString()
           << "biblio_documents/" + d->scalar("SELECT file_path FROM documents WHERE uuid = 'doc1'").toString();
    for (const QString &path : stored) {
        QVERIFY2(AppFile::exists(path), qPrintable(path));
        // Existence is not enough: when the old folder is still there, an absolute path into it
        // would be found as well. The resolved path must lie inside the new root.
        QVERIFY2(AppFile::isInside(AppPaths::toAbsPath(path), root), qPrintable(path));
    }
    // Where nothing was moved, these two paths are still the absolute ones makeCollection()
    // stored, so their relative form is required only after a move.
    if (moved) {
        QCOMPARE(d->scalar("SELECT path FROM espece_document WHERE uuid = 'd1'").toString(),
                 QString("espece_documents/e1/notice érable.pdf"));
        QCOMPARE(d->scalar("SELECT thumbnail_path FROM documents WHERE uuid = 'doc1'").toString(),
                 QString("biblio_documents/thumbnails/doc1.png"));
    }
}

// Without a bar on show the result is an empty string, so a test that expects a message fails on
// the comparison instead of on a null pointer.
QString snackText(QWidget *w)
{
    SnackBar *bar = SnackBar::find(w);
    return bar ? bar->text() : QString();
}

// Bytes rather than a loaded configuration, so that a rewrite giving the same settings shows too.
// A file that is missing or cannot be read gives empty bytes, and "no file before, none after"
// compares equal.
QByteArray configFileBytes()
{
    QFile f(AppConfigService::supportConfigPath());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The answers to the questions the button leads to must be queued before this call. It returns
// once the page neither asks nor works, so results can be read straight after it.
void clickAndWait(StorageLocationScreen &screen, const char *button)
{
    QTest::mouseClick(screen.findChild<QPushButton *>(button), Qt::LeftButton);
    // The answers queued are given from the event loop, one question after
    // the other; the move they start, if any, is under way once they are.
    QTRY_VERIFY(!screen.isAsking());
    // Files may be copied here, hence a limit of 60 seconds in place of the 5 seconds QTRY_VERIFY
    // waits by default.
    QTRY_VERIFY_WITH_TIMEOUT(!screen.isBusy(), 60000);
}

// Answers both steps of the folder button in one go: first the folder chosen, then what to do with
// it. A refusal is no failure here; the caller reads it from the snack bar.
void moveTo(StorageLocationScreen &screen, const QString &target)
{
    Pickers::queueAnswer(QStringList{target});
    StorageLocationScreen::queueMoveActionAnswer(StorageLocationScreen::MoveAction::moveCollection);
    clickAndWait(screen, "pickDirectoryButton");
}

// Where each way of switching roots leads, from a collection at `start`
// (custom for the way back to the default folder, the default one otherwise).
struct SwitchCase
{
    // Holds the collection when the switch begins, and is the root whose lock is taken.
    QString start;
    // Exists beforehand only for "useOnly", which needs a folder with a database in it; a test
    // that wants it for another kind makes it itself.
    QString target;
};

// Leaves a filled collection at `start`, its database closed and its lock held. "move" and
// "useOnly" both aim at "cible" in the home folder, "portable" at "Ormelune" beside the
// executable, and "default" goes the other way, from a custom folder to the default one.
SwitchCase prepareSwitch(TestEnv &env, const QString &kind)
{
    SwitchCase c;
    if (kind == "default") {
        c.start = env.home() + "/Ailleurs";
        QDir().mkpath(c.start);
        // Saved before initRoot(), so that the root set up next is the custom folder and
        // makeCollection() fills the database found there.
        AppConfigService::save(
            AppConfig::defaultConfig().copyWith({.rootMode = RootMode::customFs, .rootPath = c.start}));
        env.initRoot();
        c.target = env.defaultRoot();
    } else {
        c.start = env.initRoot();
        c.target = kind == "portable" ? env.exeDir() + "/Ormelune" : env.home() + "/cible";
    }
    makeCollection(c.start);
    // Closed before the copy below: rows still waiting in a journal beside the file would not
    // travel with ormelune.db.
    DatabaseCore::instance().close();
    // Copying the database and not the pictures is enough for this kind, as the tests that use it
    // look at roots, locks and refusals, not at the pictures of the target.
    if (kind == "useOnly") {
        QDir().mkpath(c.target);
        QFile::copy(c.start + "/ormelune.db", c.target + "/ormelune.db");
    }
    // As start-up does.
    CollectionLock::acquire(c.start);
    return c;
}

// `kind` must be the one given to prepareSwitch(). `target` serves only "move" and "useOnly",
// which go through the folder chooser; the other two buttons know their destination and ask for a
// plain yes.
void switchRoots(StorageLocationScreen &screen, const QString &kind, const QString &target)
{
    if (kind == "move") {
        moveTo(screen, target);
    } else if (kind == "useOnly") {
        Pickers::queueAnswer(QStringList{target});
        StorageLocationScreen::queueMoveActionAnswer(StorageLocationScreen::MoveAction::useOnly);
        clickAndWait(screen, "pickDirectoryButton");
    } else {
        ConfirmDialog::queueAnswer(true);
        clickAndWait(screen, kind == "default" ? "resetToDefaultButton" : "portableModeButton");
    }
}

// What a second start on `root` would find: its lock held by a running program.
bool lockedByARunningProgram(const QString &root)
{
    // A second QLockFile on the same path is refused even within one process, so the test can play
    // the second program itself.
    QLockFile probe(CollectionLock::lockPath(root));
    // With 0, age never makes a lock stale, so a slow test cannot take over a lock that is still
    // held.
    probe.setStaleLockTime(0);
    if (probe.tryLock(0)) {
        // Taking the lock was only a way of looking. It is given back at once, or the probe itself
        // would become the holder.
        probe.unlock();
        return false;
    }
    return true;
}

// The page in a window as the program shows it, the keyboard on it.
struct ShownPage
{
    Navigator nav;
    StorageLocationScreen *screen = new StorageLocationScreen;

    // The default width of 1000 suits tests that only use the keyboard; the height is fixed at
    // 800. The theme is applied just when pictures are wanted.
    explicit ShownPage(int width = 1000)
    {
        if (screenshotsWanted())
            AppTheme::apply(*qApp);
        nav.resize(width, 800);
        // A page lies underneath, so the tested screen is not the first in the navigator, as when
        // it is reached from the settings.
        nav.push(new ScreenPage(QStringLiteral("Réglages")));
        nav.push(screen);
        nav.show();
        // Key events go to the focused widget of the active window. This only asks for activation;
        // pressWithKeys() waits until it has happened.
        nav.activateWindow();
    }

    // Walks the page with Tab to the button, as a grower with the keyboard
    // would, and presses Return on it.
    void pressWithKeys(const char *name)
    {
        // Until the window is active there may be no focus widget, and the Tabs would lead
        // nowhere.
        QVERIFY(QTest::qWaitForWindowActive(&nav));
        auto *button = screen->findChild<QPushButton *>(name);
        // The loop stops at the button or after 12 Tabs, so a button the keyboard cannot reach
        // ends in a failed comparison below and not in an endless walk. While nothing has the
        // focus, the key goes to the window.
        for (int i = 0; i < 12 && QApplication::focusWidget() != button; ++i)
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &nav, Qt::Key_Tab);
        // Checked before Return is pressed, or the key could set off another button when the walk
        // ended elsewhere.
        QCOMPARE(QApplication::focusWidget(), button);
        QTest::keyClick(button, Qt::Key_Return);
    }

    OverlayDialog *dialog(const char *name) const
    {
        // A closed dialog may still be a child of the window until it is deleted. Counting only a
        // visible one lets the same call serve to wait for a dialog to appear and for it to go.
        auto *d = nav.findChild<OverlayDialog *>(name);
        return d && d->isVisible() ? d : nullptr;
    }
};

// A collection in a folder of the grower's choice, opened as a start does.
QString customCollection(TestEnv &env)
{
    // Gives the same state as prepareSwitch() with "default", for tests that go through ShownPage:
    // collection in place, database closed, lock held. The path is returned to compare with later.
    const QString custom = env.home() + "/Ailleurs";
    // The folder a configuration names is there: a missing one is not made.
    QDir().mkpath(custom);
    AppConfigService::save(AppConfig::defaultConfig().copyWith({.rootMode = RootMode::customFs, .rootPath = custom}));
    env.initRoot();
    makeCollection(custom);
    DatabaseCore::instance().close();
    CollectionLock::acquire(custom);
    return custom;
}

// So that a test can tell whether a question was asked after this.
void forgetLastQuestion()
{
    // Clearing the queue also empties lastQuestion(), which then stays empty if nothing is asked.
    // Call it before queueing an answer, since that answer would be cleared as well.
    ConfirmDialog::clearQueuedAnswers();
}

// Shared by the two tests that must hold for each way of switching. The row name is what the log
// shows; the `kind` string is what prepareSwitch() and switchRoots() branch on.
void addSwitchRows()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("Déplacer ma collection") << "move";
    QTest::newRow("Utiliser ce dossier") << "useOnly";
    QTest::newRow("Revenir au dossier par défaut") << "default";
    QTest::newRow("mode portable") << "portable";
}

} // namespace

// QtTest runs each private slot as a test of its own. A slot ending in _data supplies the rows for
// the slot named without that ending, which then runs once per row; initTestCase() runs once
// before them all.
class TestStorageLocationScreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // The names and notes these tests give the collection, typed as a grower types them.
        spareGrowerText(QStringLiteral("Pin d'été"));
        spareGrowerText(QStringLiteral("Ma collection d'été “Érables” n°2"));
    }

    // Runs after each test and each data row, also when a check has failed half way. The Env of
    // the test, a local, is gone by then and has released the locks once; releasing them again
    // covers a test that had none.
    void cleanup()
    {
        Pickers::clearQueuedAnswers();
        ConfirmDialog::clearQueuedAnswers();
        StorageLocationScreen::clearQueuedMoveActions();
        // Hooks can hold references to locals of the test that set them. Left in place, one would
        // be called by the next test's move with those locals gone.
        CollectionMover::setBeforeFileHookForTesting({});
        CollectionMover::setFreeSpaceProbeForTesting({});
        SqliteDatabase::clearFaultsForTesting();
        DatabaseCore::instance().close();
        CollectionLock::release();
    }

    void showsRootAndMode_data()
    {
        // The enum travels as an int, a type QtTest can carry in a column without registration,
        // and is cast back in the test.
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("portable");
        QTest::addColumn<QString>("label");
        QTest::newRow("default") << int(RootMode::defaultLocation) << false << "Emplacement par défaut";
        QTest::newRow("custom") << int(RootMode::customFs) << false << "Chemin personnalisé";
        QTest::newRow("android") << int(RootMode::androidSaf) << false << "Dossier sélectionné (Android SAF)";
        QTest::newRow("portable mode") << int(RootMode::portable) << false << "Mode portable";
        // The mode saved is customFs, yet the label must follow the portable flag. Its words also
        // differ from those of the "portable mode" row, where the flag is false.
        QTest::newRow("portable flag first")
            << int(RootMode::customFs) << true << "Mode portable (config sur ce disque)";
    }

    void showsRootAndMode()
    {
        QFETCH(int, mode);
        QFETCH(bool, portable);
        QFETCH(QString, label);
        Env env;
        // The root is set up before the mode is saved, so it is the same for every row. The root
        // label must show the folder really in use, while the mode label follows the
        // configuration.
        const QString root = env.initRoot();
        AppConfigService::save(
            AppConfig::defaultConfig().copyWith({.rootMode = RootMode(mode), .isPortable = portable}));
        StorageLocationScreen screen;
        QVERIFY(!screen.isBusy());
        QCOMPARE(screen.title(), QString("Emplacement de la collection"));
        QCOMPARE(screen.findChild<QLabel *>("storageRootLabel")->text(), root);
        QCOMPARE(screen.findChild<QLabel *>("storageModeLabel")->text(), label);
        auto *button = screen.findChild<QPushButton *>("portableModeButton");
        QCOMPARE(button->text(),
                 portable ? QString("Mode portable déjà activé") : QString("Activer le mode portable sur ce disque"));
        // Only the flag disables the button: with RootMode::portable and the flag false, it stays
        // enabled and offers the activation.
        QCOMPARE(button->isEnabled(), !portable);
    }

    // A whole round trip through the page: to a folder whose name has
    // accents, spaces and quotes, then back to the default folder.
    void moveAndBack()
    {
        Env env;
        const QString oldRoot = env.initRoot();
        makeCollection(oldRoot);
        // The files and the item list are read now, since the old folder is expected to be gone
        // after the move.
        const FileMap before = filesUnder(oldRoot);
        const QStringList items = CollectionMover::collectionItems(oldRoot);
        // The parent "Disque externe" does not exist either, so the move has to create more than
        // one level of folders.
        const QString target = env.home() + "/Disque externe/Ma collection d'été “Érables” n°2";

        StorageLocationScreen screen;
        screen.show();
        moveTo(screen, target);

        QCOMPARE(snackText(&screen),
                 QString("Collection déplacée avec succès vers le nouveau dossier.\n"
                         "Fermez puis relancez l’application pour que tous les écrans "
                         "utilisent le nouvel emplacement."));
        const AppConfig config = AppConfigService::load();
        // The setting is checked as loaded, and then in the raw file below, so that a value kept
        // only in memory would not pass.
        QCOMPARE(config.rootMode, RootMode::customFs);
        QCOMPARE(config.rootPath.value_or(QString()), target);
        QVERIFY(configFileBytes().contains("customFs"));
        QCOMPARE(screen.findChild<QLabel *>("storageRootLabel")->text(), target);
        QCOMPARE(screen.findChild<QLabel *>("storageModeLabel")->text(), QString("Chemin personnalisé"));
        verifyCollectionAt(target, true);
        const FileMap moved = filesUnder(target);
        // Every file of the old root is looked up in the new one by its relative path: it must be
        // there, with the same bytes, if it belongs to the collection, and must be absent if it
        // does not.
        for (auto it = before.cbegin(); it != before.cend(); ++it) {
            // Items are entries at the top of the root, so the first part of the path decides:
            // "photos/especes/e1/photo_2.jpg" is looked up as "photos".
            const bool item = items.contains(it.key().section('/', 0, 0));
            // The bytes of the database change with the absolute paths rewritten in it, so it is
            // judged by verifyCollectionAt() and not byte by byte.
            if (it.key() == "ormelune.db")
                continue; // re-based in place
            QCOMPARE(moved.contains(it.key()), item);
            if (item)
                QCOMPARE(moved.value(it.key()), it.value());
        }
        // Everything the collection owns went, its copies and reports with
        // it, and the old folder, left empty, with them.
        QVERIFY(!QFileInfo::exists(oldRoot));
        QCOMPARE(moved.value("backup_auto/latest.db"), QByteArray("auto"));
        // Named one by one as a guard on the item list itself: were one of these names missing
        // from collectionItems(), the loop above would accept its absence.
        for (const char *copy : {"backup_before_import_2026-03-14_10-00-00.db", "import_reports/import_1.json",
                                 "backup_auto_conserve_20260301-101010/latest.db",
                                 "ormelune_illisible_20260301-101010.db", "ormelune_illisible_20260301-101010.db-wal"})
            QCOMPARE(moved.value(copy), before.value(copy));

        // White on the orange of the way back reads at 4.5:1 (its label
        // alone: the folder mark is measured apart from it).
        auto *reset = screen.findChild<QPushButton *>("resetToDefaultButton");
        const QIcon mark = reset->icon();
        reset->setIcon(QIcon());
        const double onReset = Legibility::shownTextContrast(reset);
        reset->setIcon(mark);
        QVERIFY2(onReset >= 4.5, qPrintable(QString("%1:1").arg(onReset)));
        ConfirmDialog::queueAnswer(true);
        clickAndWait(screen, "resetToDefaultButton");
        // The folder is announced as deleted because it holds nothing but the collection;
        // backToDefaultSaysWhatStays() covers the other wording.
        QCOMPARE(ConfirmDialog::lastQuestion(),
                 "La collection sera déplacée vers :\n" + oldRoot + "\n\nL’ancien dossier sera supprimé.");
        // Comparing with the whole default configuration also catches a custom path left in it
        // after the mode has changed.
        QCOMPARE(AppConfigService::load(), AppConfig::defaultConfig());
        QCOMPARE(screen.findChild<QLabel *>("storageModeLabel")->text(), QString("Emplacement par défaut"));
        verifyCollectionAt(oldRoot, true);
        QVERIFY(!QFileInfo::exists(target));

        // Already there: nothing to do.
        clickAndWait(screen, "resetToDefaultButton");
        QCOMPARE(snackText(&screen), QString("Vous utilisez déjà le dossier par défaut."));
    }

    // What is not the collection's stays in the old folder: the question
    // says so before anything moves, and the folder is kept for it.
    void backToDefaultSaysWhatStays()
    {
        Env env;
        const QString custom = customCollection(env);
        // Neither name belongs to a collection. One is a file and the other a folder with a file
        // in it, so both kinds have to be listed and kept.
        TestEnv::writeFile(custom + "/notes perso.txt", "à garder");
        TestEnv::writeFile(custom + "/Mes scans/page 1.png", "scan");
        ShownPage page;
        page.pressWithKeys("resetToDefaultButton");
        QTRY_VERIFY(page.dialog("confirmDialog"));
        OverlayDialog *question = page.dialog("confirmDialog");
        // The text is copied while the dialog is open, since its label may be gone once it is
        // answered.
        const QString asked = question->findChild<QLabel *>("confirmDialogText")->text();
        saveScreenshotAtWidths(&page.nav, "storage_back_to_default_question");
        // The keyboard starts on "Annuler"; Tab leads to "Confirmer".
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), question->findChild<QPushButton *>("confirmDialogYes"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        // Both conditions are needed: the dialog has to be gone and the move finished before files
        // are compared. The wait is long because a real copy takes place.
        QTRY_VERIFY_WITH_TIMEOUT(!page.screen->isBusy() && !page.dialog("confirmDialog"), 60000);

        // The names are expected in the order « Mes scans », « notes perso.txt », each in its own
        // quotes and named once, without the files inside the folder.
        QCOMPARE(asked,
                 "La collection sera déplacée vers :\n" + env.defaultRoot() + "\n\nL’ancien dossier « " + custom
                     + " » sera conservé, avec ce qui n’appartient pas à la collection : « Mes scans », "
                       "« notes perso.txt ».");
        QCOMPARE(AppConfigService::load(), AppConfig::defaultConfig());
        verifyCollectionAt(env.defaultRoot(), true);
        // An exact comparison: a file of the collection left behind fails it, just as a personal
        // file lost does.
        QCOMPARE(filesUnder(custom), FileMap({{"Mes scans/page 1.png", "scan"}, {"notes perso.txt", "à garder"}}));
    }

    // A default folder that cannot receive the collection is told before
    // any question, with what is in the way and what the grower can do;
    // nothing changes.
    void defaultFolderTakenIsToldBeforeAsking_data()
    {
        QTest::addColumn<QString>("obstacle");
        QTest::addColumn<QString>("title");
        // Only the beginning of the message differs by row. "%1" stands for the default folder,
        // whose path is known only once the test has its Env; the common ending is checked apart.
        QTest::addColumn<QString>("start");
        QTest::newRow("another collection")
            << "database"
            << "Une autre collection occupe le dossier par défaut"
            << "Le dossier par défaut « %1 » contient déjà une base Ormelune (ormelune.db, modifiée le 15/03/2026 à "
               "09:00) : votre collection n’y est pas déplacée, pour ne pas la remplacer.\n\nVous pouvez :\n"
               "• ouvrir la collection de ce dossier : « Choisir un autre dossier… », choisissez ce dossier, puis "
               "« Utiliser ce dossier » ;\n• ou, si elle ne vous sert plus, déplacer, renommer ou supprimer "
               "vous-même ce dossier, puis revenir ici.";
        QTest::newRow("entries named like the collection's")
            << "entries"
            << "Le dossier par défaut n’est pas libre"
            << "Le dossier par défaut « %1 » contient déjà « photos », « exports » : votre collection n’y est pas "
               "déplacée, pour ne rien remplacer.\n\nDéplacez, renommez ou supprimez vous-même ces éléments, puis "
               "revenez ici.";
        QTest::newRow("a copy left unfinished")
            << "unfinished"
            << "Le dossier par défaut n’est pas libre"
            << "Le dossier par défaut « %1 » contient une copie inachevée d’une collection : son déplacement depuis "
               "« /ailleurs/ancienne » a été interrompu avant la fin. Votre collection n’y est pas déplacée.\n\n"
               "Supprimez vous-même ce dossier s’il ne vous sert plus, puis revenez ici.";
    }
    void defaultFolderTakenIsToldBeforeAsking()
    {
        QFETCH(QString, obstacle);
        QFETCH(QString, title);
        QFETCH(QString, start);
        Env env;
        const QString custom = customCollection(env);
        const QString target = env.defaultRoot();
        if (obstacle == "database") {
            // The content is no real database. The refusal needs the name and the date of the
            // file, and must come without the file being opened as a collection.
            TestEnv::writeFile(target + "/ormelune.db", "their collection");
            // Inside this block the name hides the db() helper. The file has to be open for its
            // time to be set, and nothing is written afterwards, so the time stays.
            QFile db(target + "/ormelune.db");
            QVERIFY(db.open(QIODevice::ReadWrite));
            // This local time, 15 March 2026 at 9:00, is what the message must show as "15/03/2026
            // à 09:00".
            QVERIFY(db.setFileTime(QDateTime(QDate(2026, 3, 15), QTime(9, 0)), QFileDevice::FileModificationTime));
        } else if (obstacle == "entries") {
            // Two entries, so that the message has to name more than the first one it meets; it is
            // expected to give "photos" before "exports".
            TestEnv::writeFile(target + "/photos/leur photo.jpg", "theirs");
            TestEnv::writeFile(target + "/exports/leur export.zip", "theirs");
        } else {
            QVERIFY(QDir().mkpath(target));
            InterruptedMove::markUnfinished(target, "/ailleurs/ancienne", {"ormelune.db"}, false);
            // With the mark and a database both present, the message must speak of the unfinished
            // copy: the mark counts before the file name.
            TestEnv::writeFile(target + "/ormelune.db", "half copy");
        }
        // Both folders and the configuration are recorded once the obstacle is in place, so that
        // the obstacle itself must come through untouched as well.
        const FileMap before = filesUnder(custom);
        const FileMap targetBefore = filesUnder(target);
        const QByteArray configBefore = configFileBytes();
        forgetLastQuestion();
        ConfirmDialog::queueAnswer(false); // a question, were one asked, would change nothing

        ShownPage page;
        page.pressWithKeys("resetToDefaultButton");
        QTRY_VERIFY(page.dialog("defaultFolderTakenDialog"));
        OverlayDialog *told = page.dialog("defaultFolderTakenDialog");
        const QString text = told->findChild<QLabel *>("messageDialogText")->text();
        QCOMPARE(told->findChild<QLabel *>("messageDialogTitle")->text(), title);
        QVERIFY2(text.startsWith(start.arg(target)), qPrintable(text));
        QVERIFY2(text.endsWith("Votre collection reste où elle est, dans « " + custom + " »."), qPrintable(text));
        saveScreenshotAtWidths(&page.nav, "storage_default_taken_" + obstacle);
        // The key goes to whatever has the focus, which also shows that the message can be closed
        // from the keyboard.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_VERIFY(!page.dialog("defaultFolderTakenDialog"));

        // Empty since forgetLastQuestion(): the message came in place of the question and not
        // after it.
        QCOMPARE(ConfirmDialog::lastQuestion(), QString());
        QVERIFY(!page.screen->isBusy());
        QCOMPARE(filesUnder(custom), before);
        QCOMPARE(filesUnder(target), targetBefore);
        QCOMPARE(configFileBytes(), configBefore);
        // Comes last because it opens the database, which may put journal files beside it that the
        // comparisons above would count.
        verifyCollectionAt(custom);
    }

    // A folder a move did not finish copying into holds a database that
    // opens and a part of the pictures: it is neither opened nor moved into.
    void anUnfinishedCopyIsNeverOpened_data()
    {
        QTest::addColumn<int>("action");
        QTest::newRow("Utiliser ce dossier") << int(StorageLocationScreen::MoveAction::useOnly);
        QTest::newRow("Déplacer ma collection") << int(StorageLocationScreen::MoveAction::moveCollection);
    }
    void anUnfinishedCopyIsNeverOpened()
    {
        QFETCH(int, action);
        Env env;
        const QString root = env.initRoot();
        makeCollection(root);
        DatabaseCore::instance().close();
        CollectionLock::acquire(root);
        const QString target = env.home() + "/Disque externe/collection";
        QVERIFY(QDir().mkpath(target + "/photos"));
        // A real copy that would open without an error, so the refusal can only come from the mark
        // beside it.
        QVERIFY(QFile::copy(root + "/ormelune.db", target + "/ormelune.db"));
        // The source named here is the root in use, hence the last paragraph of the expected
        // message. In defaultFolderTakenIsToldBeforeAsking() the copy comes from a folder that is
        // not the current one.
        InterruptedMove::markUnfinished(target, root, {"ormelune.db", "photos"}, true);
        const FileMap targetBefore = filesUnder(target);
        const QByteArray configBefore = configFileBytes();

        ShownPage page;
        Pickers::queueAnswer(QStringList{target});
        StorageLocationScreen::queueMoveActionAnswer(StorageLocationScreen::MoveAction(action));
        page.pressWithKeys("pickDirectoryButton");
        // The button was pressed by key and not through clickAndWait(), so the same two conditions
        // are awaited here.
        QTRY_VERIFY(!page.screen->isAsking() && !page.screen->isBusy());
        saveScreenshotAtWidths(&page.nav, "storage_unfinished_copy_refused_" + QString::number(action));

        // Both rows expect the very same text: the state of the folder decides, whatever the
        // grower wanted to do with it.
        QCOMPARE(snackText(page.screen),
                 "Le dossier « " + target
                     + " » contient une copie inachevée d’une collection : son déplacement "
                       "depuis « "
                     + root
                     + " » a été interrompu avant la fin. Il n’est pas ouvert, pour ne pas vous "
                       "montrer une collection incomplète.\n\nCette copie vient de votre collection actuelle, qui est "
                       "complète : Ormelune la retire au prochain démarrage.");
        QCOMPARE(configFileBytes(), configBefore);
        QCOMPARE(filesUnder(target), targetBefore);
        verifyCollectionAt(root);
    }

    // The running program holds the lock of the root it uses: after any
    // switch a second start on the new root is refused, and the old root is
    // free again.
    void theLockFollowsTheRoot_data() { addSwitchRows(); }
    void theLockFollowsTheRoot()
    {
        QFETCH(QString, kind);
        Env env;
        const SwitchCase c = prepareSwitch(env, kind);
        StorageLocationScreen screen;
        screen.show();
        switchRoots(screen, kind, c.target);

        // Checked first, with the message on the page as explanation: after a refused switch the
        // lock checks below would tell nothing.
        QVERIFY2(CollectionMover::samePath(AppPaths::getRoot(), c.target), qPrintable(snackText(&screen)));
        QVERIFY(lockedByARunningProgram(c.target));
        QVERIFY(!QFileInfo::exists(CollectionLock::lockPath(c.start)));
        // A folder the move left empty is gone with its lock.
        QVERIFY(!QFileInfo::exists(c.start) || !lockedByARunningProgram(c.start));
    }

    // A folder that another running program has open as its collection is
    // refused before anything is switched: configuration, files, database
    // and lock stay as they were.
    void aFolderOpenElsewhereIsRefused_data() { addSwitchRows(); }
    void aFolderOpenElsewhereIsRefused()
    {
        QFETCH(QString, kind);
        Env env;
        const SwitchCase c = prepareSwitch(env, kind);
        // The lock file needs a folder to lie in, and for most kinds the target has not been made
        // yet.
        QDir().mkpath(c.target);
        // Stands for the other program. Declared after `env`, it is destroyed first and lets go of
        // its lock before the folders are removed.
        QLockFile other(CollectionLock::lockPath(c.target));
        other.setStaleLockTime(0);
        QVERIFY(other.tryLock(0));
        // Recorded with both locks already held, so that the lock files count as part of the state
        // that must not change.
        const FileMap before = filesUnder(c.start);
        const FileMap targetBefore = filesUnder(c.target);
        const QByteArray configBefore = configFileBytes();

        StorageLocationScreen screen;
        screen.show();
        switchRoots(screen, kind, c.target);

        const QString shown = snackText(&screen);
        // The other window is played by this very process, so its own number is expected in the
        // message. Only the beginning and the end are compared; the words between them are free.
        QVERIFY2(shown.startsWith("Le dossier « " + c.target
                                  + " » est une collection ouverte dans une autre "
                                    "fenêtre d’Ormelune (processus "
                                  + QString::number(QCoreApplication::applicationPid()))
                     && shown.endsWith("Fermez cette autre fenêtre, puis recommencez. Rien n’a été modifié."),
                 qPrintable(shown));
        QVERIFY(!screen.isBusy());
        QCOMPARE(filesUnder(c.start), before);
        QCOMPARE(filesUnder(c.target), targetBefore);
        QCOMPARE(configFileBytes(), configBefore);
        // The refusal must not have cost the page its own lock: the collection still in use stays
        // closed to a second program.
        QVERIFY(lockedByARunningProgram(c.start));
        verifyCollectionAt(c.start);
    }

    // The folder choice shows its whole text with its three buttons inside
    // its window, whatever the width of the main window.
    void folderChoiceShowsAllOfItself()
    {
        // Fonts and margins come from the theme, and with them the sizes measured below.
        AppTheme::apply(*qApp);
        Env env;
        env.initRoot();
        for (const int width : {600, 1280, 1920}) {
            QWidget parent;
            parent.resize(width, 800);
            parent.show();
            QVERIFY(QTest::qWaitForWindowExposed(&parent));
            // Empty until the callback has run. A plain value could not tell "no answer yet" from
            // the answer `none`.
            std::optional<StorageLocationScreen::MoveAction> answer;
            // Returns without waiting for the answer, which comes later through the callback. The
            // callback refers to a local of this turn of the loop, so the dialog is answered
            // before the turn ends.
            askFolderChoice(&parent, env.home() + "/Sauvegardes/Collection de bonsaïs partagée entre deux ordinateurs",
                            [&answer](StorageLocationScreen::MoveAction action) { answer = action; });
            auto *dialog = parent.findChild<QDialog *>("folderChoiceDialog");
            QVERIFY(dialog);
            QVERIFY(QTest::qWaitForWindowExposed(dialog));
            saveScreenshot(dialog, QStringLiteral("folder_choice_%1").arg(width));
            for (const char *name : {"folderChoiceCancel", "folderChoiceUseOnly", "folderChoiceMove"}) {
                const QRect button = dialog->findChild<QPushButton *>(name)->geometry();
                QVERIFY2(dialog->rect().contains(button),
                         qPrintable(QString("%1 at %2,%3 %4×%5 in %6×%7")
                                        .arg(name)
                                        .arg(button.x())
                                        .arg(button.y())
                                        .arg(button.width())
                                        .arg(button.height())
                                        .arg(dialog->width())
                                        .arg(dialog->height())));
            }
            // A label lower than the height its text needs at that width would have its last lines
            // cut off.
            for (const QLabel *label : dialog->findChildren<QLabel *>())
                QVERIFY2(label->height() >= label->heightForWidth(label->width()), qPrintable(label->text()));
            QTest::mouseClick(dialog->findChild<QPushButton *>("folderChoiceCancel"), Qt::LeftButton);
            QTRY_VERIFY(answer.has_value());
            QCOMPARE(*answer, StorageLocationScreen::MoveAction::none);
        }
    }

    // Not a check: with ORMELUNE_SCREENSHOTS=<folder>, saves what a grower
    // sees while the collection is copied, and when the chosen folder is
    // open in another window.
    void screenshots()
    {
        if (!screenshotsWanted())
            QSKIP("ORMELUNE_SCREENSHOTS not set");
        AppTheme::apply(*qApp);
        for (const QSize size : {QSize(1280, 800), QSize(600, 800), QSize(1920, 1080)}) {
            Env env;
            const QString oldRoot = env.initRoot();
            makeCollection(oldRoot);
            DatabaseCore::instance().close();
            // Two signals between the copy and the test: the hook sets `reached` when the copy
            // stands still, the test sets `go` to let it continue. They are atomic because the
            // copy runs beside the event loop.
            std::atomic_bool reached{false}, go{false};
            CollectionMover::setBeforeFileHookForTesting([&](int index, const std::atomic_bool &cancelled) {
                // Stopping at index 2 leaves files before it already copied, so the progress bar
                // has something to show.
                if (index != 2)
                    return;
                reached = true;
                // A cancelled move also ends the wait; otherwise, if a check failed and the page
                // was destroyed, the copy would wait for a `go` that never comes.
                while (!go && !cancelled)
                    QThread::msleep(5);
            });
            StorageLocationScreen screen;
            screen.resize(size);
            screen.show();
            QVERIFY(QTest::qWaitForWindowExposed(&screen));
            Pickers::queueAnswer(QStringList{env.home() + "/cible"});
            StorageLocationScreen::queueMoveActionAnswer(StorageLocationScreen::MoveAction::moveCollection);
            QTest::mouseClick(screen.findChild<QPushButton *>("pickDirectoryButton"), Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(reached.load(), 20000);
            // The progress reaches the bar through the event loop, a little after the hook was
            // entered, so it is waited for and not read once.
            QTRY_VERIFY(screen.findChild<QProgressBar *>("storageProgress")->value() > 0);
            saveScreenshot(&screen, "storage_location_moving_" + QString::number(size.width()));
            go = true;
            QTRY_VERIFY_WITH_TIMEOUT(!screen.isBusy(), 20000);
            saveScreenshot(&screen, "storage_location_moved_" + QString::number(size.width()));
            // The hook refers to `reached` and `go`, which end with this turn of the loop, so it
            // is taken out before they do.
            CollectionMover::setBeforeFileHookForTesting({});
            // cleanup() runs only after the whole test, so each turn closes its database itself
            // before its folders are removed and the next Env begins.
            DatabaseCore::instance().close();
            CollectionLock::release();
        }
        for (const QSize size : {QSize(1280, 800), QSize(600, 800), QSize(1920, 1080)}) {
            Env env;
            const SwitchCase c = prepareSwitch(env, "move");
            QDir().mkpath(c.target);
            QLockFile other(CollectionLock::lockPath(c.target));
            other.setStaleLockTime(0);
            QVERIFY(other.tryLock(0));
            StorageLocationScreen screen;
            screen.resize(size);
            screen.show();
            QVERIFY(QTest::qWaitForWindowExposed(&screen));
            switchRoots(screen, "move", c.target);
            saveScreenshot(&screen, "storage_location_in_use_" + QString::number(size.width()));
        }
    }

    // Whatever goes wrong, the old root stays whole, the configuration stays,
    // the target loses what the move put there and the database is the old one.
    void failedMoveChangesNothing_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("message");
        QTest::newRow("disk failing in the middle of the copy") << "copy"
                                                                << "disque plein";
        QTest::newRow("not enough free space") << "space"
                                               << "Espace disque insuffisant";
        QTest::newRow("a copied file found short") << "short"
                                                   << "Copie incomplète";
        QTest::newRow("database failing at the new root") << "database"
                                                          << "Le disque de la collection n’a pas pu être lu ou écrit.";
    }

    void failedMoveChangesNothing()
    {
        QFETCH(QString, fault);
        QFETCH(QString, message);
        Env env;
        const QString oldRoot = env.initRoot();
        makeCollection(oldRoot);
        DatabaseCore::instance().close();
        const FileMap before = filesUnder(oldRoot);
        const QByteArray configBefore = configFileBytes();
        // Kept beside the raw bytes: the file may be unchanged while the configuration the program
        // sees has changed.
        const AppConfig loadedBefore = AppConfigService::load();
        const QString target = env.home() + "/cible";

        // Each fault strikes at another stage. "space" reports 1000 bytes free where cover.jpg
        // alone needs 3000; "copy" throws before a file is copied; "short" spoils a file already
        // copied; "database" makes one query on the photo table fail with a read error.
        if (fault == "copy")
            CollectionMover::setBeforeFileHookForTesting([](int index, const std::atomic_bool &) {
                // By index 3 some files are already in the target, so there is a partial copy to
                // take back.
                if (index == 3)
                    throw AppError::forGrower("Écriture impossible : disque plein");
            });
        else if (fault == "short")
            CollectionMover::setBeforeFileHookForTesting([target](int index, const std::atomic_bool &) {
                // The map is sorted by path, so this cuts the first file already in the target to
                // a single byte. The move must notice by itself that the copy no longer has its
                // full size.
                if (index == 3)
                    QFile::resize(target + "/" + filesUnder(target).firstKey(), 1);
            });
        else if (fault == "space")
            CollectionMover::setFreeSpaceProbeForTesting([](const QString &) { return qint64(1000); });
        else
            SqliteDatabase::injectFaultForTesting(SQLITE_IOERR_READ, 1, "SELECT uuid, path FROM photo");

        StorageLocationScreen screen;
        screen.show();
        moveTo(screen, target);

        QVERIFY2(snackText(&screen).contains(message), qPrintable(snackText(&screen)));
        // The closing sentence is common to all four faults: whatever the cause, the grower must
        // read that the old folder is still there.
        QVERIFY(snackText(&screen).endsWith("L’ancien dossier n’a pas été supprimé."));
        QVERIFY(env.log().has(Log::Channel::Console, "❌ Erreur lors du déplacement de la collection : "));
        QCOMPARE(filesUnder(oldRoot), before);
        QCOMPARE(configFileBytes(), configBefore);
        QCOMPARE(AppConfigService::load(), loadedBefore);
        // Only files are counted here, so an empty target folder would pass; pageGoneDuringCopy()
        // requires the folder itself to be gone.
        QVERIFY(filesUnder(target).isEmpty());
        QCOMPARE(screen.findChild<QLabel *>("storageRootLabel")->text(), oldRoot);
        // Done before the database is queried again, so that no fault still waiting can hit the
        // checks that follow.
        SqliteDatabase::clearFaultsForTesting();
        verifyCollectionAt(oldRoot);
    }

    // Leaving (destroying) the page in the middle of the copy takes the copy
    // back and leaves everything as it was.
    void pageGoneDuringCopy()
    {
        Env env;
        const QString oldRoot = env.initRoot();
        makeCollection(oldRoot);
        DatabaseCore::instance().close();
        const FileMap before = filesUnder(oldRoot);
        const QByteArray configBefore = configFileBytes();
        const QString target = env.home() + "/cible";
        std::atomic_bool reached{false};
        // Holds the copy at index 2 until the page cancels it. The 20 second deadline makes a
        // cancellation that never comes a failed test and not a hang.
        CollectionMover::setBeforeFileHookForTesting([&reached](int index, const std::atomic_bool &cancelled) {
            if (index != 2)
                return;
            reached = true;
            QDeadlineTimer deadline(20000);
            while (!cancelled && !deadline.hasExpired())
                QThread::msleep(5);
        });

        // Held by pointer so that the page can be destroyed at a chosen moment, in the middle of
        // the copy.
        auto screen = std::make_unique<StorageLocationScreen>();
        screen->show();
        Pickers::queueAnswer(QStringList{target});
        StorageLocationScreen::queueMoveActionAnswer(StorageLocationScreen::MoveAction::moveCollection);
        QTest::mouseClick(screen->findChild<QPushButton *>("pickDirectoryButton"), Qt::LeftButton);
        // clickAndWait() would not do here: it waits for the move to end, and this move is stopped
        // on purpose.
        QTRY_VERIFY(!screen->isAsking());
        QVERIFY(screen->isBusy());
        // While the copy runs the page offers no way back, so it is not left by accident.
        QVERIFY(!screen->isBackVisible());
        QTRY_VERIFY_WITH_TIMEOUT(reached.load(), 20000);
        // The hook is called before the file of index 2, so two files must be there already.
        // Without them the test would show nothing about taking a copy back.
        QVERIFY(filesUnder(target).size() >= 2);
        // The destructor has to cancel the copy, wait for its end and undo it before returning,
        // because the checks below look at the disk at once, without waiting.
        screen.reset();

        QCOMPARE(filesUnder(oldRoot), before);
        QCOMPARE(configFileBytes(), configBefore);
        QVERIFY(!QFileInfo::exists(target));
        verifyCollectionAt(oldRoot);
    }

    void refusedTargets_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        // The first three rows lead to the same folder by three spellings, so a comparison of
        // plain strings would pass the first and miss the other two.
        QTest::newRow("the root itself") << "same"
                                         << "Le dossier sélectionné est déjà utilisé.";
        QTest::newRow("the root written another way") << "same-dots"
                                                      << "Le dossier sélectionné est déjà utilisé.";
        QTest::newRow("the root through a link") << "same-link"
                                                 << "Le dossier sélectionné est déjà utilisé.";
        // Nested folders are refused both ways: a target inside the root would be copied into
        // itself, and one that holds the root would mix the old collection with the new.
        QTest::newRow("inside the root") << "inside"
                                         << "imbriqués";
        QTest::newRow("holding the root") << "outside"
                                          << "imbriqués";
        QTest::newRow("holding a database") << "database"
                                            << "Un fichier de base de données existe déjà dans ce dossier.\n"
                                               "Choisissez un dossier vide ou dédié à cette collection.";
        QTest::newRow("cannot be created") << "under-file"
                                           << "Impossible de créer le dossier";
        QTest::newRow("holding a photos folder") << "clash-folder"
                                                 << "contient déjà « photos »";
        QTest::newRow("holding a file named like an item") << "clash-file"
                                                           << "contient déjà « exports »";
    }

    // For each kind, builds a target that must be refused, records everything, tries the move and
    // checks that only the message on the page is new.
    void refusedTargets()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        Env env;
        const QString root = env.initRoot();
        makeCollection(root);
        QString target;
        if (kind == "same")
            target = root;
        else if (kind == "same-dots")
            target = root + "/photos/..";
        else if (kind == "same-link") {
            // The link has another path than the root but leads to the same folder; taking it for
            // a new one would mean copying the collection over itself.
            target = env.home() + "/lien";
            QVERIFY(QFile::link(root, target));
        } else if (kind == "inside")
            target = root + "/photos/nouveau";
        else if (kind == "outside")
            target = env.home();
        else if (kind == "database") {
            target = env.home() + "/autre";
            // Plain text under the name of the database: the name alone is enough for the refusal.
            TestEnv::writeFile(target + "/ormelune.db", "autre base");
        } else if (kind == "clash-folder") {
            target = env.home() + "/autre";
            // The very path of a picture in the collection, with other content. A merge of the two
            // folders would overwrite it, and the map of the target would show it.
            TestEnv::writeFile(target + "/photos/bonsai_b1_Pin d'été/cover.jpg", "their own picture");
        } else if (kind == "clash-file") {
            target = env.home() + "/autre";
            // A file where the collection has a folder of that name: the clash is one of names,
            // whatever the kind of entry.
            TestEnv::writeFile(target + "/exports", "a file that is no folder");
        } else {
            // No folder can be made below a plain file, so creating the target fails whoever runs
            // the test.
            TestEnv::writeFile(env.home() + "/fichier", "x");
            target = env.home() + "/fichier/sous-dossier";
        }
        const FileMap before = filesUnder(root);
        // For "outside" this map takes in the whole home folder, the root included; for a target
        // that does not exist it is empty, and must be empty again afterwards.
        const FileMap targetBefore = filesUnder(target);
        const QByteArray configBefore = configFileBytes();

        StorageLocationScreen screen;
        screen.show();
        moveTo(screen, target);

        QVERIFY2(snackText(&screen).contains(message), qPrintable(snackText(&screen)));
        QCOMPARE(filesUnder(root), before);
        QCOMPARE(filesUnder(target), targetBefore);
        QCOMPARE(configFileBytes(), configBefore);
        // Matters to the "inside" row: an empty folder created before the refusal would not show
        // in the maps, which list files only.
        QVERIFY(!QFileInfo::exists(root + "/photos/nouveau"));
        verifyCollectionAt(root);
    }

    // The portable folder receives every entry of the root: one of the same
    // name already there is never replaced.
    void portableFolderHoldingAnEntryIsRefused()
    {
        Env env;
        const QString root = env.initRoot();
        makeCollection(root);
        // The same name on both sides with different content, so a file replaced would be seen by
        // its bytes.
        TestEnv::writeFile(root + "/notes perso.txt", "à garder");
        const QString portable = env.exeDir() + "/Ormelune";
        TestEnv::writeFile(portable + "/notes perso.txt", "déjà là");
        const FileMap before = filesUnder(root);
        const QByteArray configBefore = configFileBytes();

        StorageLocationScreen screen;
        screen.show();
        ConfirmDialog::queueAnswer(true);
        clickAndWait(screen, "portableModeButton");

        QVERIFY2(snackText(&screen).contains("contient déjà « notes perso.txt »"), qPrintable(snackText(&screen)));
        QCOMPARE(filesUnder(portable), FileMap({{"notes perso.txt", "déjà là"}}));
        QCOMPARE(filesUnder(root), before);
        QCOMPARE(configFileBytes(), configBefore);
        // Checked apart, because configFileBytes() reads only the configuration in the support
        // folder, not this one.
        QVERIFY(!QFileInfo::exists(AppConfigService::portableConfigPath()));
        verifyCollectionAt(root);
    }

    void readOnlyTargetIsRefused()
    {
        Env env;
        const QString root = env.initRoot();
        makeCollection(root);
        QString target = env.home() + "/lecture seule";
        QVERIFY(QDir().mkpath(target));
        // The owner may list and enter the folder but not write in it.
        QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        // Tries a real write, since permission bits prove nothing for the super-user. If it
        // succeeds, the test turns to a folder that refuses writing to everyone, or is skipped
        // when there is none.
        if (QFile probe(target + "/probe"); probe.open(QIODevice::WriteOnly)) {
            // Permissions do not bind the super-user: take a folder that no
            // one can write into instead.
            probe.remove();
            target = "/proc/self";
            if (!QFileInfo(target).isDir())
                QSKIP("no folder that refuses writing at hand");
        }
        const FileMap before = filesUnder(root);

        StorageLocationScreen screen;
        screen.show();
        moveTo(screen, target);
        // Given back before the checks, since a failed check leaves the test at once. The path is
        // written out because `target` may name another folder by now.
        QFile::setPermissions(env.home() + "/lecture seule",
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

        QVERIFY2(snackText(&screen).contains("n’est pas accessible en écriture"), qPrintable(snackText(&screen)));
        QCOMPARE(filesUnder(root), before);
        verifyCollectionAt(root);
    }

    // Another file system cannot take a rename: the move copies.
    void moveToAnotherFileSystem()
    {
        // Declared before `env` and so destroyed after it: the lock in this folder is released
        // before the folder is removed.
        QTemporaryDir other(QStringLiteral("/dev/shm/ormelune-XXXXXX"));
        Env env;
        const QString root = env.initRoot();
        struct stat a
        {
        }, b{};
        // Two paths are on the same file system when their device numbers are equal. The test is
        // skipped then, as it would prove nothing about copying across.
        if (!other.isValid() || ::stat(QFile::encodeName(root).constData(), &a) != 0
            || ::stat(QFile::encodeName(other.path()).constData(), &b) != 0 || a.st_dev == b.st_dev)
            QSKIP("no second file system at hand");
        makeCollection(root);
        StorageLocationScreen screen;
        screen.show();
        moveTo(screen, other.path() + "/collection");
        verifyCollectionAt(other.path() + "/collection", true);
        QVERIFY(!QFileInfo::exists(root + "/ormelune.db"));
        // The database open now lies in `other`, which is removed as soon as the test ends, before
        // cleanup() could close it.
        DatabaseCore::instance().close();
    }

    // "Utiliser ce dossier" on a folder that holds a collection copies
    // nothing and opens that folder's database, so that new pictures and
    // their rows stay together.
    void useOnlyOpensTheFoldersCollection()
    {
        Env env;
        const QString root = env.initRoot();
        makeCollection(root);
        DatabaseCore::instance().close();
        // The apostrophes are part of the folder name, so the path of the database must bear them
        // when it is opened.
        const QString target = env.home() + "/autre 'collection'";
        QVERIFY(QDir().mkpath(target));
        QVERIFY(QFile::copy(root + "/ormelune.db", target + "/ormelune.db"));
        {
            // The block ends this connection before the page opens the file. The new name tells
            // apart two databases that are otherwise the same: "Genévrier" must be read later, not
            // "Pin d'été".
            SqliteDatabase other(target + "/ormelune.db");
            other.execute("UPDATE bonsai SET nom = 'Genévrier' WHERE uuid = 'b1'");
        }
        const FileMap before = filesUnder(root);

        StorageLocationScreen screen;
        screen.show();
        Pickers::queueAnswer(QStringList{target});
        StorageLocationScreen::queueMoveActionAnswer(StorageLocationScreen::MoveAction::useOnly);
        QTest::mouseClick(screen.findChild<QPushButton *>("pickDirectoryButton"), Qt::LeftButton);
        // Nothing is copied in this case, so the switch is expected to be complete once the
        // questions are answered, without a wait on isBusy().
        QTRY_VERIFY(!screen.isAsking());

        QCOMPARE(snackText(&screen),
                 QString("Nouvel emplacement enregistré.\n"
                         "La collection de ce dossier est maintenant ouverte."));
        QCOMPARE(AppConfigService::load().rootPath.value_or(QString()), target);
        QVERIFY(CollectionMover::samePath(db()->path(), target + "/ormelune.db"));
        QCOMPARE(db()->scalar("SELECT nom FROM bonsai WHERE uuid = 'b1'").toString(), QString("Genévrier"));
        // The folder left behind is no longer in use but must keep every file: using another
        // folder is not a move.
        QCOMPARE(filesUnder(root), before);
    }

    // A folder without a database is not taken: no new, empty collection is
    // opened there. The grower is told, and may move the collection instead.
    void useOnlyAFolderWithoutDatabase()
    {
        Env env;
        const QString root = env.initRoot();
        makeCollection(root);
        const QByteArray configBefore = configFileBytes();
        const QString target = env.home() + "/vide";
        QVERIFY(QDir().mkpath(target));

        StorageLocationScreen screen;
        screen.show();
        // `move` is the answer to the question that follows when the folder has no database: true
        // moves the collection there, false gives the folder up.
        auto useOnly = [&](bool move) {
            Pickers::queueAnswer(QStringList{target});
            StorageLocationScreen::queueMoveActionAnswer(StorageLocationScreen::MoveAction::useOnly);
            ConfirmDialog::queueAnswer(move);
            clickAndWait(screen, "pickDirectoryButton");
        };

        useOnly(false);
        QVERIFY2(ConfirmDialog::lastQuestion().contains("ne contient pas de base Ormelune (ormelune.db)"),
                 qPrintable(ConfirmDialog::lastQuestion()));
        QVERIFY2(snackText(&screen).startsWith("Dossier non utilisé : il ne contient pas de base Ormelune"),
                 qPrintable(snackText(&screen)));
        QCOMPARE(configFileBytes(), configBefore);
        // Besides keeping the refusal free of traces, this leaves the folder fit to receive the
        // collection in the second half of the test.
        QVERIFY(QDir(target).isEmpty());
        verifyCollectionAt(root);

        // Same page and same folder, other answer: a refusal must leave the page ready for another
        // try.
        useOnly(true);
        QVERIFY2(snackText(&screen).startsWith("Collection déplacée avec succès"), qPrintable(snackText(&screen)));
        verifyCollectionAt(target, true);
    }

    // A folder whose database cannot be opened is not taken: the application
    // stays on its collection.
    void useOnlyAnUnreadableDatabaseKeepsTheOldRoot()
    {
        Env env;
        const QString root = env.initRoot();
        makeCollection(root);
        const QByteArray configBefore = configFileBytes();
        const QString target = env.home() + "/abîmé";
        // The file has the right name, but its first bytes are not those of an SQLite file, so the
        // failure comes when the database is read and not when the folder is looked at.
        TestEnv::writeFile(target + "/ormelune.db", QByteArray(4096, 'x'));

        StorageLocationScreen screen;
        screen.show();
        Pickers::queueAnswer(QStringList{target});
        StorageLocationScreen::queueMoveActionAnswer(StorageLocationScreen::MoveAction::useOnly);
        QTest::mouseClick(screen.findChild<QPushButton *>("pickDirectoryButton"), Qt::LeftButton);
        QTRY_VERIFY(!screen.isAsking());

        QVERIFY2(snackText(&screen).startsWith("Erreur lors du changement de dossier : "),
                 qPrintable(snackText(&screen)));
        QCOMPARE(configFileBytes(), configBefore);
        QCOMPARE(screen.findChild<QLabel *>("storageRootLabel")->text(), root);
        // The file must not have been replaced or rewritten by the attempt: damaged as it is, it
        // may be all the grower has of that collection.
        QFile damaged(target + "/ormelune.db");
        QVERIFY(damaged.open(QIODevice::ReadOnly));
        QCOMPARE(damaged.readAll(), QByteArray(4096, 'x'));
        verifyCollectionAt(root);
    }

    void cancelledChoicesChangeNothing()
    {
        Env env;
        const QString root = env.initRoot();
        makeCollection(root);
        const QByteArray configBefore = configFileBytes();
        StorageLocationScreen screen;
        screen.show();
        auto *pick = screen.findChild<QPushButton *>("pickDirectoryButton");

        // Three cancellations follow on the same page, each one step further: no folder chosen, a
        // folder chosen but no action, and the portable mode declined.
        Pickers::queueAnswer(std::nullopt); // chooser cancelled
        QTest::mouseClick(pick, Qt::LeftButton);
        Pickers::queueAnswer(QStringList{env.home() + "/x"});
        StorageLocationScreen::queueMoveActionAnswer(StorageLocationScreen::MoveAction::none);
        QTest::mouseClick(pick, Qt::LeftButton);
        QTRY_VERIFY(!screen.isAsking());
        ConfirmDialog::queueAnswer(false);
        QTest::mouseClick(screen.findChild<QPushButton *>("portableModeButton"), Qt::LeftButton);
        QTRY_VERIFY(!screen.isAsking());
        QCOMPARE(ConfirmDialog::lastTitle(), QString("Activer le mode portable"));

        // The folder had already been picked when the action was cancelled, so this shows that
        // none is created before the last answer.
        QVERIFY(!QFileInfo::exists(env.home() + "/x"));
        QVERIFY(!QFileInfo::exists(env.exeDir() + "/Ormelune"));
        QCOMPARE(configFileBytes(), configBefore);
        verifyCollectionAt(root);
    }

    // The portable folder receives every entry of the old root; the old root
    // loses only the collection items.
    void portableMode()
    {
        Env env;
        const QString root = env.initRoot();
        makeCollection(root);
        // Not an item of the collection, so it tells the two rules apart: it must be copied to the
        // portable folder and still be in the old one.
        TestEnv::writeFile(root + "/notes perso.txt", "à garder");
        const QString portable = env.exeDir() + "/Ormelune";

        StorageLocationScreen screen;
        screen.show();
        ConfirmDialog::queueAnswer(true);
        clickAndWait(screen, "portableModeButton");

        QVERIFY2(snackText(&screen).startsWith("Mode portable activé."), qPrintable(snackText(&screen)));
        QVERIFY(QFileInfo::exists(AppConfigService::portableConfigPath()));
        // Loading must now give the portable configuration, which is what the next start will
        // read.
        QVERIFY(AppConfigService::load().isPortable);
        verifyCollectionAt(portable, true);
        QVERIFY(QFileInfo::exists(portable + "/notes perso.txt"));
        QVERIFY(QFileInfo::exists(root + "/notes perso.txt"));
        QVERIFY(QFileInfo::exists(portable + "/import_reports/import_1.json"));
        // An item goes fully: each of these pairs checks that the entry has arrived and that the
        // old root no longer has it.
        QVERIFY(!QFileInfo::exists(root + "/import_reports"));
        QVERIFY(QFileInfo::exists(portable + "/backup_auto/latest.db"));
        QVERIFY(!QFileInfo::exists(root + "/backup_auto"));
        QVERIFY(!QFileInfo::exists(root + "/ormelune.db"));
        QVERIFY(!QFileInfo::exists(root + "/photos"));
        QCOMPARE(screen.findChild<QLabel *>("storageModeLabel")->text(),
                 QString("Mode portable (config sur ce disque)"));
        auto *button = screen.findChild<QPushButton *>("portableModeButton");
        QCOMPARE(button->text(), QString("Mode portable déjà activé"));
        // The page has followed the switch without being reopened, and the mode cannot be
        // activated a second time.
        QVERIFY(!button->isEnabled());
    }
};

} // namespace ormelune

// Supplies main() with a QApplication, which the widgets need. The .moc file is included after it
// because a class with Q_OBJECT declared in a .cpp has no header for moc to work from.
QTEST_MAIN(ormelune::TestStorageLocationScreen)
#include "test_storage_location_screen.moc"
