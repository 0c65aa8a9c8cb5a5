#include "platform/sqlite_database.h"
#include "screens/collection/home_screen.h"
#include "screens/shell/bonsai_app.h"
#include "screens/shell/startup.h"
#include "screens/shell/startup_tidying.h"
#include "services/transfer/import_journal.h"
#include "services/transfer/interrupted_import.h"
#include "services/transfer/interrupted_move.h"
#include "storage/collection_lock.h"
#include "storage/database_core.h"
#include "support/folder_watch.h"
#include "support/screenshots.h"
#include "support/test_env.h"
#include "widgets/confirm_dialog.h"
#include "widgets/notice_banner.h"
#include "widgets/overlay_dialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>
#include <QtTest>
#include <atomic>
#include <fcntl.h>
#include <functional>
#include <linux/fs.h>
#include <optional>
#include <sqlite3.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace ormelune {

namespace {

// Clicks the button `label` of the start-up question once it is shown, as
// the grower would, and keeps the text it showed.
class QuestionAnswerer
{
public:
    explicit QuestionAnswerer(QString label) : m_label(std::move(label))
    {
        QTimer::singleShot(0, [this] { poll(); });
    }
    QString shownText;
    bool clicked = false;

private:
    void poll()
    {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<QMessageBox *>(w);
            if (!box || box->objectName() != QLatin1String("confirmDialog") || !box->isVisible())
                continue;
            for (QAbstractButton *button : box->buttons()) {
                if (button->text() == m_label) {
                    shownText = box->text();
                    clicked = true;
                    QTest::mouseClick(button, Qt::LeftButton);
                    return;
                }
            }
        }
        QTimer::singleShot(20, [this] { poll(); });
    }

    QString m_label;
};

// The marker an import leaves for the next start: begun on 14/03/2026 at
// 21:30, its rows committed and its report written, one picture of its own
// listed; `ended` when it told the grower before it stopped.
void writeMarker(const QString &root, bool ended)
{
    TestEnv::writeFile(root + "/import_reports/import_1773600000000.json", "{}");
    const qint64 started = QDateTime(QDate(2026, 3, 14), QTime(21, 30)).toMSecsSinceEpoch();
    TestEnv::writeFile(ImportJournal::markerPath(),
                       "{\"started_at\":" + QByteArray::number(started)
                           + ",\"archive\":\"import/bonsai_export_2026.zip\",\"backup\":\"" + root.toUtf8()
                           + "/backup_before_import.db\"}\n[\"N\",\"photos/bonsai_apres_Apres/p.jpg\"]\n[\"C\"]\n"
                           + (ended ? "[\"E\"]\n" : ""));
    TestEnv::writeFile(root + "/photos/bonsai_apres_Apres/p.jpg", "picture of the import");
}

// Makes a file immutable (no one may remove it, not even its owner), or
// mutable again; false when the disk or the process cannot.
bool setImmutable(const QString &path, bool immutable)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = immutable ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
}

QList<NoticeBanner *> notices(QWidget *shell)
{
    QList<NoticeBanner *> shown;
    for (NoticeBanner *banner : shell->findChildren<NoticeBanner *>())
        if (banner->isVisible())
            shown.append(banner);
    return shown;
}

QWidget *tidyingWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("startupTidyingWindow") && w->isVisible())
            return w;
    return nullptr;
}

// What the start showed while it ran: whether the tidying's window had been
// painted when the tidying began, and whether it was still up when the main
// window was shown.
class StartWatch : public QObject
{
public:
    StartWatch() { qApp->installEventFilter(this); }
    std::atomic<bool> tidyingPainted = false;
    bool tidyingUpAtMainWindow = false;
    bool mainWindowShown = false;

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && object->objectName() == QLatin1String("startupTidyingWindow"))
            tidyingPainted = true;
        if (event->type() == QEvent::Show && qobject_cast<BonsaiApp *>(object) && !mainWindowShown) {
            mainWindowShown = true;
            tidyingUpAtMainWindow = tidyingWindow() != nullptr;
        }
        return false;
    }
};

