/*
 * Drives the ReglagesScreen hub by clicks and keys in a Navigator: the counts of its lists, the
 * screens it opens, its imports and exports, and the reminder time. Most tests build a Hub, which
 * prepares the data root, shows the window and waits for the counts; the others make TestEnv and
 * Navigator themselves to control when the database opens and closes. Jobs run on a worker, and
 * many tests replace them with a static task override whose TaskResult, or exception, decides what
 * the hub tells. That override and DatabaseCore are shared by the whole process, so they are reset
 * or closed before the next test.
 */
#include "models/bonsai.h"
#include "platform/external_opener.h"
#include "platform/sqlite_database.h"
#include "repositories/bonsai_repository.h"
#include "repositories/bonsai_writes.h"
#include "screens/settings/reglages_screen.h"
#include "services/transfer/import_export_service.h"
#include "storage/app_paths.h"
#include "storage/database_core.h"
#include "storage/settings_service.h"
#include "support/background_work.h"
#include "support/file_size_limit.h"
#include "support/screenshots.h"
#include "support/test_env.h"
#include "support/window_thread_reads.h"
#include "utils/errors.h"
#include "widgets/app_theme.h"
#include "widgets/confirm_dialog.h"
#include "widgets/navigator.h"
#include "widgets/overlay_dialog.h"
#include "widgets/search_picker_sheet.h"
#include "widgets/snack_bar.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QSemaphore>
#include <QThread>
#include <QTimeEdit>
#include <QToolButton>
#include <QtTest>
#include <atomic>

