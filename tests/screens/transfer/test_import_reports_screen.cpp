/*
 * Drives the list of import reports and the detail page it opens with simulated clicks and keys,
 * then compares the French texts they show. Reports are built in memory by small helpers and
 * either stored in a test folder, through DbSnapshotService or as raw bytes, or handed straight to
 * the detail page. The Fixture holds the environment, the navigator and the list screen; files a
 * test wants in the first listing must be on disk before open() is called. Loading, deleting and
 * opening finish later than the click that starts them, so the tests wait on isLoading(),
 * isOpening() or the current page before they check anything. Widgets are found by object name, so
 * renaming one in the screens breaks these tests.
 */
#include "screens/transfer/import_report_detail_screen.h"
#include "screens/transfer/import_reports_screen.h"
#include "services/transfer/db_snapshot_service.h"
#include "storage/app_file.h"
#include "support/screenshots.h"
#include "support/test_env.h"
#include "widgets/app_theme.h"
#include "widgets/confirm_dialog.h"
#include "widgets/navigator.h"
#include "widgets/pill_badge.h"
#include "widgets/snack_bar.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QtTest>

namespace ormelune {

namespace {

// Gives every row the time 1, which a later test looks for in the stored JSON. The names map goes
// from uuid to display name; a row left out of it is shown by a shortened uuid.
TableSnapshot table(const QString &name, const QStringList &uuids, const QHash<QString, QString> &names = {})
{
    TableSnapshot t;
    t.table = name;
    for (const QString &uuid : uuids)
        t.add(uuid, 1);
    t.names = names;
    return t;
}

// The capture time is fixed, so two calls with the same arguments give the same snapshot. The
// comparison of an opened report with a freshly built troubled() needs that.
DbSnapshot snapshot(const QString &label, const QList<TableSnapshot> &tables, const QStringList &errors = {},
                    const QStringList &warnings = {})
{
    DbSnapshot s;
    s.label = label;
    s.capturedAt = QDateTime(QDate(2026, 3, 10), QTime(14, 5));
    s.tables = tables;
    s.integrityErrors = errors;
    s.integrityWarnings = warnings;
    return s;
}

// A report with nothing to complain about: three identical snapshots of an empty bonsai table and
// one diff with no findings. Tests add their own finding through diffs.first(), so that single
// diff has to stay. The id also decides the file name: "1000" is stored as import_1000.json.
ImportReport report(const QString &id, const QDateTime &at)
{
    ImportReport r;
    r.id = id;
    r.importedAt = at;
    // The loop runs over pointers so that the assignment reaches the report's own members; a list
    // of values would only fill copies.
    for (DbSnapshot *s : {&r.source, &r.before, &r.after})
        *s = snapshot("s", {table("bonsai", {})});
    TableDiff d;
    d.table = "bonsai";
    r.diffs = {d};
    return r;
}

// An import that lost things: six pots that never arrived (two of them
// named), a tree the merge removed, a newer species left behind.
ImportReport troubled()
{
    ImportReport r;
    r.id = "2000";
    r.importedAt = QDateTime(QDate(2026, 3, 12), QTime(9, 7));
    // Six is one more than the five entries a section shows at first, so the button for the rest
    // appears. The uuids share their first eight characters and therefore all shorten to the same
    // text.
    const QStringList pots = {"pot-aaaa-0001", "pot-aaaa-0002", "pot-aaaa-0003",
                              "pot-aaaa-0004", "pot-aaaa-0005", "pot-aaaa-0006"};
    // Adds up to 8 entities (6 pots, 1 bonsai, 1 espece) and one integrity error, the figures the
    // summary line is checked against.
    r.source = snapshot("source",
                        {table("pot", pots, {{"pot-aaaa-0001", "Bol bleu"}, {"pot-aaaa-0002", "Ovale"}}),
                         table("bonsai", {"b1"}), table("espece", {"e1"}, {{"e1", "Pin noir"}})},
                        {"[Travail→Bonsaï] « bonsaï inconnu » (12/03/2025) — son bonsaï n’existe plus"});
    // Holds 3 entities (no pot, 2 bonsai, 1 espece) and one warning. "gone" is named in this
    // snapshot alone, so its name can come from nowhere else.
    r.before = snapshot(
        "avant", {table("pot", {}), table("bonsai", {"b1", "gone"}, {{"gone", "Érable"}}), table("espece", {"e1"})}, {},
        {"[Bonsaï→Pot] « Érable » : son pot n’existe plus"});
    // The species is "Pin" here and "Pin noir" in the source, which lets the test tell which
    // snapshot the displayed name was taken from.
    r.after = snapshot("après", {table("pot", {}), table("bonsai", {"b1"}), table("espece", {"e1"}, {{"e1", "Pin"}})});
    // The diffs are filled in by hand, not computed from the snapshots above. When a row is added
    // or removed there, the counts and uuid lists here must be changed to match.
    TableDiff pot;
    pot.table = "pot";
    pot.sourceCount = 6;
    pot.notMergedFromSource = pots;
    TableDiff bonsai;
    bonsai.table = "bonsai";
    bonsai.sourceCount = 1;
    bonsai.beforeCount = 2;
    bonsai.afterCount = 1;
    bonsai.removedFromBefore = {"gone"};
    bonsai.localKept = {"b1"};
    TableDiff espece;
    espece.table = "espece";
    espece.sourceCount = espece.beforeCount = espece.afterCount = 1;
    espece.updateMissed = {"e1"};
    r.diffs = {bonsai, espece, pot};
    return r;
}

// Member order matters: env comes first because root is initialised from it and dir from root, and
// nav is destroyed before env. The screen pointer is null until open() has run, and the tile and
// message helpers use it unchecked.
struct Fixture
{
    TestEnv env;
    QString root = env.initRoot();
    QString dir = root + "/import_reports/";
    Navigator nav;
    ImportReportsScreen *screen = nullptr;