// Releases `drawn` once the tidying's window has been drawn again after
// `begun` was set: after the paint, once the event loop runs again.
class RepaintWatch : public QObject
{
public:
    RepaintWatch(std::shared_ptr<std::atomic<bool>> begun, std::shared_ptr<QSemaphore> drawn)
        : m_begun(std::move(begun)), m_drawn(std::move(drawn))
    {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && *m_begun && !m_told
            && object->objectName() == QLatin1String("startupTidyingWindow")) {
            m_told = true;
            QTimer::singleShot(0, this, [drawn = m_drawn] { drawn->release(); });
        }
        return false;
    }

private:
    std::shared_ptr<std::atomic<bool>> m_begun;
    std::shared_ptr<QSemaphore> m_drawn;
    bool m_told = false;
};

QStringList treeNames()
{
    QStringList names;
    for (const Row &row : DatabaseCore::instance().database()->query("SELECT nom FROM bonsai ORDER BY nom"))
        names << row.value("nom").toString();
    return names;
}

// The two ways an import leaves its marker: it ended and told the grower,
// or it was killed and the next start asked.
void addEndedRows()
{
    QTest::addColumn<bool>("ended");
    QTest::newRow("the import ended and told the grower") << true;
    QTest::newRow("the import was killed, the grower answered") << false;
}

} // namespace

class TestStartupInterruptedImport : public QObject
{
    Q_OBJECT