namespace ormelune {

namespace {

// Puts a two-byte file under import/, creating the folder if needed. That is enough for the hub to
// list it; a test that goes on to choose it also sets a task override, so its content is not read
// as an archive. Without a valid mtime the file keeps the time of its writing.
void putInImport(const QString &name, const QDateTime &mtime = {})
{
    const QString path = AppPaths::toAbsPath(QStringLiteral("import/") + name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("PK");
    // The bytes must reach the file before its time is set, as a later write would bring the
    // modification time back to now.
    f.flush();
    if (mtime.isValid())
        f.setFileTime(mtime, QFileDevice::FileModificationTime);
}

// Waits for the picker to exist under root and gives null if none comes within qWaitFor's default
// time. The pointer is good only while the sheet is open, so tests that open it twice first wait
// for the old one to be gone.
SearchPickerSheet *openSheet(QWidget *root)
{
    SearchPickerSheet *sheet = nullptr;
    return QTest::qWaitFor([&] { return (sheet = root->findChild<SearchPickerSheet *>()) != nullptr; }) ? sheet
                                                                                                        : nullptr;
}

// Rows count from 0 in the order shown. visualRect is in the viewport's coordinates, so the click
// goes to the viewport and not to the list itself. Nothing is scrolled: the row must already be in
// view.
void chooseRow(SearchPickerSheet *sheet, int row)
{
    QListView *list = sheet->listView();
    const QRect r = list->visualRect(list->model()->index(row, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
}

// Without a bar the text is empty, so a comparison with an expected message fails plainly instead
// of reading through a null pointer.
QString snack(QWidget *w)
{
    SnackBar *bar = SnackBar::find(w);
    return bar ? bar->text() : QString();
}

// A hub in a shown window on a fresh data root.
struct Hub
{
    // Declared first, so destroyed last: the window and its pages go before the environment they
    // run in.
    TestEnv env;
    Navigator nav;
    ReglagesScreen *hub = nullptr;

    // The data root must be ready before the hub is built, as the hub reads its counts from the
    // database. The wait at the end means a test starts with the counts in place, and a text it
    // notes then is not a loading state.
    explicit Hub(int width = 1280)
    {
        env.initRoot();
        nav.resize(width, 800);
        hub = new ReglagesScreen;
        nav.push(hub);
        nav.show();
        QVERIFY(QTest::qWaitForWindowExposed(&nav));
        QTRY_VERIFY(!hub->isLoading());
    }
    // The order matters: the override and the queued answers are cleared first so that the next
    // test does not meet them, then the job and the other background work must end, and only then
    // is the database closed under them. The members, window included, are destroyed after this
    // body.
    ~Hub()
    {
        ReglagesScreen::setTaskOverrideForTesting({});
        ConfirmDialog::clearQueuedAnswers();
        QTRY_VERIFY(!hub || !hub->isBusy());
        waitForBackgroundWork();
        DatabaseCore::instance().close();
    }
    void click(const QString &name) { QTest::mouseClick(hub->findChild<QPushButton *>(name), Qt::LeftButton); }
    QString percent() const { return hub->findChild<QLabel *>("progressPercent")->text(); }
    bool overlayShown() const { return hub->findChild<QWidget *>("progressOverlay")->isVisible(); }
};

} // namespace

// Each test starts from its own data root, through Hub or initRoot, so none relies on rows or
// files left by another.
class TestReglagesScreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { AppTheme::apply(*qApp); }

    // The lists' counts are read beside the window, whatever the size of
    // the species sheets: opening the hub runs no statement on its thread.
    void countsAreReadBesideTheWindow()
    {
        TestEnv env;
        env.initRoot();
        {
            auto db = DatabaseCore::instance().database();
            // The tables are emptied first so that the counts are exactly 3 and 1, which also
            // covers the plural and the singular wording. Each species carries a 4000-character
            // sheet, to give the reads some weight.
            db->execute("DELETE FROM espece");
            db->execute("DELETE FROM substrat");
            for (const char *uuid : {"e1", "e2", "e3"})
                db->execute("INSERT INTO espece (uuid, nom, data_json) VALUES (?, ?, ?)",
                            {uuid, QStringLiteral("Espèce ") + uuid, QString(4000, 'x')});
            db->execute("INSERT INTO substrat (uuid, nom) VALUES ('s1', 'Akadama')");
        }
        Navigator nav;
        ReglagesScreen *hub = nullptr;
        {
            // Watches from before the hub is built until its counts are shown, then ends with the
            // block. The statements the test itself runs on this thread, before and after, are
            // therefore not held against the hub.
            WindowThreadReads reads;
            hub = new ReglagesScreen;
            nav.push(hub);
            nav.show();
            QVERIFY(QTest::qWaitForWindowExposed(&nav));
            QTRY_VERIFY(!hub->isLoading());
            QVERIFY2(reads.statements().isEmpty(), qPrintable(reads.text()));
        }
        QCOMPARE(hub->findChild<QLabel *>("especesEntrySubtitle")->text(), "3 espèces disponibles");
        QCOMPARE(hub->findChild<QLabel *>("substratsEntrySubtitle")->text(), "1 substrat enregistré");

        // Back from the substrates' list, where one was added, the hub tells
        // the new count.
        hub->findChild<QPushButton *>("substratsEntry")->click();
        QTRY_VERIFY(nav.currentPage() != hub);
        // Written straight to the database while the list covers the hub: the hub can show 2 only
        // by reading the count again when it comes back.
        DatabaseCore::instance().database()->execute("INSERT INTO substrat (uuid, nom) VALUES ('s2', 'Pouzzolane')");
        waitForBackgroundWork();
        nav.pop();
        QTRY_COMPARE(hub->findChild<QLabel *>("substratsEntrySubtitle")->text(), "2 substrats enregistrés");
        nav.pop();
        waitForBackgroundWork();
        DatabaseCore::instance().close();
    }

    // One hub serves both entries in turn, so the second click also proves that it still answers
    // after a page was popped. The window is never shown here.
    void entriesOpenTheReferenceLists()
    {
        TestEnv env;
        env.initRoot();
        {
            // The navigator and its pages end with this block, before the wait and the close
            // below, so no page is left to use a closed database.
            Navigator nav;
            auto *hub = new ReglagesScreen;
            nav.push(hub);
            const QList<QPair<QString, QString>> entries = {{"substratsEntry", "substratsScreen"},
                                                            {"tacheTypesEntry", "tacheTypesScreen"}};
            for (const auto &[entry, screen] : entries) {
                QTest::mouseClick(hub->findChild<QPushButton *>(entry), Qt::LeftButton);
                QCOMPARE(nav.currentPage()->objectName(), screen);
                nav.pop();
            }
        }
        waitForBackgroundWork();
        DatabaseCore::instance().close();
    }

    // Each row pairs the object name of a button on the hub with the object name of the page it
    // must push. A new entry on the hub needs only a row here.
    void everyEntryPushesItsScreen_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("screen");
        QTest::newRow("aide") << "aideTransfertButton"
                              << "aideTransfertScreen";
        QTest::newRow("pack") << "packImportButton"
                              << "packImportScreen";
        QTest::newRow("guide pdf") << "modeEmploiPdfButton"
                                   << "modeEmploiPdfScreen";
        QTest::newRow("notifications") << "manageNotificationsButton"
                                       << "notificationsScreen";
        QTest::newRow("especes") << "especesEntry"
                                 << "especesScreen";
        QTest::newRow("substrats") << "substratsEntry"
                                   << "substratsScreen";
        QTest::newRow("types") << "tacheTypesEntry"
                               << "tacheTypesScreen";
        QTest::newRow("programmes") << "cultureTemplatesButton"
                                    << "cultureTemplatesScreen";
        QTest::newRow("audit") << "dbAuditEntry"
                               << "dbAuditScreen";
        QTest::newRow("suppressions") << "deletionLogEntry"
                                      << "deletionLogScreen";
        QTest::newRow("rapports") << "importReportsEntry"
                                  << "importReportsScreen";
    }
    // The page is compared right after the click, without waiting: an entry must push its screen
    // at once and leave any slow reading to the screen itself. Each row gets a new Hub, so no page
    // from an earlier row is on the stack.
    void everyEntryPushesItsScreen()
    {
        QFETCH(QString, entry);
        QFETCH(QString, screen);
        Hub h;
        h.click(entry);
        QCOMPARE(h.nav.currentPage()->objectName(), screen);
    }

    void pdfEditorAsksForATreeFirst()
    {
        Hub h;
        h.click("pdfEditorButton");
        QCOMPARE(snack(&h.nav), QStringLiteral("Aucun bonsaï disponible."));
        // The hub is not rebuilt between the two clicks, so the second one must look for trees
        // again instead of keeping the earlier empty answer.
        BonsaiWrites::insertBonsai(Bonsai(QStringLiteral("Pin")));
        h.click("pdfEditorButton");
        chooseRow(openSheet(&h.nav), 0);
        QTRY_COMPARE(h.nav.currentPage()->objectName(), QStringLiteral("pdfEditorScreen"));
        // Once the tree is chosen, the editor holds the keyboard in its body.
        QTRY_VERIFY(h.nav.currentPage()->body()->isAncestorOf(QApplication::focusWidget()));
    }

    // How an import ended decides what the hub does, never the words of a
    // message: a merged collection is reloaded (with what is left to tell),
    // an archive refused or an import undone is explained in the error
    // card, and a failure nobody expected is told in a snack bar.
    void importEndsAreShownByKind_data()
    {
        QTest::addColumn<int>("kind");           // ImportOutcome::Kind, or -1 for an unexpected exception
        QTest::addColumn<QString>("dialogText"); // empty: no error card
        QTest::addColumn<QString>("snackText");
        QTest::addColumn<bool>("reloaded");
        // Used in the rows that show an error card: there the snack bar still holds the message
        // from the start of the import, because the card alone tells how it ended.
        const QString name = "bonsai_delta_2026-01-02T10-00-00.000.zip";
        QTest::newRow("refused archive") << int(ImportOutcome::Kind::Refused)
                                         << "Base manquante dans l’archive. Votre collection n’a pas été modifiée."
                                         << "Import de " + name + "..." << false;
        QTest::newRow("import undone")
            << int(ImportOutcome::Kind::RolledBack)
            << "L’import a échoué : le disque est plein. Votre collection n’a pas été modifiée."
            << "Import de " + name + "..." << false;
        QTest::newRow("committed, tidying left") << int(ImportOutcome::Kind::DoneWithWarnings) << ""
                                                 << "Import avec avertissements : le rangement de quelques fichiers se "
                                                    "terminera au prochain démarrage."
                                                 << true;
        QTest::newRow("done") << int(ImportOutcome::Kind::Done) << ""
                              << "Importation réussie ✅" << true;
        QTest::newRow("unexpected failure") << -1 << ""
                                            << "Erreur pendant Importation : L’enregistrement a échoué." << false;
    }
    void importEndsAreShownByKind()
    {
        QFETCH(int, kind);
        QFETCH(QString, dialogText);
        QFETCH(QString, snackText);
        QFETCH(bool, reloaded);
        Hub h;
        putInImport(QStringLiteral("bonsai_delta_2026-01-02T10-00-00.000.zip"));
        auto *species = h.hub->findChild<QLabel *>("especesEntrySubtitle");
        const QString speciesBefore = species->text();
        // Takes the place of the import on the worker. The values are captured by copy, so the job
        // does not depend on the test function's variables.
        ReglagesScreen::setTaskOverrideForTesting([kind, dialogText](const QString &, ImportExportService &) {
            // What the import merged, as the reload must show it.
            if (kind == int(ImportOutcome::Kind::Done) || kind == int(ImportOutcome::Kind::DoneWithWarnings))
                DatabaseCore::instance().database()->insert("espece",
                                                            Row{{"uuid", "e-importee"}, {"nom", "Espèce importée"}});
            // The row for this case expects "L’enregistrement a échoué." and not these words: the
            // text of an unexpected exception is not what the user is shown.
            if (kind < 0)
                throw std::runtime_error("disque débranché");
            ImportSummary summary;
            // Both successful kinds return through ImportOutcome::done, so this flag is the only
            // thing that tells an import with warnings from a plain one.
            summary.tidyingLeft = kind == int(ImportOutcome::Kind::DoneWithWarnings);
            // The value -1 has already left by the exception above, so only true kinds reach this
            // cast.
            const auto k = ImportOutcome::Kind(kind);
            return ReglagesScreen::TaskResult{{},
                                              k == ImportOutcome::Kind::Refused || k == ImportOutcome::Kind::RolledBack
                                                  ? ImportOutcome::failed(k, dialogText)
                                                  : ImportOutcome::done(summary)};
        });
        h.click("importZipButton");
        chooseRow(openSheet(&h.nav), 0);
        // Only the refused and undone rows have a card. It must be closed here, as the hub stays
        // busy behind it and the wait below would otherwise run out.
        if (!dialogText.isEmpty()) {
            QLabel *text = nullptr;
            QTRY_VERIFY((text = h.nav.findChild<QLabel *>("errorDialogText")) != nullptr);
            QCOMPARE(h.nav.findChild<QLabel *>("errorDialogTitle")->text(), QStringLiteral("Erreur"));
            QCOMPARE(text->text(), dialogText);
            saveScreenshot(&h.nav, QStringLiteral("hub_error_%1").arg(h.nav.width()));
            QVERIFY(h.hub->isBusy()); // until the dialog is closed
            QTest::mouseClick(h.nav.findChild<QPushButton *>("errorDialogOk"), Qt::LeftButton);
        }
        QTRY_VERIFY(!h.hub->isBusy());
        QTRY_VERIFY(!h.hub->isLoading()); // the counts read again after a merge
        QVERIFY(!h.overlayShown());
        // No card may appear when none was expected. Rows that did show one pass either way,
        // whether or not the closed card's label is already gone.
        QVERIFY(!h.nav.findChild<QLabel *>("errorDialogText") || !dialogText.isEmpty());
        QCOMPARE(snack(&h.nav), snackText);
        if (kind == int(ImportOutcome::Kind::DoneWithWarnings))
            saveScreenshotAtWidths(&h.nav, "hub_import_warnings");
        // The override added a species for the two merged kinds, so the subtitle's count differs
        // from the one noted at the start only if the hub read it again.
        QCOMPARE(species->text() != speciesBefore, reloaded);
    }

    // A long refusal (an archive naming what it refused) is shown whole:
    // the card grows with it, and beyond the window it scrolls instead of
    // cutting the text.
    void longRefusalIsShownWhole_data()
    {
        // The repeated sentence has 55 characters: 12 repeats give 660, which the card must show
        // without scrolling at both widths, and 120 give 6600, which must overflow the
        // 800-pixel-high window.
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("repeats");
        QTest::addColumn<bool>("scrolls");
        QTest::newRow("grows, 1280") << 1280 << 12 << false;
        QTest::newRow("grows, 600") << 600 << 12 << false;
        QTest::newRow("scrolls, 600") << 600 << 120 << true;
    }
    void longRefusalIsShownWhole()
    {
        QFETCH(int, width);
        QFETCH(int, repeats);
        QFETCH(bool, scrolls);
        Hub h(width);
        putInImport(QStringLiteral("a.zip"));
        const QString reason =
            "Archive refusée : " + QString("son contenu ne correspond plus à sa somme de contrôle. ").repeated(repeats)
            + "Votre collection n’a pas été modifiée.";
        ReglagesScreen::setTaskOverrideForTesting([reason](const QString &, ImportExportService &) {
            return ReglagesScreen::TaskResult{{}, ImportOutcome::failed(ImportOutcome::Kind::Refused, reason)};
        });
        h.click("importZipButton");
        chooseRow(openSheet(&h.nav), 0);
        QLabel *text = nullptr;
        QTRY_VERIFY((text = h.nav.findChild<QLabel *>("errorDialogText")) != nullptr);
        auto *dialog = h.nav.findChild<OverlayDialog *>("errorDialog");
        // Sizes are compared only once the card is visible, as its layout is not settled before.
        QTRY_VERIFY(dialog->isVisible());
        auto *scroll = h.nav.findChild<QScrollArea *>("errorDialogScroll");
        QVERIFY(dialog->panelGeometry().height() <= h.nav.height());
        // Every line of the message can be read: the label is as tall as its
        // text needs, and what the card cannot show is reached by scrolling.
        QTRY_VERIFY(text->height() >= text->heightForWidth(text->width()));
        // A scroll bar whose maximum is 0 has nothing to scroll, so this one comparison checks
        // both directions: long text must scroll and shorter text must not.
        QCOMPARE(scroll->verticalScrollBar()->maximum() > 0, scrolls);
        if (!scrolls)
            QVERIFY(scroll->viewport()->height() >= text->height());
        saveScreenshot(&h.nav, QStringLiteral("hub_long_error_%1_%2").arg(width).arg(repeats));
        QTest::mouseClick(h.nav.findChild<QPushButton *>("errorDialogOk"), Qt::LeftButton);
        QTRY_VERIFY(!h.hub->isBusy());
    }

    // The overlay follows the job, blocks the hub, and the window asks before
    // closing mid-import.
    void overlayFollowsTheJob()
    {
        Hub h;
        saveScreenshot(&h.nav, QStringLiteral("hub_%1").arg(h.nav.width()));
        // The semaphore starts at 0, so each run stops at acquire until the test releases it,
        // which holds the overlay still for the checks. The same gate serves the export and then
        // the import, one release for each. The job shares ownership, so the gate lives as long as
        // a run may need it.
        auto gate = std::make_shared<QSemaphore>();
        int runs = 0;
        ReglagesScreen::setTaskOverrideForTesting([gate, &runs](const QString &title, ImportExportService &s) {
            ++runs;
            s.progress().setRange(0, 1000);
            s.progress().setValue(456, QStringLiteral("Photos : 456 / 1000"));
            gate->acquire();
            // An export returns its archive; an import how it ended.
            if (title == QLatin1String("Importation"))
                return ReglagesScreen::TaskResult{{}, ImportOutcome::done({})};
            return ReglagesScreen::TaskResult{QStringLiteral("/tmp/x.zip"), {}};
        });
        h.click("exportZipButton");
        QVERIFY(h.overlayShown());
        // 456 of 1000 is 45.6 %, shown as 45: the percentage is cut, not rounded, so it cannot
        // announce 100 % early. The bar below keeps the job's own value, 456.
        QTRY_COMPARE(h.percent(), QStringLiteral("45%"));
        QCOMPARE(h.hub->findChild<QLabel *>("progressMessage")->text(), QStringLiteral("Exportation ZIP en cours..."));
        // The stage and its counts, as the job told them.
        QCOMPARE(h.hub->findChild<QLabel *>("progressStage")->text(), QStringLiteral("Photos : 456 / 1000"));
        QCOMPARE(h.hub->findChild<QProgressBar *>("progressBar")->value(), 456);
        saveScreenshot(&h.nav, "hub_overlay_1280");
        h.nav.resize(600, 800);
        saveScreenshot(&h.nav, "hub_overlay_600");
        // A second job asked for while the first runs must not start, neither now nor once the
        // first ends: runs must still be 1 after the release.
        QTest::mouseClick(h.hub->findChild<QPushButton *>("exportDeltaButton"), Qt::LeftButton);
        QCOMPARE(h.nav.currentPage(), h.hub);
        gate->release();
        QTRY_VERIFY(!h.hub->isBusy());
        QCOMPARE(runs, 1);
        QCOMPARE(snack(&h.nav), QStringLiteral("Exportation ZIP réussie ✅"));
        saveScreenshotAtWidths(&h.nav, "hub_after_export");
        QCOMPARE(ReglagesScreen::percentFor(1.0), 100);
        // A ratio above 1 is held at 100, so a job that counts past its announced range does not
        // show 170 %.
        QCOMPARE(ReglagesScreen::percentFor(1.7), 100);

        putInImport(QStringLiteral("a.zip"));
        h.click("importZipButton");
        chooseRow(openSheet(&h.nav), 0);
        QTRY_VERIFY(h.hub->isBusy());
        // The answer is queued before the close, because the question would otherwise wait for a
        // user. Refusing must keep the window open, and the import goes on to its normal end.
        ConfirmDialog::queueAnswer(false);
        h.nav.close();
        QVERIFY(h.nav.isVisible());
        gate->release();
        QTRY_VERIFY(!h.hub->isBusy());
        QCOMPARE(snack(&h.nav), QStringLiteral("Importation réussie ✅"));
        h.nav.close(); // nothing running: no question
        QVERIFY(!h.nav.isVisible());
    }

    // While a job writes, the whole window holds still: neither the keys
    // (Tab then Space reached the app bar's back button) nor a click leave
    // the hub or reach anything under the overlay.
    void aRunningJobBlocksTheWholeWindow()
    {
        TestEnv env;
        env.initRoot();
        {
            Navigator nav;
            nav.resize(1000, 700);
            // A page below the hub gives the back button something to do: leaving the hub would
            // bring the count from 2 to 1, which the checks would see.
            nav.push(new ScreenPage(QStringLiteral("Accueil")));
            auto *hub = new ReglagesScreen;
            nav.push(hub);
            nav.show();
            QVERIFY(QTest::qWaitForWindowExposed(&nav));
            auto gate = std::make_shared<QSemaphore>();
            ReglagesScreen::setTaskOverrideForTesting([gate](const QString &, ImportExportService &) {
                gate->acquire();
                return ReglagesScreen::TaskResult{};
            });
            // A failed check still lets the job end.
            const auto release = qScopeGuard([gate] {
                // The guard is declared after nav and so runs before the hub is destroyed, while
                // the job can still end. When every check passes the gate was already released;
                // this second release only adds a permit that nobody takes.
                gate->release();
                ReglagesScreen::setTaskOverrideForTesting({});
            });
            QTest::mouseClick(hub->findChild<QPushButton *>("exportZipButton"), Qt::LeftButton);
            QVERIFY(hub->isBusy());
            auto *back = hub->findChild<QToolButton *>("appBarBack");
            QVERIFY(back->isVisible());

            // Moves of the focus are mixed with the keys that press a button, and the checks
            // follow each key, so a failure shows at the key that got through.
            const QList<Qt::Key> keys = {Qt::Key_Tab,    Qt::Key_Space,   Qt::Key_Tab,   Qt::Key_Tab,
                                         Qt::Key_Return, Qt::Key_Backtab, Qt::Key_Space, Qt::Key_Escape};
            for (Qt::Key key : keys) {
                // When no widget holds the focus, the key goes to the window itself, as it would
                // from a real keyboard.
                QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : &nav;
                QTest::keyClick(target, key);
                QCOMPARE(nav.currentPage(), hub);
                QVERIFY(QApplication::focusWidget() != back);
            }
            back->setFocus(); // even with the focus on it, the button does nothing
            QTest::keyClick(back, Qt::Key_Space);
            QTest::mouseClick(back, Qt::LeftButton);
            QTest::mouseClick(hub->findChild<QPushButton *>("especesEntry"), Qt::LeftButton);
            QCOMPARE(nav.currentPage(), hub);
            QCOMPARE(nav.count(), 2);

            gate->release();
            QTRY_VERIFY(!hub->isBusy());
            QTest::mouseClick(back, Qt::LeftButton); // the job over, the window answers again
            QCOMPARE(nav.count(), 1);
        }
        waitForBackgroundWork();
        DatabaseCore::instance().close();
    }

    // The start-up's check of the data finds repairs to make while an import
    // holds the collection on its worker. The window does not stop to wait
    // for the import (it used to, for up to 5 s, then gave up the repairs):
    // they are left for the next open, which makes them.
    void dataCheckDuringAnImportLeavesTheWindowFree()
    {
        TestEnv env;
        env.initRoot();
        DatabaseCore &core = DatabaseCore::instance();
        // A stray space in a stored uuid: only the scans of whole tables
        // find it.
        core.database()->execute("INSERT INTO bonsai (uuid, nom, pot_uuid) VALUES ('b1', 'Pin', 'p1 ')");
        // Closing and reopening makes the opening meet a row that is already stored. The start-up
        // opening leaves the scans of whole tables for finishDeferredRepairs, which the test calls
        // later, at the moment it chooses.
        core.close();
        core.initForStartup();
        // The log line written when the space is trimmed. It must be absent while the import runs
        // and after it ends, and present only after the next open.
        const QString repaired = QStringLiteral("✂️ [DB] UUID trimé bonsai.pot_uuid : 1 ligne(s)");
        {
            Navigator nav;
            nav.resize(1000, 700);
            auto *hub = new ReglagesScreen;
            nav.push(hub);
            nav.show();
            QVERIFY(QTest::qWaitForWindowExposed(&nav));
            QTRY_VERIFY(!hub->isLoading());
            putInImport(QStringLiteral("a.zip"));

            // The import holds its transaction until the test lets it go, or
            // until the interface thread waits for it.
            struct Held
            {
                // The three flags pass between the worker and the interface thread, hence atomics.
                // open says that the transaction is held, released lets it end, and
                // interfaceWaited records the wait that must not happen.
                std::atomic_bool open{false};
                std::atomic_bool released{false};
                std::atomic_bool interfaceWaited{false};
            };
            auto held = std::make_shared<Held>();
            ReglagesScreen::setTaskOverrideForTesting([held](const QString &, ImportExportService &) {
                auto db = DatabaseCore::instance().database();
                Transaction tx(*db);
                held->open = true;
                while (!held->released) {
                    // A statement waiting here means that the interface thread is stopped behind
                    // this transaction. Leaving the loop commits and frees it, so the test fails
                    // on its check below instead of hanging.
                    if (db->waitingStatements() > 0) {
                        held->interfaceWaited = true;
                        break;
                    }
                    QThread::msleep(2);
                }
                tx.commit();
                return ReglagesScreen::TaskResult{{}, ImportOutcome::done({})};
            });
            const auto release = qScopeGuard([held] {
                held->released = true;
                ReglagesScreen::setTaskOverrideForTesting({});
            });

            QTest::mouseClick(hub->findChild<QPushButton *>("importZipButton"), Qt::LeftButton);
            chooseRow(openSheet(&nav), 0);
            // The repairs must be asked for while the transaction is held; earlier, they would
            // find the collection free and simply be made.
            QTRY_VERIFY(held->open);
            // What start-up asks once the home page is shown.
            core.finishDeferredRepairs();
            // Either end stops the wait: the interface thread was caught waiting, or the log says
            // that the repairs were put off. The next check then tells which of the two it was.
            QTRY_VERIFY(held->interfaceWaited
                        || env.log().has(Log::Channel::Console, QStringLiteral("⏳ [DB] Réparations différées")));
            QVERIFY2(!held->interfaceWaited, "the interface thread waited for the import");
            QVERIFY(!env.log().has(Log::Channel::Console, repaired));

            held->released = true;
            QTRY_VERIFY(!hub->isBusy());
            QTRY_VERIFY(!hub->isLoading());
            QCOMPARE(snack(&nav), QStringLiteral("Importation réussie ✅"));
            // The end of the import does not start the repairs either: the row stays as it is
            // until the database is opened again.
            QVERIFY(!env.log().has(Log::Channel::Console, repaired));
        }
        core.close();
        core.init();
        // The environment's log lives through the close and the reopening. All its lines are
        // printed on failure, as a missing repair says nothing by itself.
        QVERIFY2(env.log().has(Log::Channel::Console, repaired),
                 qPrintable(env.log().lines(Log::Channel::Console).join('\n')));
        core.close();
    }

    // Pictures the archive lists but does not hold: the hub says how many,
    // not a plain success.
    void importWithMissingPicturesSaysSo()
    {
        Hub h;
        const Bonsai tree(QStringLiteral("Pin"));
        BonsaiWrites::insertBonsai(tree);
        const QString uuid = tree.uuid();
        auto db = DatabaseCore::instance().database();
        // The row names a picture for which no file is ever written, so the export lists it
        // without having its content.
        db->insert("photo",
                   Row{{"uuid", "ph-perdue"},
                       {"path", "photos/bonsai_x_Pin/perdue.jpg"},
                       {"type", "bonsai"},
                       {"bonsai_uuid", uuid},
                       {"updated_at", qint64(9)}});
        const QString archive = ImportExportService().exportAll();
        // Forgotten after the export, so that when the archive comes back the picture is new to
        // the collection and not one it already lists.
        db->execute("DELETE FROM photo");
        QDir().mkpath(AppPaths::toAbsPath(QStringLiteral("import")));
        // The real archive is moved where the hub looks, under its own name. rename neither
        // creates the folder, hence the mkpath, nor replaces an existing file, hence the check. No
        // override is set here: the import that follows is the real one and gets a longer wait.
        QVERIFY(QFile::rename(archive, AppPaths::toAbsPath(QStringLiteral("import/") + QFileInfo(archive).fileName())));

        h.click("importZipButton");
        chooseRow(openSheet(&h.nav), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!h.hub->isBusy(), 20000);
        QCOMPARE(snack(&h.nav),
                 QStringLiteral("Import avec problèmes : 1 photo manquait dans l’archive et n’a pas "
                                "été importée. Le détail est dans « Rapports d’import »."));
    }

    // By keyboard: Return in the picker takes the newest archive (the only
    // one, or the first listed) without moving first, and once the import
    // is done the keyboard is back on "Importer un fichier .zip".
    void importByKeyboard_data()
    {
        QTest::addColumn<QStringList>("archives");
        // In both rows the newest archive comes last, as the check on archives.last() needs. For
        // the pair, 2026-01-02 must win over 2025-12-01 although it is written second.
        QTest::newRow("one archive") << QStringList{"bonsai_export_2025-12-01T09-00-00.000.zip"};
        QTest::newRow("newest of two") << QStringList{"bonsai_export_2025-12-01T09-00-00.000.zip",
                                                      "bonsai_delta_2026-01-02T09-00-00.000.zip"};
    }
    void importByKeyboard()
    {
        QFETCH(QStringList, archives);
        Hub h;
        for (const QString &name : archives)
            putInImport(name);
        ReglagesScreen::setTaskOverrideForTesting([](const QString &, ImportExportService &) {
            return ReglagesScreen::TaskResult{{}, ImportOutcome::done(ImportSummary{})};
        });
        auto *button = h.hub->findChild<QPushButton *>("importZipButton");
        button->setFocus(Qt::TabFocusReason);
        QTest::keyClick(button, Qt::Key_Return);
        SearchPickerSheet *sheet = openSheet(&h.nav);
        QVERIFY(sheet);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(sheet->searchField()));
        // The first row is highlighted before any key is pressed, which is what lets Return alone
        // choose it.
        QCOMPARE(sheet->highlightedRow(), 0);
        if (screenshotsWanted() && archives.size() > 1) {
            saveScreenshotAtWidths(&h.nav, QStringLiteral("import_picker_first_highlighted"));
            // The screenshots change the window's size and may take the focus away; both are put
            // back so that Return goes to the search field with or without screenshots.
            h.nav.resize(1280, 800);
            sheet->searchField()->setFocus(Qt::OtherFocusReason);
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        // Names the archive that was taken, so a wrong row shows here even though both would end
        // in the same success message.
        QCOMPARE(snack(&h.nav), "Import de " + archives.last() + "...");
        QTRY_VERIFY(!h.hub->isBusy());
        QCOMPARE(snack(&h.nav), QStringLiteral("Importation réussie ✅"));
        QTRY_COMPARE(QApplication::focusWidget(), button);
    }

    // The message names the archive written and offers to open it or to
    // show the folder that holds it; Return only closes it.
    void realExportWritesItsArchive()
    {
        Hub h;
        // Paths handed to the opener are recorded for the checks below. The guard after it turns
        // recording off even if a check fails, as the setting is static.
        ExternalOpener::setRecordingForTesting(true);
        const auto stopRecording = qScopeGuard([] { ExternalOpener::setRecordingForTesting(false); });
        const QDir exports(AppPaths::toAbsPath(QStringLiteral("exports")));
        // A failed check inside returns from the lambda only: `texts` then
        // stays empty and the comparisons below fail.
        const auto exportAndAnswer = [&h](const char *button, QStringList &texts) {
            h.click("exportZipButton");
            QTRY_VERIFY_WITH_TIMEOUT(!h.hub->isBusy(), 20000);
            OverlayDialog *done = nullptr;
            QTRY_VERIFY((done = h.nav.findChild<OverlayDialog *>("exportDoneDialog")) && done->isVisible());
            if (screenshotsWanted() && QLatin1String(button) == QLatin1String("writtenFileOpen"))
                saveScreenshotAtWidths(&h.nav, "export_done");
            // The texts are copied before the answer, because the labels are destroyed with the
            // dialog.
            texts = QStringList{done->findChild<QLabel *>("writtenFileTitle")->text(),
                                done->findChild<QLabel *>("writtenFileName")->text(),
                                done->findChild<QLabel *>("writtenFileFolder")->text()};
            // A null name stands for the answer by keyboard, any other for a click on the button
            // of that name.
            if (button) {
                QTest::mouseClick(done->findChild<QPushButton *>(button), Qt::LeftButton);
            } else {
                // By keyboard: "Fermer" holds it, and Return only closes.
                QTRY_COMPARE(QApplication::focusWidget(), done->findChild<QPushButton *>("writtenFileClose"));
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            }
            // Waits until the dialog is destroyed and not just hidden, so the next export cannot
            // find this one in place of its own.
            QTRY_VERIFY(!h.nav.findChild<OverlayDialog *>("exportDoneDialog"));
        };
        QStringList shown;
        exportAndAnswer(nullptr, shown);
        QVERIFY(!shown.isEmpty());
        QCOMPARE(ExternalOpener::recordedForTesting(), QStringList{});
        // The first export's archive is removed so that the next run leaves exactly one, which can
        // then be compared by name.
        for (const QString &f : exports.entryList({"*.zip"}, QDir::Files))
            QVERIFY(QFile::remove(exports.absoluteFilePath(f)));
        exportAndAnswer("writtenFileOpen", shown);
        const QStringList archives = exports.entryList({"*.zip"}, QDir::Files);
        QCOMPARE(archives.size(), 1);
        QCOMPARE(shown,
                 (QStringList{"Exportation ZIP réussie ✅", archives.first(),
                              "Dossier : " + QDir::toNativeSeparators(exports.absolutePath())}));
        QCOMPARE(ExternalOpener::recordedForTesting(), QStringList{exports.absoluteFilePath(archives.first())});

        // Recording is turned on again so that the list starts afresh: the last check expects the
        // folder alone, without the archive opened before.
        ExternalOpener::setRecordingForTesting(true);
        exportAndAnswer("writtenFileShowFolder", shown);
        QVERIFY(!shown.isEmpty());
        QCOMPARE(ExternalOpener::recordedForTesting(), QStringList{exports.absolutePath()});
    }

    // Newest first by the time in the name, else by modification time; only
    // files ending in .zip, whatever the case.
    void archivesAreOfferedNewestFirst()
    {
        Hub h;
        h.click("importZipButton");
        QCOMPARE(snack(&h.nav), QStringLiteral("Aucun fichier ZIP trouvé dans le dossier import/"));
        putInImport(QStringLiteral("bonsai_export_2025-12-01T09-00-00.000.zip"));
        putInImport(QStringLiteral("bonsai_delta_2026-01-02T09-00-00.000.zip"));
        // This name holds no time, so the modification time is used: 15 December 2025 falls
        // between the two dated archives and puts the file second. Its capitals also check that
        // the ending is matched whatever the case.
        putInImport(QStringLiteral("copie.ZIP"), QDateTime(QDate(2025, 12, 15), QTime(8, 0)));
        putInImport(QStringLiteral("notes.txt"));
        // A folder whose name ends in .zip must be left out like the text file: the ending alone
        // is not enough.
        QDir().mkpath(AppPaths::toAbsPath(QStringLiteral("import/dossier.zip")));
        QStringList names;
        for (const auto &a : ReglagesScreen::importArchives())
            names << a.name;
        const QStringList expected = {"bonsai_delta_2026-01-02T09-00-00.000.zip", "copie.ZIP",
                                      "bonsai_export_2025-12-01T09-00-00.000.zip"};
        QCOMPARE(names, expected);
        for (int width : {1280, 600}) {
            h.nav.resize(width, 800);
            h.click("importZipButton");
            SearchPickerSheet *sheet = openSheet(&h.nav);
            QCOMPARE(sheet->shownLabels(), expected);
            saveScreenshot(&h.nav, QStringLiteral("hub_archives_%1").arg(width));
            // Escape closes the picker without choosing, so no job may have started by the end of
            // the loop.
            QTest::keyClick(sheet, Qt::Key_Escape);
            QTRY_VERIFY(!h.nav.findChild<SearchPickerSheet *>());
        }
        QVERIFY(!h.hub->isBusy());
    }

    void treePickerAndReminderTime()
    {
        Hub h(600);
        saveScreenshot(&h.nav, QStringLiteral("hub_%1").arg(h.nav.width()));
        h.click("exportBonsaiButton");
        QCOMPARE(snack(&h.nav), QStringLiteral("Aucun bonsaï disponible pour l’export."));
        // Added out of order to check the sorting, which ignores case and accents: "erable" and
        // "Érable" stay together before "Zelkova". By plain character codes, "Zelkova" would come
        // first and "Érable" last.
        for (const char *nom : {"Érable", "Zelkova", "erable"})
            BonsaiWrites::insertBonsai(Bonsai(QString::fromUtf8(nom)));
        h.click("exportBonsaiButton");
        SearchPickerSheet *sheet = openSheet(&h.nav);
        QCOMPARE(sheet->shownLabels(), QStringList({"erable", "Érable", "Zelkova"}));
        QTest::keyClick(sheet, Qt::Key_Escape);
        QTRY_VERIFY(!h.nav.findChild<SearchPickerSheet *>());
        QVERIFY(!h.hub->isBusy());

        auto *button = h.hub->findChild<QPushButton *>("notifTimeButton");
        QCOMPARE(button->text(), QStringLiteral("09:00"));
        button->click();
        QTimeEdit *edit = nullptr;
        QTRY_VERIFY((edit = h.nav.findChild<QTimeEdit *>("notifTimeEdit")) != nullptr);
        edit->setTime(QTime(7, 30));
        QTest::mouseClick(h.nav.findChild<QPushButton *>("notifTimeOk"), Qt::LeftButton);
        QTRY_COMPARE(button->text(), QStringLiteral("07:30"));
        // Both the button and the stored setting must follow, so a time that is shown but not
        // saved fails here.
        QCOMPARE(SettingsService::getNotifTime(), QTime(7, 30));

        // A time that the full disk kept from being saved is reported and not shown.
        QTRY_VERIFY(!h.nav.findChild<QTimeEdit *>("notifTimeEdit"));
        button->click();
        QTRY_VERIFY((edit = h.nav.findChild<QTimeEdit *>("notifTimeEdit")) != nullptr);
        edit->setTime(QTime(6, 15));
        {
            // The limit makes the saving fail and ends with this block, so it does not weigh on
            // the checks and the teardown that follow.
            FileSizeLimit full(16);
            QTest::mouseClick(h.nav.findChild<QPushButton *>("notifTimeOk"), Qt::LeftButton);
            QTRY_VERIFY(snack(&h.nav).startsWith(QStringLiteral("L’heure des rappels n’a pas été enregistrée : ")));
        }
        // The refused 06:15 must appear neither on the button nor in the settings: both keep the
        // last time that was really saved.
        QCOMPARE(button->text(), QStringLiteral("07:30"));
        QCOMPARE(SettingsService::getNotifTime(), QTime(7, 30));
    }
};

} // namespace ormelune

// The class with Q_OBJECT is declared in this .cpp, so its generated .moc has to be included here,
// after the class is complete.
QTEST_MAIN(ormelune::TestReglagesScreen)
#include "test_reglages_screen.moc"