    Fixture()
    {
        // Queued answers belong to the dialog class, not to one test. They are cleared here and in
        // the destructor, so an answer left over when a check ends a test early cannot reply to a
        // dialog in the next one.
        ConfirmDialog::clearQueuedAnswers();
        nav.resize(1280, 800);
        nav.push(new ScreenPage("Réglages"));
        nav.show();
    }
    ~Fixture() { ConfirmDialog::clearQueuedAnswers(); }
    // Pushes a new list screen and runs the event loop until its first load is over. By default a
    // timeout here marks the test as failed but returns from this helper only.
    void open()
    {
        screen = new ImportReportsScreen;
        nav.push(screen);
        QTRY_VERIFY(!screen->isLoading());
    }
    QWidget *tile(const QString &id) { return screen->findChild<QWidget *>("reportTile_" + id); }
    // Returns the ids of the tiles shown, in screen order. The positions are compared because
    // findChildren gives no promise about layout order; the comparison looks each tile up again by
    // its id, so ids must be unique in a test.
    QStringList tileIds()
    {
        QStringList ids;
        // The prefix "reportTile_" is 11 characters long, hence mid(11) below: "reportTile_2000"
        // gives "2000".
        for (QWidget *w : screen->findChildren<QWidget *>(QRegularExpression("^reportTile_")))
            if (w->isVisibleTo(screen))
                ids << w->objectName().mid(11);
        // Top to bottom, as the user reads them.
        std::sort(ids.begin(), ids.end(), [this](const QString &a, const QString &b) {
            return tile(a)->mapTo(screen, QPoint()).y() < tile(b)->mapTo(screen, QPoint()).y();
        });
        return ids;
    }
    // An empty string stands for a hidden label as well as a blank one, so a caller can check that
    // no message is shown. The label itself must exist.
    QString message()
    {
        auto *m = screen->findChild<QLabel *>("reportsMessage");
        return m->isVisibleTo(screen) ? m->text() : QString();
    }
    // Searches below the given widget only, which keeps a lookup on the detail page apart from the
    // list. The result is null when nothing matches, and some checks use that to prove a widget
    // was not built.
    template <typename T>
    T *in(QWidget *w, const QString &name)
    {
        return w->findChild<T *>(name);
    }
    void shot(const QString &name) { saveScreenshotAtWidths(&nav, name); }
};

} // namespace

// Qt Test runs each private slot as a test, apart from initTestCase, which runs once before them,
// and the slot ending in _data, which supplies the rows for the test of the same name.
class TestImportReportsScreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { AppTheme::apply(*qobject_cast<QApplication *>(QCoreApplication::instance())); }

