/*
 * Drives the species service and the cover resync on a seeded database, reading the results back
 * with plain SQL and from the disk. The first test follows one species through the cover rules:
 * resync, explicit choice, clearing, resync again. The second deletes a species that has a tree, a
 * photo, a document topic and attachments, once normally and once with the final statement
 * failing. Each run has its own fixture, so the two outcomes start from the same data.
 */
#include "platform/sqlite_database.h"
#include "repositories/espece_document_repository.h"
#include "repositories/espece_document_writes.h"
#include "repositories/espece_repository.h"
#include "repositories/espece_writes.h"
#include "services/catalogue/espece_service.h"
#include "storage/database_core.h"
#include "support/db_fixture.h"

#include <QDir>
#include <QFileInfo>
#include <QtTest>
#include <sqlite3.h>

namespace ormelune {

namespace {

struct Fixture : DbFixture
{
    // Goes straight to the table, bypassing the service under test, and returns the generated uuid
    // that the other rows need for their links.
    QString addEspece(const QString &nom)
    {
        const QString uuid = DatabaseCore::genUuid();
        db->insert("espece", Row{{"uuid", uuid}, {"nom", nom}});
        return uuid;
    }
    // `at` fills both times, so which of two photos is newer depends on this one number. The
    // owning species must be inserted first, since its uuid is needed here.
    void addPhoto(const QString &uuid, const QString &espece, const QString &path, const QString &type, qint64 at)
    {
        db->insert("photo",
                   Row{{"uuid", uuid},
                       {"path", path},
                       {"type", type},
                       {"espece_uuid", espece},
                       {"created_at", at},
                       {"updated_at", at}});
    }
    QVariant value(const QString &sql, const QVariantList &params = {}) { return db->scalar(sql, params); }
    qint64 count(const QString &sql, const QVariantList &params = {}) { return value(sql, params).toLongLong(); }
};

} // namespace

// A species' cover chosen and the species deleted through their use cases.
class TestEspeceService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void coverSwapAndResync()
    {
        Fixture f;
        const QString sp = f.addEspece("Pin");
        // The times work against the expected result: by date alone p-new (5000) would beat p-old
        // (1000), so only the type can make p-old the cover.
        f.addPhoto("p-old", sp, "photos/especes/x/old.jpg", "espece_cover", 1000);
        f.addPhoto("p-new", sp, "photos/especes/x/new.jpg", "espece", 5000);

        // The older cover-typed photo wins over a newer ordinary one.
        EspeceWrites::updateEspeceCoverPhotoPaths();
        QCOMPARE(f.value("SELECT photo_path FROM espece WHERE uuid = ?", {sp}).toString(),
                 QString("photos/especes/x/old.jpg"));
        QCOMPARE(f.value("SELECT cover_photo_uuid FROM espece WHERE uuid = ?", {sp}).toString(), QString("p-old"));

        // The cover is given by path, yet the uuid column must follow: the photo holding that path
        // becomes the cover and the former one goes back to the ordinary type, leaving a single
        // cover.
        EspeceService::updateEspeceCoverPhoto(sp, QString("photos/especes/x/new.jpg"));
        QCOMPARE(f.value("SELECT type FROM photo WHERE uuid = 'p-old'").toString(), QString("espece"));
        QCOMPARE(f.value("SELECT type FROM photo WHERE uuid = 'p-new'").toString(), QString("espece_cover"));
        QCOMPARE(f.value("SELECT cover_photo_uuid FROM espece WHERE uuid = ?", {sp}).toString(), QString("p-new"));

        // An empty choice removes the cover entirely: no photo keeps the cover type, and both the
        // path and the uuid on the species become NULL rather than falling back to another photo.
        EspeceService::updateEspeceCoverPhoto(sp, std::nullopt);
        QCOMPARE(f.count("SELECT COUNT(*) FROM photo WHERE type = 'espece_cover'"), 0);
        QVERIFY(f.value("SELECT photo_path FROM espece WHERE uuid = ?", {sp}).isNull());
        QVERIFY(f.value("SELECT cover_photo_uuid FROM espece WHERE uuid = ?", {sp}).isNull());

        // Only ordinary photos: the newest one.
        f.db->execute("UPDATE photo SET updated_at = updated_at + 1 WHERE uuid = 'p-new'");
        // No photo has the cover type any more, so the date decides. The added 1 separates the two
        // photos should the earlier calls have left them with equal times.
        EspeceWrites::updateEspeceCoverPhotoPaths();
        QCOMPARE(f.value("SELECT cover_photo_uuid FROM espece WHERE uuid = ?", {sp}).toString(), QString("p-new"));
    }

