/*
 * Tests how stored document paths are resolved, how files are copied into the library, how a
 * folder scan repairs rows, and which columns each write changes. Rows go in either raw through
 * Fixture, when a test needs an exact stored value, or through BiblioDocumentWrites; results are
 * read back with SQL, the repository or the files themselves. Most calls under test take no
 * database or folder, so a Fixture has to exist before they run. Stamps are compared for equality
 * with Clock::nowMs(), which works only because the clock stands still until a test advances it.
 */
#include "platform/clock.h"
#include "platform/sqlite_database.h"
#include "repositories/biblio_document_repository.h"
#include "repositories/biblio_document_writes.h"
#include "storage/app_paths.h"
#include "storage/database_core.h"
#include "support/db_fixture.h"
#include "utils/errors.h"

#include <QDir>
#include <QFile>
#include <QtTest>

namespace ormelune {

namespace {

// Adds the library folder and short SQL helpers to the database, root folder and environment that
// DbFixture provides.
struct Fixture : DbFixture
{
    // Built from root, which is ready by then because a base is constructed before the members of
    // the derived struct.
    QString lib = root + "/biblio_documents";
    QVariant value(const QString &sql, const QVariantList &params = {}) { return db->scalar(sql, params); }
    // Reads any integer column, not just COUNT(*). A NULL comes back as 0, so use value() where
    // the two must be told apart.
    qint64 count(const QString &sql, const QVariantList &params = {}) { return value(sql, params).toLongLong(); }
    // Inserts straight into the table, so a path can be stored exactly as another system would
    // have left it. The updated_at of 1 is a marker: a write that stamps the row replaces it, so
    // finding 1 later proves the row was not stamped.
    void addRow(const QString &uuid, const QString &filePath, const QVariant &thumb = {}, const QString &title = "t")
    {
        db->insert("documents",
                   Row{{"uuid", uuid},
                       {"title", title},
                       {"file_path", filePath},
                       {"thumbnail_path", thumb},
                       {"updated_at", qint64(1)}});
    }
};

// No uuid is passed in, so tests that need one ask the document for it with uuid().
BiblioDocument doc(const QString &title, const QString &file, const std::optional<QString> &thumb = {})
{
    return BiblioDocument(title, file, "pdf", 3, {.thumbnailPath = thumb});
}

} // namespace

class TestBiblioDocumentRepository : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void resolvesEveryStoredForm_data()
    {
        QTest::addColumn<QString>("stored");   // LIB/ and HOME/ are replaced
        QTest::addColumn<QString>("resolved"); // "" = nothing (resolveToLocalPath)
        QTest::newRow("bare name") << "Taille.PDF"
                                   << "LIB/Taille.PDF";
        QTest::newRow("accents, spaces, quotes") << "L'\"art\" du pinçage.pdf"
                                                 << "LIB/L'\"art\" du pinçage.pdf";
        QTest::newRow("absolute here, outside the library") << "HOME/elsewhere.pdf"
                                                            << "HOME/elsewhere.pdf";
        // Nothing before the last separator counts for a foreign absolute path: only "Taille.PDF"
        // is kept and looked up in the library. The relative value in the next row keeps its "sub"
        // folder.
        QTest::newRow("absolute from another system")
            << "C:\\Users\\Ana\\Documents\\Ormelune\\biblio_documents\\Taille.PDF"
            << "LIB/Taille.PDF";
        QTest::newRow("folders in a relative value") << "sub/x.pdf"
                                                     << "LIB/sub/x.pdf";
        QTest::newRow("missing file") << "absent.pdf"
                                      << "";
        QTest::newRow("empty") << ""
                               << "";
        // The test creates "folder" as a real directory, so this row shows that an existing
        // directory is not taken for a document.
        QTest::newRow("trailing slash") << "folder/"
                                        << "";
        QTest::newRow("trailing backslash") << "folder\\"
                                            << "";
    }
    void resolvesEveryStoredForm()
    {
        QFETCH(QString, stored);
        QFETCH(QString, resolved);
        Fixture f;
        // Every file a row should find is created here; "absent.pdf" is left out on purpose.
        for (const QString &p : {f.lib + "/Taille.PDF", f.lib + "/L'\"art\" du pinçage.pdf",
                                 f.env.home() + "/elsewhere.pdf", f.lib + "/sub/x.pdf"})
            TestEnv::writeFile(p, "pdf");
        QDir().mkpath(f.lib + "/folder");
        // The table is filled before any Fixture exists, so its rows carry placeholders that
        // become real paths only here: "LIB/sub/x.pdf" turns into the library folder followed by
        // "/sub/x.pdf".
        stored.replace("HOME/", f.env.home() + "/");
        resolved.replace("LIB/", f.lib + "/").replace("HOME/", f.env.home() + "/");
        const auto got = BiblioDocumentRepository::resolveToLocalPath(stored);
        // No result becomes a null QString, which compares equal to the empty string in the table.
        QCOMPARE(got.value_or(QString()), resolved);
        // Rows that resolve to nothing are left out, so this test does not settle what
        // resolveAbsolutePath gives for them.
        if (!resolved.isEmpty())
            QCOMPARE(BiblioDocumentRepository::resolveAbsolutePath(stored), resolved);
    }