    // Follows one report from the list through the three tabs of its detail page and back. The
    // steps build on each other: later checks expect the sections opened by earlier clicks.
    void listSkipsUnreadableFilesAndOpensAReport()
    {
        Fixture f;
        DbSnapshotService::saveReport(report("1000", QDateTime(QDate(2026, 3, 9), QTime(8, 4))));
        DbSnapshotService::saveReport(troubled());
        // A report cut short and one edited by hand stand between the two.
        AppFile::writeBytes(f.dir + "import_1500.json", troubled().toJson().chopped(40));
        // This one is well-formed JSON with a date that cannot be read, whereas the file above
        // breaks off before its JSON ends.
        AppFile::writeBytes(f.dir + "import_1600.json", "{\"id\":\"1600\",\"importedAt\":\"hier\"}");
        f.open();

        // Newest first: 12 March stands before 9 March, and neither damaged file gets a tile or
        // keeps the load from finishing.
        QCOMPARE(f.tileIds(), (QStringList{"2000", "1000"}));
        QVERIFY(f.env.log().hasAnywhere("⚠️ [snapshot] Rapport ignoré " + f.dir + "import_1500.json"));
        QCOMPARE(f.in<QLabel>(f.tile("2000"), "reportDate")->text(), QString("12/03/2026 09:07"));
        QCOMPARE(f.in<QLabel>(f.tile("2000"), "reportStatus")->text(), QString("Problèmes détectés"));
        QCOMPARE(f.in<QLabel>(f.tile("1000"), "reportStatus")->text(), QString("Import propre"));
        f.shot("reports_list");

        // A report changed on disk after the list was read is refused, and
        // the list stays.
        const QByteArray stored = AppFile::readBytes(f.dir + "import_2000.json");
        // The first 100 bytes are no complete JSON document. The full bytes are kept in "stored"
        // so that the same tile can be tried again afterwards.
        AppFile::writeBytes(f.dir + "import_2000.json", stored.left(100));
        QTest::mouseClick(f.tile("2000"), Qt::LeftButton);
        QTRY_VERIFY(!f.screen->isOpening());
        QCOMPARE(f.nav.currentPage(), f.screen);
        QVERIFY(SnackBar::find(&f.nav)->text().startsWith("Ouverture du rapport impossible : La lecture a échoué."));
        // The list is not refreshed after the file is put back; the existing tile opens it,
        // because the detail is read from disk at the click.
        AppFile::writeBytes(f.dir + "import_2000.json", stored);

        QTest::mouseClick(f.tile("2000"), Qt::LeftButton);
        QTRY_VERIFY(qobject_cast<ImportReportDetailScreen *>(f.nav.currentPage()));
        auto *detail = qobject_cast<ImportReportDetailScreen *>(f.nav.currentPage());
        // Compares the whole report, so a field that got lost on the way to JSON and back would
        // show up here even if no label displays it.
        QVERIFY(detail->report() == troubled());
        QCOMPARE(f.in<QLabel>(detail, "statusBannerText")->text(), QString("Import avec problèmes"));
        // Zero counters are left out.
        QCOMPARE(f.in<PillBadge>(detail, "stat_notMergedFromSourceCount")->text(), QString("6"));
        QCOMPARE(f.in<PillBadge>(detail, "stat_updateMissedCount")->text(), QString("1"));
        QVERIFY(!f.in<QWidget>(detail, "stat_lostFromSource"));
        QVERIFY(!f.in<QWidget>(detail, "stat_addedFromSource"));
        QCOMPARE(f.in<QLabel>(detail, "snapshotSummary_sourceLine")->text(),
                 QString("8 entités · 1 erreur · 0 avertissement"));
        QCOMPARE(f.in<QLabel>(detail, "snapshotSummary_beforeLine")->text(),
                 QString("3 entités · 0 erreur · 1 avertissement"));
        f.shot("report_summary");

        auto *tabs = f.in<QTabWidget>(detail, "reportTabs");
        tabs->setCurrentIndex(1);
        QWidget *potContent = f.in<QWidget>(detail, "tableDiff_potContent");
        // The content widget already exists while its section is folded, so visibility is what has
        // to be checked, not presence.
        QVERIFY(!potContent->isVisible());
        // Each table goes by what it holds, its counts in words.
        QStringList header;
        for (QLabel *label : f.in<QWidget>(detail, "tableDiff_potHeader")->findChildren<QLabel *>())
            if (!label->text().isEmpty())
                header << label->text();
        // value() yields an empty string when the header has too few labels, so the check fails
        // with a readable message instead of an index assertion.
        QCOMPARE(header.value(0), QString("Pots"));
        QVERIFY2(header.value(1).startsWith("source : "), qPrintable(header.join(" | ")));

        QTest::mouseClick(f.in<QWidget>(detail, "tableDiff_potHeader"), Qt::LeftButton);
        QVERIFY(potContent->isVisible());
        auto *entries = f.in<QLabel>(detail, "tableDiff_pot_notMergedFromSourceEntries");
        QCOMPARE(f.in<QLabel>(detail, "tableDiff_pot_notMergedFromSourceTitle")->text(), QString("Non fusionnés (6)"));
        // Five of the six entries: the two named pots, then three uuids cut to eight characters,
        // "pot-aaaa-0003" becoming "pot-aaaa…". The one left over is the 1 in the button's text.
        QCOMPARE(entries->text(), QString("  • Bol bleu\n  • Ovale\n  • pot-aaaa…\n  • pot-aaaa…\n  • pot-aaaa…"));
        auto *toggle = f.in<QPushButton>(detail, "tableDiff_pot_notMergedFromSourceToggle");
        QCOMPARE(toggle->text(), QString("  … voir les 1 suivants"));
        QTest::mouseClick(toggle, Qt::LeftButton);
        // Six entries on separate lines have five line breaks between them.
        QCOMPARE(entries->text().count('\n'), 5);
        QCOMPARE(toggle->text(), QString("  ▲ Réduire"));
        // A tree the merge removed keeps the name its before snapshot gave it;
        // the species shows its name after the merge.
        QTest::mouseClick(f.in<QWidget>(detail, "tableDiff_bonsaiHeader"), Qt::LeftButton);
        QCOMPARE(f.in<QLabel>(detail, "tableDiff_bonsai_removedFromBeforeEntries")->text(), QString("  • Érable"));
        // A uuid shorter than eight characters is kept whole and still gets the ellipsis.
        QCOMPARE(f.in<QLabel>(detail, "tableDiff_bonsai_localKeptEntries")->text(), QString("  • b1…"));
        QTest::mouseClick(f.in<QWidget>(detail, "tableDiff_especeHeader"), Qt::LeftButton);
        QCOMPARE(f.in<QLabel>(detail, "tableDiff_espece_updateMissedEntries")->text(), QString("  • Pin"));
        f.shot("report_tables");

        tabs->setCurrentIndex(2);
        QTest::mouseClick(f.in<QWidget>(detail, "integrity_sourceHeader"), Qt::LeftButton);
        QTest::mouseClick(f.in<QWidget>(detail, "integrity_afterHeader"), Qt::LeftButton);
        QVERIFY(f.in<QWidget>(detail, "integrity_sourceContent")->isVisible());
        f.shot("report_integrity");

        // Back to the list, which was not read again.
        QTest::mouseClick(f.in<QToolButton>(detail, "appBarBack"), Qt::LeftButton);
        QCOMPARE(f.nav.currentPage(), f.screen);
        QVERIFY(!f.screen->isLoading());
    }

