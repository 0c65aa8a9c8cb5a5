/*
 * Checks what BiblioDocumentService::deleteDocument takes away and what it leaves. The first test
 * sets up three documents with overlapping names and paths, deletes two of them in turn and looks
 * at the rows, the tombstones and the files after each. The second makes the database part fail
 * and expects nothing to have moved. The order matters to both: files may go only after the rows
 * are gone for good.
 */
#include "platform/sqlite_database.h"
#include "repositories/biblio_document_repository.h"
#include "repositories/biblio_document_writes.h"
#include "repositories/document_topic_repository.h"
#include "repositories/document_topic_writes.h"
#include "services/library/biblio_document_service.h"
#include "support/db_fixture.h"

#include <QFileInfo>
#include <QtTest>
#include <sqlite3.h>

namespace ormelune {

namespace {

struct Fixture : DbFixture
{
    // The base class is constructed before this initialiser runs, so root is already set here.
    QString lib = root + "/biblio_documents";
    QVariant value(const QString &sql, const QVariantList &params = {}) { return db->scalar(sql, params); }
    qint64 count(const QString &sql, const QVariantList &params = {}) { return value(sql, params).toLongLong(); }
};

BiblioDocument doc(const QString &title, const QString &file, const std::optional<QString> &thumb = {})
{
    return BiblioDocument(title, file, "pdf", 3, {.thumbnailPath = thumb});
}

} // namespace

// A library document deleted through its use case: its rows, its topics and
// their tombstones, then its own files only.
class TestBiblioDocumentService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Rows and tombstones together; then only the document's own files, and
    // never a PDF another row still names.
    void deleteIsConfinedAndKeepsSharedFiles()
    {
        Fixture f;
        for (const char *n : {"Taille.pdf", "partagé.pdf", "thumbnails/other.png"})
            TestEnv::writeFile(f.lib + "/" + n, "x");
        const QString outside = TestEnv::writeFile(f.env.home() + "/Taille.pdf", "mine");

        BiblioDocument upper = doc("Taille", outside); // absolute elsewhere: only biblio_documents/Taille.pdf may go
        TestEnv::writeFile(f.lib + "/thumbnails/" + upper.uuid() + ".png", "png");
        // Built a second time with the same uuid, because the thumbnail path contains the uuid and
        // is needed at construction. That path names a former root, so the picture can be found
        // only by its file name under the present library.
        upper = BiblioDocument(
            "Taille", outside, "pdf", 3,
            {.uuid = upper.uuid(), .thumbnailPath = "/old/root/biblio_documents/thumbnails/" + upper.uuid() + ".png"});
        BiblioDocument lower = doc("taille", "partagé.pdf", f.lib + "/thumbnails/other.png"); // names another thumbnail
        // Matching this to partagé.pdf takes three steps: turn the backslashes, keep the last part
        // of the path, and fold case for É as well as for ASCII letters, which SQLite's built-in
        // lower() does not do.
        BiblioDocument sharer = doc("Autre", "C:\\x\\PARTAGÉ.pdf");
        for (const auto &d : {upper, lower, sharer})
            BiblioDocumentWrites::insert(d);
        DocumentTopicWrites::insert(DocumentTopic(upper.uuid(), {}, {}, {}, {}, 1, 2));
        DocumentTopicWrites::insert(DocumentTopic(upper.uuid(), {}, {}, {}, {}, 3, 4));

        BiblioDocumentService::deleteDocument(upper);
        QCOMPARE(f.count("SELECT COUNT(*) FROM documents WHERE uuid = ?", {upper.uuid()}), 0);
        // Only the first document had topics, so the whole table can be counted.
        QCOMPARE(f.count("SELECT COUNT(*) FROM document_topics"), 0);
        QCOMPARE(f.count("SELECT COUNT(*) FROM deletion_log WHERE type = 'document_topics'"), 2);
        QCOMPARE(f.count("SELECT COUNT(*) FROM deletion_log WHERE type = 'documents'"), 1);
        QVERIFY(!QFileInfo::exists(f.lib + "/Taille.pdf"));
        QVERIFY(QFileInfo::exists(outside));
        QVERIFY(!QFileInfo::exists(f.lib + "/thumbnails/" + upper.uuid() + ".png"));

        BiblioDocumentService::deleteDocument(lower); // its PDF is still named by "Autre", in another case and form
        QVERIFY(QFileInfo::exists(f.lib + "/partagé.pdf"));
        QVERIFY(QFileInfo::exists(f.lib + "/thumbnails/other.png"));
        QCOMPARE(f.count("SELECT COUNT(*) FROM documents"), 1);
    }

    void failedDeleteChangesNothing()
    {
        Fixture f;
        TestEnv::writeFile(f.lib + "/a.pdf", "x");
        BiblioDocument d = doc("A", "a.pdf");
        BiblioDocumentWrites::insert(d);
        DocumentTopicWrites::insert(DocumentTopic(d.uuid(), {}, {}, {}, {}, 1, 2));
        // The fault hits the document's own row, so any topic deletion or tombstone written
        // earlier in the call has to be undone.
        SqliteDatabase::injectFaultForTesting(SQLITE_FULL, 1, "DELETE FROM documents");
        QVERIFY_THROWS_EXCEPTION(DatabaseError, BiblioDocumentService::deleteDocument(d));
        QCOMPARE(f.count("SELECT COUNT(*) FROM documents"), 1);
        QCOMPARE(f.count("SELECT COUNT(*) FROM document_topics"), 1);
        QCOMPARE(f.count("SELECT COUNT(*) FROM deletion_log"), 0);
        // Files cannot be rolled back, so a failed delete must stop before it reaches them.
        QVERIFY(QFileInfo::exists(f.lib + "/a.pdf"));
    }
};

} // namespace ormelune

QTEST_MAIN(ormelune::TestBiblioDocumentService)
#include "test_biblio_document_service.moc"