    QTemporaryDir m_systemTemp;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_systemTemp.isValid());
        // Before any database is opened: SQLite reads it once.
        useAsSqliteTemporaryFolder(m_systemTemp.path());
    }

    void cleanup()
    {
        ConfirmDialog::clearQueuedAnswers();
        SqliteDatabase::clearFaultsForTesting();
        DatabaseCore::instance().close();
        CollectionLock::release();
    }

    // The tidying of an earlier import that cannot finish (here the
    // collection's disk is full) never keeps the collection from opening:
    // the start says what is left in a notice that stays until closed, and
    // the next start tries again, without asking about the import again.
    void aStartOpensTheCollectionWhateverIsLeftToTidy_data() { addEndedRows(); }
    void aStartOpensTheCollectionWhateverIsLeftToTidy()
    {
        QFETCH(bool, ended);
        TestEnv env;
        env.installShippedAssets();
        Startup::run().reset();
        const QString root = env.defaultRoot();
        {
            auto db = DatabaseCore::instance().database();
            db->execute("DELETE FROM bonsai");
            db->insert("bonsai", Row{{"uuid", "avant"}, {"nom", "Avant"}});
            DatabaseCore::instance().backupTo(root + "/backup_before_import.db");
        }
        DatabaseCore::instance().close();
        writeMarker(root, ended);

        // Every path the rows name is read to tidy: the disk refuses.
        SqliteDatabase::injectFaultForTesting(SQLITE_FULL, 1, "SELECT path FROM photo UNION");
        std::unique_ptr<QuestionAnswerer> answer;
        if (!ended)
            answer = std::make_unique<QuestionAnswerer>("Garder la collection telle qu’elle est");
        std::unique_ptr<BonsaiApp> shell = Startup::run();
        QVERIFY(shell);
        QVERIFY(!answer || answer->clicked);
        QCOMPARE(treeNames(), QStringList{"Avant"});
        QTRY_COMPARE(notices(shell.get()).size(), 1);
        const QList<NoticeBanner *> shown = notices(shell.get());
        QCOMPARE(shown.first()->text(),
                 QString("⚠️ Le rangement des fichiers de l’import de « bonsai_export_2026.zip », commencé le "
                         "14/03/2026 à 21:30, n’a pas pu se terminer : le disque de la collection (« %1 ») est plein.\n"
                         "Votre collection est ouverte. 1 fichier reste à vérifier ; Ormelune reprendra ce rangement "
                         "au prochain démarrage.")
                     .arg(root));
        QVERIFY(QFileInfo::exists(ImportJournal::markerPath()));
        QVERIFY(QFileInfo::exists(root + "/photos/bonsai_apres_Apres/p.jpg"));
        // The first start's welcome goes first; the notice stays until the
        // grower closes it.
        QTRY_VERIFY(shell->homeScreen()->welcomeDialog());
        QPointer<OverlayDialog> welcome = shell->homeScreen()->welcomeDialog();
        QTRY_VERIFY(welcome->isAncestorOf(QApplication::focusWidget()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!welcome);
        QCOMPARE(notices(shell.get()).size(), 1);
        if (ended && screenshotsWanted())
            saveScreenshotAtWidths(shell.get(), QStringLiteral("startup_tidying_left"));
        QTest::mouseClick(shown.first()->findChild<QPushButton *>("noticeBannerClose"), Qt::LeftButton);
        QCOMPARE(notices(shell.get()).size(), 0);

        // The next start tidies, asks nothing and has nothing to tell.
        shell.reset();
        DatabaseCore::instance().close();
        ConfirmDialog::clearQueuedAnswers();
        shell = Startup::run();
        QVERIFY(shell);
        QVERIFY(ConfirmDialog::lastQuestion().isEmpty());
        QCOMPARE(notices(shell.get()).size(), 0);
        QVERIFY(!QFileInfo::exists(ImportJournal::markerPath()));
        QVERIFY(!QFileInfo::exists(root + "/photos/bonsai_apres_Apres/p.jpg"));
    }

    // While the start tidies what an import left, a window shows how far it
    // is and is drawn: the grower never faces a blank screen. The tidying
    // here waits until the window has been seen.
    void theTidyingShowsItsProgressInAWindow()
    {
        TestEnv env;
        env.installShippedAssets();
        Startup::run().reset();
        const QString root = env.defaultRoot();
        DatabaseCore::instance().close();
        writeMarker(root, true);

        // What the window showed, seen from the event loop the start runs
        // while it waits; the tidying goes on once it is seen.
        struct Seen
        {
            QSemaphore released;
            QString title;
            int progress = -1;
            bool drawn = false;
            bool done = false;
        };
        auto seen = std::make_shared<Seen>();
        StartupTidying::setBeforeTidyingForTesting([seen] { seen->released.tryAcquire(1, 120000); });
        auto unhook = qScopeGuard([seen] {
            seen->done = true;
            StartupTidying::setBeforeTidyingForTesting({});
        });
        auto look = std::make_shared<std::function<void()>>();
        *look = [seen, weak = std::weak_ptr<std::function<void()>>(look)] {
            if (seen->done)
                return;
            for (QWidget *w : QApplication::topLevelWidgets()) {
                if (w->objectName() != QLatin1String("startupTidyingWindow") || !w->isVisible())
                    continue;
                seen->title = w->findChild<QLabel *>("startupTidyingTitle")->text();
                seen->progress = w->findChild<QProgressBar *>("startupTidyingProgress")->value();
                seen->drawn = !w->grab().isNull();
                if (screenshotsWanted())
                    saveScreenshotAtWidths(w, QStringLiteral("startup_tidying_progress"));
                seen->done = true;
                seen->released.release();
                return;
            }
            if (auto again = weak.lock())
                QTimer::singleShot(20, [again] { (*again)(); });
        };
        QTimer::singleShot(0, [look] { (*look)(); });
        std::unique_ptr<BonsaiApp> shell = Startup::run();
        QVERIFY(shell);
        QCOMPARE(seen->title, QString("Rangement d’un import interrompu"));
        QCOMPARE(seen->progress, 0);
        QVERIFY(seen->drawn);
        // Gone once the main window is drawn; the tidying itself is whole.
        QTRY_VERIFY(!tidyingWindow());
        QCOMPARE(notices(shell.get()).size(), 0);
        QVERIFY(!QFileInfo::exists(ImportJournal::markerPath()));
        QVERIFY(!QFileInfo::exists(root + "/photos/bonsai_apres_Apres/p.jpg"));
    }

    // Qt's global pool draws the window's large fills, and a machine with
    // one processor gives it one thread: the tidying must leave it free, so
    // that its window is drawn again while it runs. Here the tidying waits
    // until its window has been drawn again.
    void theTidyingWindowIsDrawnWithTheGlobalPoolHeldToOneThread()
    {
        TestEnv env;
        env.installShippedAssets();
        Startup::run().reset();
        const QString root = env.defaultRoot();
        DatabaseCore::instance().close();
        writeMarker(root, true);

        QThreadPool *global = QThreadPool::globalInstance();
        const int threadsBefore = global->maxThreadCount();
        global->setMaxThreadCount(1);
        auto restoreThreads = qScopeGuard([global, threadsBefore] { global->setMaxThreadCount(threadsBefore); });
        auto begun = std::make_shared<std::atomic<bool>>(false);
        auto drawn = std::make_shared<QSemaphore>();
        auto drawnWhileTidying = std::make_shared<std::atomic<bool>>(false);
        RepaintWatch watch(begun, drawn);
        StartupTidying::setBeforeTidyingForTesting([begun, drawn, drawnWhileTidying] {
            *begun = true;
            QMetaObject::invokeMethod(
                qApp,
                [] {
                    if (QWidget *window = tidyingWindow())
                        window->repaint();
                },
                Qt::QueuedConnection);
            // Bounded only so that a window that cannot be drawn fails the
            // test instead of hanging it.
            *drawnWhileTidying = drawn->tryAcquire(1, 60000);
        });
        auto unhook = qScopeGuard([] { StartupTidying::setBeforeTidyingForTesting({}); });

        std::unique_ptr<BonsaiApp> shell = Startup::run();
        QVERIFY(shell);
        QVERIFY(begun->load());
        QVERIFY(drawnWhileTidying->load());
        QTRY_VERIFY(!tidyingWindow());
        QVERIFY(!QFileInfo::exists(ImportJournal::markerPath()));
        QVERIFY(!QFileInfo::exists(root + "/photos/bonsai_apres_Apres/p.jpg"));
    }

    // An import killed on the way can leave the database's rollback journal
    // beside it, its header zeroed: it stands for no transaction, and once
    // the database has opened cleanly the tidying removes it.
    void theTidyingRemovesAStaleJournal_data()
    {
        QTest::addColumn<QByteArray>("journal");
        QTest::newRow("header zeroed") << QByteArray(28, '\0') + QByteArray(270000, 'j');
        // A writer killed before its journal's first flush: only the magic
        // and the record count are zero.
        QTest::newRow("killed before the first flush")
            << QByteArray(12, '\0') + QByteArray(16, '\x07') + QByteArray(270000, 'j');
        QTest::newRow("empty") << QByteArray();
    }
    void theTidyingRemovesAStaleJournal()
    {
        QFETCH(QByteArray, journal);
        TestEnv env;
        env.installShippedAssets();
        Startup::run().reset();
        const QString root = env.defaultRoot();
        DatabaseCore::instance().database()->insert("bonsai", Row{{"uuid", "avant"}, {"nom", "Avant"}});
        DatabaseCore::instance().close();
        writeMarker(root, true);
        const QString stale = root + "/ormelune.db-journal";
        TestEnv::writeFile(stale, journal);

        std::unique_ptr<BonsaiApp> shell = Startup::run();
        QVERIFY(shell);
        QVERIFY(!QFileInfo::exists(stale));
        QVERIFY(treeNames().contains("Avant"));
        QCOMPARE(DatabaseCore::instance().database()->scalar("PRAGMA integrity_check").toString(), QString("ok"));
    }

    // The line between a journal the tidying may remove and one it must
    // leave is SQLite's own: what SQLite would play back at its next open
    // is never taken as stale, what it leaves in place always is.
    void staleJournalsAreThoseSqliteLeaves_data()
    {
        QTest::addColumn<QByteArray>("journal");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("first byte zero") << QByteArray(1, '\0') + QByteArray(4095, '\xff');
        QTest::newRow("magic and count zero") << QByteArray(12, '\0') + QByteArray(4084, '\x5a');
        QTest::newRow("first byte set") << QByteArray(1, '\xd9') + QByteArray(4095, '\0');
    }
    void staleJournalsAreThoseSqliteLeaves()
    {
        QFETCH(QByteArray, journal);
        QTemporaryDir dir;
        const QString path = dir.filePath("ormelune.db");
        {
            SqliteDatabase db(path);
            db.execute("CREATE TABLE t (x TEXT)");
            db.execute("INSERT INTO t VALUES ('gardé')");
        }
        TestEnv::writeFile(path + "-journal", journal);
        const bool stale = InterruptedImport::journalIsStale(path + "-journal");

        sqlite3 *db = nullptr;
        QCOMPARE(sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        const int read = sqlite3_exec(db, "SELECT COUNT(*) FROM t", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        QCOMPARE(read, SQLITE_OK);
        // SQLite removes a journal it played back, and leaves one it ignores.
        QCOMPARE(stale, QFileInfo::exists(path + "-journal"));
    }

    // An import killed after its commit but before its report was written:
    // kept, the collection holds it and the notice says no report tells it;
    // restored, there is nothing to report.
    void aCommittedImportWithoutItsReportIsTold_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("notice");
        QTest::newRow("the grower keeps the collection")
            << "Garder la collection telle qu’elle est"
            << "⚠️ Le rapport de l’import de « bonsai_export_2026.zip », commencé le 14/03/2026 à 21:30, "
               "n’a "
               "pas "
               "pu "
               "être établi : l’import a été interrompu après avoir enregistré ses données, qui sont bien dans votre "
               "collection.";
        QTest::newRow("the grower restores the copy") << "Restaurer la copie d’avant l’import" << QString();
    }
    void aCommittedImportWithoutItsReportIsTold()
    {
        QFETCH(QString, button);
        QFETCH(QString, notice);
        TestEnv env;
        env.installShippedAssets();
        Startup::run().reset();
        const QString root = env.defaultRoot();
        DatabaseCore::instance().backupTo(root + "/backup_before_import.db");
        DatabaseCore::instance().close();
        writeMarker(root, false);
        QVERIFY(QFile::remove(root + "/import_reports/import_1773600000000.json"));

        QuestionAnswerer answer(button);
        std::unique_ptr<BonsaiApp> shell = Startup::run();
        QVERIFY(shell);
        QVERIFY(answer.clicked);
        QStringList shown;
        for (NoticeBanner *banner : notices(shell.get()))
            shown.append(banner->text());
        QCOMPARE(shown, notice.isEmpty() ? QStringList() : QStringList{notice});
        QVERIFY(!QFileInfo::exists(ImportJournal::markerPath()));

        // Told once: the next start has nothing to say.
        shell.reset();
        DatabaseCore::instance().close();
        ConfirmDialog::clearQueuedAnswers();
        shell = Startup::run();
        QVERIFY(ConfirmDialog::lastQuestion().isEmpty());
        QCOMPARE(notices(shell.get()).size(), 0);
    }

    // From the grower's answer about a killed import until the main window
    // replaces it, the tidying's window is up: painted before the tidying
    // begins (so before any file is removed), and still there when the main
    // window shows, the collection's copy made meanwhile.
    void theTidyingWindowIsUpFromTheAnswerToTheMainWindow()
    {
        TestEnv env;
        env.installShippedAssets();
        Startup::run().reset();
        const QString root = env.defaultRoot();
        {
            auto db = DatabaseCore::instance().database();
            DatabaseCore::instance().backupTo(root + "/backup_before_import.db");
        }
        DatabaseCore::instance().close();
        writeMarker(root, false);

        StartWatch watch;
        auto paintedAtStart = std::make_shared<std::optional<bool>>();
        auto pictureAtStart = std::make_shared<bool>(false);
        StartupTidying::setBeforeTidyingForTesting([&watch, paintedAtStart, pictureAtStart, root] {
            *paintedAtStart = watch.tidyingPainted.load();
            *pictureAtStart = QFileInfo::exists(root + "/photos/bonsai_apres_Apres/p.jpg");
        });
        auto unhook = qScopeGuard([] { StartupTidying::setBeforeTidyingForTesting({}); });
        QuestionAnswerer answer("Garder la collection telle qu’elle est");
        std::unique_ptr<BonsaiApp> shell = Startup::run();
        QVERIFY(shell);
        QVERIFY(answer.clicked);
        QVERIFY(paintedAtStart->has_value());
        QVERIFY(**paintedAtStart);
        QVERIFY(*pictureAtStart);
        QVERIFY(watch.mainWindowShown);
        QVERIFY(watch.tidyingUpAtMainWindow);
        QTRY_VERIFY(!tidyingWindow());
        QVERIFY(!QFileInfo::exists(root + "/photos/bonsai_apres_Apres/p.jpg"));
    }

    // A picture of the import that the tidying cannot remove is told in the
    // notice that stays, and tried again at the next start, which asks
    // nothing.
    void aPictureTheTidyingCannotRemoveIsToldAndTriedAgain_data() { addEndedRows(); }
    void aPictureTheTidyingCannotRemoveIsToldAndTriedAgain()
    {
        QFETCH(bool, ended);
        TestEnv env;
        env.installShippedAssets();
        Startup::run().reset();
        const QString root = env.defaultRoot();
        {
            auto db = DatabaseCore::instance().database();
            DatabaseCore::instance().backupTo(root + "/backup_before_import.db");
        }
        DatabaseCore::instance().close();
        writeMarker(root, ended);
        const QString picture = root + "/photos/bonsai_apres_Apres/p.jpg";
        if (!setImmutable(picture, true))
            QSKIP("This disk or process cannot make a file immutable");
        auto unlock = qScopeGuard([&] { setImmutable(picture, false); });

        std::unique_ptr<QuestionAnswerer> answer;
        if (!ended)
            answer = std::make_unique<QuestionAnswerer>("Garder la collection telle qu’elle est");
        std::unique_ptr<BonsaiApp> shell = Startup::run();
        QVERIFY(shell);
        QVERIFY(!answer || answer->clicked);
        QTRY_COMPARE(notices(shell.get()).size(), 1);
        const QString text = notices(shell.get()).first()->text();
        QVERIFY2(text.startsWith(
                     "⚠️ Le rangement des fichiers de l’import de « bonsai_export_2026.zip », commencé le "
                     "14/03/2026 à 21:30, n’a pas pu se terminer : impossible de supprimer « "),
                 qPrintable(text));
        QVERIFY2(text.contains("bonsai_apres_Apres/p.jpg »"), qPrintable(text));
        QVERIFY2(text.endsWith("\nVotre collection est ouverte. 1 fichier reste à vérifier ; Ormelune reprendra ce "
                               "rangement au prochain démarrage."),
                 qPrintable(text));
        QVERIFY(QFileInfo::exists(ImportJournal::markerPath()));
        QVERIFY(QFileInfo::exists(picture));

        // Still there at the next start: told again, asked nothing.
        shell.reset();
        DatabaseCore::instance().close();
        ConfirmDialog::clearQueuedAnswers();
        shell = Startup::run();
        QVERIFY(shell);
        QVERIFY(ConfirmDialog::lastQuestion().isEmpty());
        QTRY_COMPARE(notices(shell.get()).size(), 1);
        QVERIFY(QFileInfo::exists(ImportJournal::markerPath()));

        // Free again: the next start removes it and has nothing to tell.
        QVERIFY(setImmutable(picture, false));
        shell.reset();
        DatabaseCore::instance().close();
        shell = Startup::run();
        QVERIFY(shell);
        QVERIFY(ConfirmDialog::lastQuestion().isEmpty());
        QCOMPARE(notices(shell.get()).size(), 0);
        QVERIFY(!QFileInfo::exists(picture));
        QVERIFY(!QFileInfo::exists(ImportJournal::markerPath()));
    }

    // A start that has both to tell (a move killed half-way, an import's
    // tidying left undone) shows both: the move's message over the window,
    // the notice above the pages, still there once the message is closed.
    void aKilledMoveAndWhatIsLeftToTidyAreBothTold()
    {
        TestEnv env;
        env.installShippedAssets();
        Startup::run().reset();
        const QString root = env.defaultRoot();
        DatabaseCore::instance().close();
        writeMarker(root, true);
        const QString target = env.home() + "/Disque externe/Ma collection";
        QVERIFY(QDir().mkpath(target));
        InterruptedMove::pointTo(root, target);
        InterruptedMove::markUnfinished(target, root, {"ormelune.db"}, true);
        QVERIFY(QFile::copy(root + "/ormelune.db", target + "/ormelune.db"));

        SqliteDatabase::injectFaultForTesting(SQLITE_FULL, 1, "SELECT path FROM photo UNION");
        std::unique_ptr<BonsaiApp> shell = Startup::run();
        QVERIFY(shell);
        QTRY_VERIFY(shell->findChild<OverlayDialog *>("interruptedMoveDialog"));
        QPointer<OverlayDialog> told = shell->findChild<OverlayDialog *>("interruptedMoveDialog");
        QTRY_VERIFY(told->isVisible());
        QCOMPARE(notices(shell.get()).size(), 1);
        QVERIFY(notices(shell.get()).first()->text().startsWith("⚠️ Le rangement des fichiers de l’import"));
        if (screenshotsWanted())
            saveScreenshotAtWidths(shell.get(), QStringLiteral("startup_moved_and_tidying_left"));
        QTest::mouseClick(told->findChild<QPushButton *>("messageDialogOk"), Qt::LeftButton);
        QTRY_VERIFY(!told || !told->isVisible());
        QVERIFY(!QFileInfo::exists(target));
        QCOMPARE(notices(shell.get()).size(), 1);
    }

    // With a system temporary folder of a few megabytes (a tmpfs), a start
    // tidies an import over a large collection: the sort over every path
    // the rows name is made on the collection's disk.
    void aStartTidiesOnTheCollectionsDisk()
    {
        TestEnv env;
        env.installShippedAssets();
        Startup::run().reset();
        const QString root = env.defaultRoot();
        {
            auto db = DatabaseCore::instance().database();
            db->insert("bonsai", Row{{"uuid", "apres"}, {"nom", "Apres"}});
            db->execute("INSERT INTO photo (uuid, path, type, bonsai_uuid) WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL "
                        "SELECT i + 1 FROM n WHERE i < 40000) SELECT 'ph' || i, 'photos/bonsai_apres_Apres/galerie/' "
                        "|| hex(randomblob(24)) || '.jpg', 'galerie', 'apres' FROM n");
        }
        DatabaseCore::instance().close();
        writeMarker(root, true);

        FolderWatch system(m_systemTemp.path());
        std::unique_ptr<BonsaiApp> shell = Startup::run();
        QVERIFY(shell);
        QCOMPARE(system.created(), QStringList());
        QCOMPARE(notices(shell.get()).size(), 0);
        QVERIFY(!QFileInfo::exists(ImportJournal::markerPath()));
        QVERIFY(!QFileInfo::exists(root + "/photos/bonsai_apres_Apres/p.jpg"));
    }

    void interruptedImportIsReportedWithItsCopy_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("trees");
        QTest::newRow("the grower restores the copy") << "Restaurer la copie d’avant l’import" << QStringList{"Avant"};
        QTest::newRow("the grower keeps the collection")
            << "Garder la collection telle qu’elle est" << QStringList{"Après", "Avant"};
    }

    void interruptedImportIsReportedWithItsCopy()
    {
        QFETCH(QString, button);
        QFETCH(QStringList, trees);
        TestEnv env;
        env.installShippedAssets();
        Startup::run().reset();
        const QString root = env.defaultRoot();
        {
            auto db = DatabaseCore::instance().database();
            db->execute("DELETE FROM bonsai");
            db->insert("bonsai", Row{{"uuid", "avant"}, {"nom", "Avant"}});
            DatabaseCore::instance().backupTo(root + "/backup_before_import.db");
            // The import's rows were committed; it was killed while its
            // files were being tidied.
            db->insert("bonsai", Row{{"uuid", "apres"}, {"nom", "Après"}});
        }
        DatabaseCore::instance().close();
        const qint64 started = QDateTime(QDate(2026, 3, 14), QTime(21, 30)).toMSecsSinceEpoch();
        TestEnv::writeFile(ImportJournal::markerPath(),
                           "{\"started_at\":" + QByteArray::number(started)
                               + ",\"archive\":\"import/bonsai_export_2026.zip\",\"backup\":\"" + root.toUtf8()
                               + "/backup_before_import.db\"}\n[\"N\",\"photos/bonsai_apres_Apres/p.jpg\"]\n[\"C\"]\n");
        TestEnv::writeFile(root + "/photos/bonsai_apres_Apres/p.jpg", "picture of the import");

        QuestionAnswerer answer(button);
        std::unique_ptr<BonsaiApp> shell = Startup::run();
        QVERIFY(shell);
        QVERIFY(answer.clicked);

        const QString kept = root + "/backup_before_import_2026-03-14_21-30-00.db";
        for (const QString &part : {QString("« bonsai_export_2026.zip »"), QString("14/03/2026 à 21:30"), kept,
                                    QString("enregistrées en entier")})
            QVERIFY2(answer.shownText.contains(part), qPrintable(answer.shownText));
        QVERIFY(QFileInfo(kept).isFile());
        QVERIFY(!QFileInfo::exists(root + "/backup_before_import.db"));
        QVERIFY(!QFileInfo::exists(ImportJournal::markerPath()));
        QCOMPARE(treeNames(), trees);
        // The import's picture stays only when a row names it: none does here.
        QVERIFY(!QFileInfo::exists(root + "/photos/bonsai_apres_Apres/p.jpg"));

        // The next start asks nothing more.
        shell.reset();
        DatabaseCore::instance().close();
        ConfirmDialog::clearQueuedAnswers();
        shell = Startup::run();
        QVERIFY(ConfirmDialog::lastQuestion().isEmpty());
    }
};

} // namespace ormelune

QTEST_MAIN(ormelune::TestStartupInterruptedImport)
#include "test_startup_interrupted_import.moc"