    // The list reads each report's summary only; the detail is read when the
    // report is opened. A report whose detail cannot be used (a row time
    // written as text) is listed with its status, and refused on opening.
    void theListReadsEachReportsSummaryOnly()
    {
        Fixture f;
        DbSnapshotService::saveReport(troubled());
        QByteArray text = AppFile::readBytes(f.dir + "import_2000.json");
        // Makes sure the text to replace is there. Without this check a change in the JSON layout
        // would turn the replacement into a no-op, and the report would simply open.
        QVERIFY(text.contains("\"pot-aaaa-0003\":1"));
        // Only the type of one row time changes, from number to string. The file remains valid
        // JSON and its summary is untouched, which is why the tile still appears.
        AppFile::writeBytes(f.dir + "import_2000.json", text.replace("\"pot-aaaa-0003\":1", "\"pot-aaaa-0003\":\"1\""));
        f.open();
        QCOMPARE(f.tileIds(), QStringList{"2000"});
        QCOMPARE(f.in<QLabel>(f.tile("2000"), "reportDate")->text(), QString("12/03/2026 09:07"));
        QCOMPARE(f.in<QLabel>(f.tile("2000"), "reportStatus")->text(), QString("Problèmes détectés"));
        // Opens the tile with Return instead of the mouse, so the keyboard path meets the same
        // refusal.
        f.tile("2000")->setFocus();
        QTest::keyClick(f.tile("2000"), Qt::Key_Return);
        QTRY_VERIFY(!f.screen->isOpening());
        QCOMPARE(f.nav.currentPage(), f.screen);
        QVERIFY(SnackBar::find(&f.nav)->text().startsWith("Ouverture du rapport impossible : La lecture a échoué."));
    }