    void deleteCascadesInOneTransactionThenFiles()
    {
        // The fixture is built inside the loop, so the failing run does not see what the
        // successful one deleted.
        for (bool failing : {false, true}) {
            Fixture f;
            const QString sp = f.addEspece("Genévrier");
            const QString other = f.addEspece("Pin");
            const QString tree = DatabaseCore::genUuid();
            // The tree names its species twice, as text and as uuid; deletion must empty both
            // columns but keep the tree.
            f.db->insert("bonsai", Row{{"uuid", tree}, {"nom", "t"}, {"espece", "Genévrier"}, {"espece_uuid", sp}});
            f.addPhoto("ph1", sp, "photos/especes/" + sp + "/a.jpg", "espece", 1);
            TestEnv::writeFile(f.root + "/photos/especes/" + sp + "/a.jpg", "jpg");
            f.db->insert("documents", Row{{"uuid", "doc"}, {"title", "t"}, {"file_path", "a.pdf"}});
            f.db->insert("document_topics", Row{{"uuid", "top"}, {"document_uuid", "doc"}, {"espece_uuid", sp}});

            // One attachment stored absolute, one root-relative, one pointing
            // outside espece_documents/ (the other species' file must survive).
            const QString src = TestEnv::writeFile(f.env.home() + "/notice.pdf", "pdf");
            // The returned path is absolute and is stored as it is, unlike the relative one built
            // below, so deletion has to resolve both forms to find the files.
            const QString absPath = EspeceDocumentRepository::copyToAppDir(src, sp);
            EspeceDocumentRepository::copyToAppDir(src, sp);
            const QString relName = QDir(f.root + "/espece_documents/" + sp).entryList(QDir::Files).last();
            const QString relPath = "espece_documents/" + sp + "/" + relName;
            // This file lies under the data root but outside the species' attachment folder: its
            // row goes with the species, the file itself must not.
            const QString foreign = TestEnv::writeFile(f.root + "/photos/keep.jpg", "keep");
            for (const QString &p : {absPath, relPath, QString("photos/keep.jpg")})
                EspeceDocumentWrites::insertDocument(EspeceDocument(sp, p, "pdf"));

            // Set once all the data is in place. It strikes the deletion of the species row
            // itself, so anything the same transaction has already written must be rolled back.
            if (failing)
                SqliteDatabase::injectFaultForTesting(SQLITE_IOERR_WRITE, 1, "DELETE FROM espece WHERE");
            bool threw = false;
            try {
                QCOMPARE(EspeceService::deleteEspece(sp), 1);
            } catch (const DatabaseError &) {
                threw = true;
            }
            // Checked in both directions: an error swallowed in the failing run is caught here, as
            // is an unexpected one in the normal run.
            QCOMPARE(threw, failing);

            if (failing) {
                // Nothing happened: rows, tombstones and files all stay.
                QCOMPARE(f.count("SELECT COUNT(*) FROM espece WHERE uuid = ?", {sp}), 1);
                QCOMPARE(f.count("SELECT COUNT(*) FROM espece_document"), 3);
                QCOMPARE(f.count("SELECT COUNT(*) FROM photo WHERE espece_uuid = ?", {sp}), 1);
                QCOMPARE(f.count("SELECT COUNT(*) FROM deletion_log"), 0);
                QCOMPARE(f.value("SELECT espece_uuid FROM bonsai WHERE uuid = ?", {tree}).toString(), sp);
                // The files are still there after a rollback, which holds only if they are removed
                // once the database work has succeeded; a deleted file could not be rolled back.
                QVERIFY(QFileInfo::exists(absPath));
                QVERIFY(QFileInfo::exists(f.root + "/" + relPath));
                QVERIFY(QFileInfo::exists(f.root + "/photos/especes/" + sp + "/a.jpg"));
                continue;
            }
            QCOMPARE(f.count("SELECT COUNT(*) FROM espece WHERE uuid = ?", {sp}), 0);
            QCOMPARE(f.count("SELECT COUNT(*) FROM espece WHERE uuid = ?", {other}), 1);
            QVERIFY(f.value("SELECT espece_uuid FROM bonsai WHERE uuid = ?", {tree}).isNull());
            QVERIFY(f.value("SELECT espece FROM bonsai WHERE uuid = ?", {tree}).isNull());
            QCOMPARE(f.count("SELECT COUNT(*) FROM photo WHERE espece_uuid = ?", {sp}), 0);
            QCOMPARE(f.count("SELECT COUNT(*) FROM espece_document"), 0);
            QVERIFY(f.value("SELECT espece_uuid FROM document_topics WHERE uuid = 'top'").isNull());
            QCOMPARE(f.count("SELECT COUNT(*) FROM deletion_log WHERE type = 'espece' AND uuid = ?", {sp}), 1);
            // One tombstone per attachment row, including the one whose file is kept: 3 rows
            // inserted, 3 logged.
            QCOMPARE(f.count("SELECT COUNT(*) FROM deletion_log WHERE type = 'espece_document'"), 3);
            // Its pictures leave their tombstones too.
            QCOMPARE(f.count("SELECT COUNT(*) FROM deletion_log WHERE type = 'photo'"), 1);
            QVERIFY(!QFileInfo::exists(absPath));
            QVERIFY(!QFileInfo::exists(f.root + "/" + relPath));
            // The species' whole photo folder is gone, not just a.jpg inside it.
            QVERIFY(!QFileInfo::exists(f.root + "/photos/especes/" + sp));
            QVERIFY(QFileInfo::exists(foreign));
            // The document the attachments were copied from belongs to the user and stays.
            QVERIFY(QFileInfo::exists(src));
        }
    }
};

} // namespace ormelune

QTEST_MAIN(ormelune::TestEspeceService)
#include "test_espece_service.moc"