    void copyNeverOverwrites()
    {
        Fixture f;
        // Read once, before the copies: the expected names hold this same value, so the clock must
        // not move during the loop.
        const QString ms = QString::number(Clock::nowMs());
        QStringList names;
        for (int i = 0; i < 3; ++i) {
            const QString src =
                TestEnv::writeFile(f.env.home() + "/pick/Érable d'été.PDF", "v" + QByteArray::number(i));
            // The source keeps its name while its content changes from v0 to v2. The first copy
            // gets the plain name, the second finds it taken and adds the time, and the third
            // finds that taken too and adds "_2".
            names.append(BiblioDocumentRepository::copyToAppDir(src));
        }
        QCOMPARE(names,
                 (QStringList{"Érable d'été.PDF", "Érable d'été_" + ms + ".PDF", "Érable d'été_" + ms + "_2.PDF"}));
        // Names alone would not reveal an overwrite; each copy must still hold the content of its
        // own round.
        for (int i = 0; i < 3; ++i) {
            QFile file(f.lib + "/" + names[i]);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), "v" + QByteArray::number(i));
        }
    }

    void scanRelinksByNameAndListsUnlinked()
    {
        Fixture f;
        // Only "loose.pdf" should be reported as unlinked: "notes.txt" is not a PDF,
        // "thumbnails/t.pdf" lies in a subfolder, and rows below name the other three.
        for (const char *n : {"a.pdf", "B.PDF", "c.pdf", "loose.pdf", "notes.txt", "thumbnails/t.pdf"})
            TestEnv::writeFile(f.lib + "/" + n, "x");
        // Named after the uuid of a row, which is how the thumbnail pass matches an image to its
        // document.
        TestEnv::writeFile(f.lib + "/thumbnails/r4.png", "png");
        f.addRow("r1", "/old/root/biblio_documents/a.pdf"); // absolute: rewritten
        f.addRow("r2", "C:\\Users\\x\\b.pdf");              // other case, other system: rewritten
        f.addRow("r3", "C.pdf");                            // bare name in another case: rewritten
        f.addRow("r4", "gone.pdf");                         // not in the folder: left, unreported
        f.addRow("r5", "folder\\");                         // names no file
        f.addRow("r6", "B.PDF");                            // spelled as the folder does: left

        const auto result = BiblioDocumentWrites::relinkAndScanFolder();
        // Only rows whose stored value changed are listed, so r6, already right, is absent along
        // with r4 and r5.
        QCOMPARE(result.relinkedUuids, (QStringList{"r1", "r2", "r3"}));
        QCOMPARE(result.unlinked, QStringList{"loose.pdf"});
        // Each row takes the name as the folder spells it, so it opens where
        // letter case matters.
        QCOMPARE(f.value("SELECT file_path FROM documents WHERE uuid = 'r1'").toString(), QString("a.pdf"));
        QCOMPARE(f.value("SELECT file_path FROM documents WHERE uuid = 'r2'").toString(), QString("B.PDF"));
        QCOMPARE(f.value("SELECT file_path FROM documents WHERE uuid = 'r3'").toString(), QString("c.pdf"));
        // The uuid is passed as the failure message, to tell which row did not resolve.
        for (const char *uuid : {"r1", "r2", "r3", "r6"}) {
            const QString stored = f.value("SELECT file_path FROM documents WHERE uuid = ?", {uuid}).toString();
            QVERIFY2(BiblioDocumentRepository::resolveToLocalPath(stored).has_value(), uuid);
        }
        // Still the marker from addRow: a row that was already right is not stamped by the scan.
        QCOMPARE(f.count("SELECT updated_at FROM documents WHERE uuid = 'r6'"), 1);
        QCOMPARE(f.value("SELECT file_path FROM documents WHERE uuid = 'r4'").toString(), QString("gone.pdf"));
        // The thumbnail pass ran too, without touching updated_at.
        QCOMPARE(f.value("SELECT thumbnail_path FROM documents WHERE uuid = 'r4'").toString(),
                 QString("biblio_documents/thumbnails/r4.png"));
        QCOMPARE(f.count("SELECT updated_at FROM documents WHERE uuid = 'r4'"), 1);
    }

    void relinksOnlyEmptyThumbnailsWithAFile()
    {
        Fixture f;
        TestEnv::writeFile(f.lib + "/thumbnails/t1.png", "png");
        TestEnv::writeFile(f.lib + "/thumbnails/t2.png", "png");
        // Three cases: t1 has no path but has an image, so it is filled in; t2 has both, and its
        // own path wins; t3 has neither, and must stay NULL rather than point at an image that
        // does not exist.
        f.addRow("t1", "a.pdf", QString());
        f.addRow("t2", "a.pdf", QString("biblio_documents/thumbnails/kept.png"));
        f.addRow("t3", "a.pdf");
        BiblioDocumentWrites::relinkExistingThumbnails(*f.db);
        QCOMPARE(f.value("SELECT thumbnail_path FROM documents WHERE uuid = 't1'").toString(),
                 QString("biblio_documents/thumbnails/t1.png"));
        QCOMPARE(f.value("SELECT thumbnail_path FROM documents WHERE uuid = 't2'").toString(),
                 QString("biblio_documents/thumbnails/kept.png"));
        QVERIFY(f.value("SELECT thumbnail_path FROM documents WHERE uuid = 't3'").isNull());
    }

    void readingProgress_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<qint64>("page");
        QTest::addColumn<qint64>("pageCount"); // 0 = not given
        QTest::addColumn<QString>("newStatus");
        QTest::addColumn<qint64>("storedCount");
        QTest::addColumn<bool>("shown"); // the page was drawn
        // A document becomes done when the page reaches the count and was drawn: 8 of 8 drawn is
        // done, 8 of 8 not drawn is only reading. Once done, it never drops back, even on page 2
        // of 8.
        QTest::newRow("last page") << "to_read" << 8ll << 8ll << "done" << 8ll << true;
        QTest::newRow("past the end") << "reading" << 9ll << 8ll << "done" << 8ll << true;
        QTest::newRow("last page not drawn") << "reading" << 8ll << 8ll << "reading" << 8ll << false;
        QTest::newRow("only page not drawn") << "to_read" << 1ll << 1ll << "reading" << 1ll << false;
        QTest::newRow("done stays done") << "done" << 2ll << 8ll << "done" << 8ll << true;
        QTest::newRow("done stays done, not drawn") << "done" << 8ll << 8ll << "done" << 8ll << false;
        QTest::newRow("starts reading") << "to_read" << 2ll << 8ll << "reading" << 8ll << true;
        // The stored count is 5, so page 3 is short of the end and the status becomes reading.
        QTest::newRow("no count keeps the stored one") << "to_read" << 3ll << 0ll << "reading" << 5ll << true;
    }
    void readingProgress()
    {
        QFETCH(QString, status);
        QFETCH(qint64, page);
        QFETCH(qint64, pageCount);
        QFETCH(QString, newStatus);
        QFETCH(qint64, storedCount);
        QFETCH(bool, shown);
        Fixture f;
        // The starting count of 5 differs from every count the table passes, so the check below
        // can tell a replaced count from a kept one.
        f.db->insert(
            "documents",
            Row{{"uuid", "d"}, {"title", "t"}, {"file_path", "a.pdf"}, {"status", status}, {"page_count", qint64(5)}});
        // The table cannot hold a missing value, so its 0 is turned into nullopt here.
        BiblioDocumentWrites::updateLastPage("d", page, pageCount ? std::optional<qint64>(pageCount) : std::nullopt,
                                             shown);
        QCOMPARE(f.value("SELECT status FROM documents").toString(), newStatus);
        // The page is stored as given, without being cut to the count: page 9 of 8 stays 9.
        QCOMPARE(f.count("SELECT last_page FROM documents"), page);
        QCOMPARE(f.count("SELECT page_count FROM documents"), storedCount);
        QCOMPARE(f.count("SELECT updated_at FROM documents"), Clock::nowMs());
        BiblioDocumentWrites::updateLastPage("absent", 3); // no row: nothing, no error
    }

    void insertReplacesAndUpdateStamps()
    {
        Fixture f;
        auto &repo = BiblioDocumentRepository::instance();
        BiblioDocument a = doc("Taille", "taille.pdf");
        BiblioDocumentWrites::insert(a);
        // Carries the uuid of the first document, so inserting it must replace that row instead of
        // adding a second one.
        BiblioDocument again("Taille (2e éd.)", "taille.pdf", "pdf", 3,
                             {.uuid = a.uuid(), .createdAt = 5, .updatedAt = 6});
        BiblioDocumentWrites::insert(again);
        QCOMPARE(f.count("SELECT COUNT(*) FROM documents WHERE uuid = ?", {a.uuid()}), 1);
        QCOMPARE(repo.fetchByUuid(a.uuid())->title, QString("Taille (2e éd.)"));
        // Titles that differ only by case are two documents.
        BiblioDocumentWrites::insert(doc("taille", "autre.pdf"));
        QCOMPARE(repo.fetchAll().size(), 2);

        // Without this step the new stamp could equal an earlier one, and the checks below would
        // prove nothing.
        Clock::advanceMs(1000);
        again.isFavorite = true;
        BiblioDocumentWrites::update(again);
        // The update writes the new time into the object passed in as well as the row; it held 6
        // before.
        QCOMPARE(again.updatedAt, Clock::nowMs());
        QCOMPARE(f.count("SELECT is_favorite FROM documents WHERE uuid = ?", {a.uuid()}), 1);
        QCOMPARE(f.count("SELECT updated_at FROM documents WHERE uuid = ?", {a.uuid()}), Clock::nowMs());
        // A thumbnail is derived, not an edit: the document does not look newer.
        Clock::advanceMs(1000);
        BiblioDocumentWrites::updateThumbnail(a.uuid(), "biblio_documents/thumbnails/x.png");
        QCOMPARE(repo.fetchByUuid(a.uuid())->thumbnailPath(),
                 std::optional<QString>("biblio_documents/thumbnails/x.png"));
        // The clock moved 1000 ms after the update, so a stamp 1000 behind now is the one the
        // update left.
        QCOMPARE(f.count("SELECT updated_at FROM documents WHERE uuid = ?", {a.uuid()}), Clock::nowMs() - 1000);
    }

    // The document page writes only what the user edited, never stale values
    // over a reading position saved meanwhile.
    void editedColumnsLeaveTheRestAlone()
    {
        Fixture f;
        auto &repo = BiblioDocumentRepository::instance();
        BiblioDocument a = doc("Taille", "taille.pdf");
        BiblioDocumentWrites::insert(a);
        // From here on the object in memory is out of date: the row has page 37 of 120 and the
        // status reading, which later checks expect to survive.
        BiblioDocumentWrites::updateLastPage(a.uuid(), 37, 120);
        BiblioDocumentWrites::updateThumbnail(a.uuid(), "biblio_documents/thumbnails/t.png");
        Clock::advanceMs(1000);
        // Only the columns in the Row are written, plus the stamp, whose value is returned to the
        // caller.
        QCOMPARE(
            BiblioDocumentWrites::updateEditedColumns(a.uuid(), Row{{"title", "Taille 2"}, {"is_favorite", qint64(1)}}),
            Clock::nowMs());
        const auto after = repo.fetchByUuid(a.uuid());
        QCOMPARE(after->title, QString("Taille 2"));
        QVERIFY(after->isFavorite);
        QCOMPARE(after->lastPage(), 37);
        QCOMPARE(after->pageCount(), std::optional<qint64>(120));
        QCOMPARE(after->status, ReadStatus::reading);
        QCOMPARE(after->thumbnailPath(), std::optional<QString>("biblio_documents/thumbnails/t.png"));
        QCOMPARE(after->updatedAt, Clock::nowMs());
        // The reading position is not an editable column. Asking for it throws, and the row keeps
        // page 37.
        QVERIFY_THROWS_EXCEPTION(AppError,
                                 BiblioDocumentWrites::updateEditedColumns(a.uuid(), Row{{"last_page", qint64(1)}}));
        QCOMPARE(repo.fetchByUuid(a.uuid())->lastPage(), 37);
    }
};

} // namespace ormelune

// Unlike QTEST_GUILESS_MAIN, this creates a GUI application object when Qt Gui is linked in, so
// the test then needs a platform plugin to start.
QTEST_MAIN(ormelune::TestBiblioDocumentRepository)
#include "test_biblio_document_repository.moc"