    // Builds the detail page directly from a report in memory, with no file and no list. It checks
    // that a long section unfolds into a text view and folds back to its first five entries.
    void aLongListOpensInAViewOfItsOwn()
    {
        ImportReport r = report("4000", QDateTime(QDate(2026, 3, 14), QTime(18, 30)));
        QStringList uuids;
        // Padding to four digits gives photo-0000 to photo-0399, so all the uuids have the same
        // length.
        for (int i = 0; i < 400; ++i)
            uuids << QStringLiteral("photo-%1").arg(i, 4, 10, QLatin1Char('0'));
        // Names the last row only, so the end of the long view shows both a shortened uuid and a
        // real name.
        r.after.tables = {table("bonsai", uuids, {{"photo-0399", "Pin — Taille (01/02/2026)"}})};
        r.diffs.first().addedFromSource = uuids;
        Navigator nav;
        nav.push(new ScreenPage("Rapports"));
        auto *detail = new ImportReportDetailScreen(r);
        nav.push(detail);
        nav.show();
        detail->findChild<QTabWidget *>("reportTabs")->setCurrentIndex(1);
        QTest::mouseClick(detail->findChild<QWidget *>("tableDiff_bonsaiHeader"), Qt::LeftButton);
        auto *toggle = detail->findChild<QPushButton *>("tableDiff_bonsai_addedFromSourceToggle");
        // 400 entries less the five already on show.
        QCOMPARE(toggle->text(), QString("  … voir les 395 suivants"));
        QTest::mouseClick(toggle, Qt::LeftButton);
        auto *view = detail->findChild<QPlainTextEdit *>("tableDiff_bonsai_addedFromSourceView");
        QVERIFY(view && view->isVisible());
        // One text block per entry; a line break after the last entry would make it 401.
        QCOMPARE(view->document()->blockCount(), 400);
        // photo-0398 is cut to its first eight characters, "photo-03", while photo-0399 appears
        // under its name, dash and date included.
        QVERIFY(view->toPlainText().endsWith("  • photo-03…\n  • Pin — Taille (01/02/2026)"));
        QTest::mouseClick(toggle, Qt::LeftButton);
        QVERIFY(!view->isVisible());
        QCOMPARE(detail->findChild<QLabel *>("tableDiff_bonsai_addedFromSourceEntries")->text().count('\n'), 4);
    }

    // Goes through a refused deletion, a confirmed one, and one whose file name does not match the
    // report's id.
    void deletingAsksFirstAndRemovesOnlyThatFile()
    {
        Fixture f;
        DbSnapshotService::saveReport(report("1000", QDateTime(QDate(2026, 3, 9), QTime(8, 4))));
        DbSnapshotService::saveReport(troubled());
        // A report stored under another name than its id's is listed, but
        // deleting it names a file that is not there.
        AppFile::writeBytes(f.dir + "copie.json", report("900", QDateTime(QDate(2026, 3, 1), QTime(7, 0))).toJson());
        f.open();
        QCOMPARE(f.tileIds(), (QStringList{"2000", "1000", "900"}));

        // The answer has to be queued before the click, because the dialog is asked and answered
        // while the click is being handled; its title is checked right after.
        ConfirmDialog::queueAnswer(false);
        QTest::mouseClick(f.in<QToolButton>(f.tile("2000"), "reportDelete_2000"), Qt::LeftButton);
        QCOMPARE(ConfirmDialog::lastTitle(), QString("Supprimer ce rapport ?"));
        QCOMPARE(ConfirmDialog::lastQuestion(), QString());
        QVERIFY(QFile::exists(f.dir + "import_2000.json"));
        // A refusal must not start a reload, so nothing is waited for here.
        QVERIFY(!f.screen->isLoading());

        ConfirmDialog::queueAnswer(true);
        QTest::mouseClick(f.in<QToolButton>(f.tile("2000"), "reportDelete_2000"), Qt::LeftButton);
        // A confirmed deletion ends with the list being read again. Waiting for that covers both
        // the removal of the file and the rebuilt tiles.
        QTRY_VERIFY(!f.screen->isLoading());
        QVERIFY(!QFile::exists(f.dir + "import_2000.json"));
        QVERIFY(QFile::exists(f.dir + "import_1000.json"));
        QCOMPARE(f.tileIds(), (QStringList{"1000", "900"}));

        ConfirmDialog::queueAnswer(true);
        QTest::mouseClick(f.in<QToolButton>(f.tile("900"), "reportDelete_900"), Qt::LeftButton);
        QTRY_VERIFY(!f.screen->isLoading());
        // Deleting report 900 aims at import_900.json, which does not exist. The copy stays on
        // disk, and the reload lists it again.
        QVERIFY(QFile::exists(f.dir + "copie.json"));
        QCOMPARE(f.tileIds(), (QStringList{"1000", "900"}));
    }

    // The transfer help sends the grower to the bin at the top right of
    // this screen for the suggested deletions: it is there, and opens them
    // by keys.
    void suggestedDeletionsAtTheTopRight()
    {
        Fixture f;
        f.open();
        auto *bin = f.screen->findChild<QToolButton *>("reportsDeletionLog");
        QVERIFY(bin && bin->isVisible());
        QCOMPARE(bin->toolTip(), QString("Suppressions suggérées"));
        // Converts the button's top left corner to screen coordinates. The checks ask for the
        // right half and the top quarter, which leaves room for layout changes.
        const QPoint at = bin->mapTo(f.screen, QPoint(0, 0));
        QVERIFY(at.x() > f.screen->width() / 2);
        QVERIFY(at.y() < f.screen->height() / 4);
        bin->setFocus(Qt::TabFocusReason);
        QTest::keyClick(bin, Qt::Key_Space);
        QTRY_COMPARE(f.nav.currentPage()->objectName(), QString("deletionLogScreen"));
    }

    // Takes the list from empty to one report and back to empty, checking that the hint and the
    // tiles replace each other.
    void emptyFolderAndLastDeletionShowTheHint()
    {
        Fixture f;
        const QString hint = "Aucun rapport disponible.\nFaites un import pour générer un rapport.";
        f.open();
        QCOMPARE(f.message(), hint);
        QVERIFY(f.tileIds().isEmpty());

        // Saved while the screen is already open, so the refresh button is used to bring it into
        // the list.
        DbSnapshotService::saveReport(report("1000", QDateTime(QDate(2026, 3, 9), QTime(8, 4))));
        QTest::mouseClick(f.screen->findChild<QToolButton *>("reportsRefresh"), Qt::LeftButton);
        QTRY_VERIFY(!f.screen->isLoading());
        QCOMPARE(f.tileIds(), QStringList{"1000"});
        QCOMPARE(f.message(), QString());

        // The last one deleted by keys: the keyboard stays on the page's own
        // controls, never on the arrow nor on the page itself.
        ConfirmDialog::queueAnswer(true);
        auto *bin = f.in<QToolButton>(f.tile("1000"), "reportDelete_1000");
        bin->setFocus(Qt::TabFocusReason);
        QTest::keyClick(bin, Qt::Key_Space);
        QTRY_VERIFY(!f.screen->isLoading());
        QCOMPARE(f.message(), hint);
        // The focused button goes away with its tile, so focus has to move. The null check comes
        // first because there may be no focused widget while the list is rebuilt.
        QTRY_VERIFY(QApplication::focusWidget() && f.screen->isAncestorOf(QApplication::focusWidget()));
        QCOMPARE(QApplication::focusWidget()->objectName(), QString("reportsRefresh"));
        f.shot("reports_empty");
    }

    // Pictures the archive listed without holding them and rows it was
    // refused make a warning, and the report names every one of them.
    void missingPicturesAndRefusedRowsAreListed()
    {
        Fixture f;
        ImportReport r = report("4000", QDateTime(QDate(2026, 3, 15), QTime(8, 0)));
        r.missingPictures = {"photos/bonsai_b1_Pin/absente1.jpg", "photos/bonsai_b1_Pin/absente2.jpg"};
        r.refusedRows = {"bonsai « ../../evil » : identifiant invalide"};
        DbSnapshotService::saveReport(r);
        f.open();
        // The report's diff has no findings, so the warning status can come only from the two
        // lists set above.
        QCOMPARE(f.in<QLabel>(f.tile("4000"), "reportStatus")->text(), QString("Avertissements"));

        QTest::mouseClick(f.tile("4000"), Qt::LeftButton);
        QTRY_VERIFY(qobject_cast<ImportReportDetailScreen *>(f.nav.currentPage()));
        QWidget *detail = f.nav.currentPage();
        QCOMPARE(f.in<QLabel>(detail, "statusBannerText")->text(), QString("Import avec avertissements"));
        // Returns the texts of a section, or an empty list when it is missing or folded. The same
        // helper can thus check both the open and the folded state.
        const auto shown = [&](const QString &key) {
            QStringList texts;
            QWidget *content = f.in<QWidget>(detail, key + "Content");
            if (content && content->isVisibleTo(detail))
                for (QLabel *l : content->findChildren<QLabel *>())
                    if (!l->text().isEmpty())
                        texts << l->text();
            return texts;
        };
        // Nothing was clicked before this, so both sections must start unfolded, unlike the table
        // sections.
        QCOMPARE(shown("missingPictures"), r.missingPictures);
        QCOMPARE(shown("refusedRows"), r.refusedRows);
        f.shot("report_missing_pictures");
        QTest::mouseClick(f.in<QWidget>(detail, "missingPicturesHeader"), Qt::LeftButton);
        QCOMPARE(shown("missingPictures"), QStringList());
    }

    // Rows kept out because they were deleted here and older versions set
    // aside are no fault, but never "nothing lost": the banner counts them.
    void keptBackRowsAreCountedByTheBanner_data()
    {
        // The column names and types must match the QFETCH lines of the test, and the rows below
        // must stream their values in this order.
        QTest::addColumn<QStringList>("deletedHere");
        QTest::addColumn<QStringList>("discarded");
        QTest::addColumn<QString>("banner");
        QTest::addColumn<QString>("detail");
        QTest::newRow("nothing kept back") << QStringList() << QStringList() << "Import réussi — aucune perte détectée"
                                           << "";
        // Two uuids here and one in the next row, so both the plural and the singular wording are
        // covered.
        QTest::newRow("deleted here") << QStringList{"b1", "b2"} << QStringList() << "Import réussi"
                                      << "2 lignes supprimées ici non réimportées";
        QTest::newRow("older version discarded") << QStringList() << QStringList{"b3"} << "Import réussi"
                                                 << "1 version reçue différente écartée (locale plus récente)";
    }
    void keptBackRowsAreCountedByTheBanner()
    {
        QFETCH(QStringList, deletedHere);
        QFETCH(QStringList, discarded);
        QFETCH(QString, banner);
        QFETCH(QString, detail);
        Fixture f;
        ImportReport r = report("5000", QDateTime(QDate(2026, 3, 16), QTime(8, 0)));
        r.diffs.first().deletedHere = deletedHere;
        r.diffs.first().discardedVersions = discarded;
        // Each discarded version also gets the fields in which it differs, keyed by its uuid; the
        // table section is checked for them further down.
        for (const QString &uuid : discarded)
            r.diffs.first().differingFields.insert(uuid, {"nom", "notes"});
        DbSnapshotService::saveReport(r);
        f.open();
        QTest::mouseClick(f.tile("5000"), Qt::LeftButton);
        QTRY_VERIFY(qobject_cast<ImportReportDetailScreen *>(f.nav.currentPage()));
        QWidget *detailScreen = f.nav.currentPage();
        QCOMPARE(f.in<QLabel>(detailScreen, "statusBannerText")->text(), banner);
        // The detail label may be absent when there is nothing to count. A null result is read as
        // an empty text, which matches the first data row.
        QLabel *shown = f.in<QLabel>(detailScreen, "statusBannerDetail");
        QCOMPARE(shown ? shown->text() : QString(), detail);
        if (!discarded.isEmpty()) {
            QTest::mouseClick(f.in<QWidget>(detailScreen, "tableDiff_bonsaiHeader"), Qt::LeftButton);
            QStringList lines;
            for (QLabel *l : f.in<QWidget>(detailScreen, "tableDiff_bonsaiContent")->findChildren<QLabel *>())
                lines << l->text();
            // The joined label texts are printed on failure, since a bare "contains" check would
            // not say what was shown instead.
            QVERIFY2(lines.join("|").contains("champs différents : nom, notes"), qPrintable(lines.join("|")));
        }
    }

    // A finding already present before the import, and in no other snapshot, must not count
    // against it: the status and the banner stay clean, while the integrity section still reports
    // it.
    void findingsOfTheLocalDatabaseAloneLeaveTheImportClean()
    {
        Fixture f;
        ImportReport r = report("3000", QDateTime(QDate(2026, 3, 14), QTime(18, 30)));
        r.before.integrityWarnings = {"[Bonsaï→Espèce] « Érable » : son espèce n’existe plus"};
        DbSnapshotService::saveReport(r);
        f.open();
        QCOMPARE(f.in<QLabel>(f.tile("3000"), "reportStatus")->text(), QString("Import propre"));

        QTest::mouseClick(f.tile("3000"), Qt::LeftButton);
        QTRY_VERIFY(qobject_cast<ImportReportDetailScreen *>(f.nav.currentPage()));
        QWidget *detail = f.nav.currentPage();
        QCOMPARE(f.in<QLabel>(detail, "statusBannerText")->text(), QString("Import réussi — aucune perte détectée"));
        // With all counters at zero no badge is built at all.
        QVERIFY(detail->findChildren<PillBadge *>().isEmpty());
        const auto subtitle = [&](const QString &key) {
            QStringList texts;
            for (QLabel *l : f.in<QWidget>(detail, "integrity_" + key + "Header")->findChildren<QLabel *>())
                texts << l->text();
            return texts;
        };
        // The "before" header counts the warning set above, while "after" has none, so the two
        // headers must differ.
        QVERIFY(subtitle("before").contains("0 erreur · 1 avertissement"));
        QVERIFY(subtitle("after").contains("Aucun problème"));
        // A table with nothing to say opens on no section at all.
        QTest::mouseClick(f.in<QWidget>(detail, "tableDiff_bonsaiHeader"), Qt::LeftButton);
        QVERIFY(f.in<QWidget>(detail, "tableDiff_bonsaiContent")->findChildren<QPushButton *>().isEmpty());
        QVERIFY(f.in<QWidget>(detail, "tableDiff_bonsaiContent")->findChildren<QLabel *>().isEmpty());
    }
};

} // namespace ormelune

QTEST_MAIN(ormelune::TestImportReportsScreen)
#include "test_import_reports_screen.moc"
