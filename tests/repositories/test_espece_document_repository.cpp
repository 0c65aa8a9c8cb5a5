/*
 * Runs the species document repository against a real database and real files under a data root
 * that each test gets from its own Fixture. A document travels from a source file in the test's
 * home folder to espece_documents/<species>/, then into an espece_document row, and is later
 * deleted through EspeceDocumentWrites. The tests therefore look at three places that must agree:
 * the row, its tombstone in deletion_log and the file on disk.
 */
#include "platform/clock.h"
#include "platform/sqlite_database.h"
#include "repositories/espece_document_repository.h"
#include "repositories/espece_document_writes.h"
#include "storage/app_paths.h"
#include "storage/database_core.h"
#include "support/db_fixture.h"
#include "utils/errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

namespace ormelune {

namespace {

struct Fixture : DbFixture
{
    // A null result also reads as 0 here, since toLongLong() turns it into 0.
    qint64 count(const QString &sql, const QVariantList &params = {}) { return db->scalar(sql, params).toLongLong(); }
};

// A file that can't be opened gives empty bytes, so a missing copy fails the comparison with "v0",
// "v1" or "v2" instead of stopping the test.
QByteArray read(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestEspeceDocumentRepository : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test ties this to copyNeverOverwrites() by the _data suffix and runs that test once for
    // each row, so the two must be renamed together.
    void copyNeverOverwrites_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("stem");
        QTest::addColumn<QString>("ext");
        QTest::newRow("plain") << "notes.pdf"
                               << "notes"
                               << ".pdf";
        QTest::newRow("accents, spaces, quotes, capitals") << "Taille d'\"été\" – Érable.PDF"
                                                           << "Taille d'\"été\" – Érable"
                                                           << ".PDF";
        QTest::newRow("no extension") << "notice"
                                      << "notice"
                                      << "";
    }
    void copyNeverOverwrites()
    {
        QFETCH(QString, fileName);
        QFETCH(QString, stem);
        QFETCH(QString, ext);
        Fixture f;
        const QString sp = "6f1c0a55-2b7e-4c1d-9f0e-0a1b2c3d4e5f";
        // Read before the copies are made: the expected names hold only if the Clock still gives
        // this same value during the second and third copy.
        const QString ms = QString::number(Clock::nowMs());
        QStringList got;
        for (int i = 0; i < 3; ++i) {
            // The same source path is rewritten with new bytes on each round, so all three copies
            // ask for the same target name.
            const QString src = TestEnv::writeFile(f.env.home() + "/pick/" + fileName, "v" + QByteArray::number(i));
            got.append(EspeceDocumentRepository::copyToAppDir(src, sp));
        }
        const QString folder = f.root + "/espece_documents/" + sp + "/";
        // For notes.pdf the names are notes.pdf, then notes_<ms>.pdf because the first is taken,
        // then notes_<ms>_2.pdf because the same millisecond is taken too. The suffix goes before
        // the extension, whose capitals are kept.
        QCOMPARE(
            got,
            (QStringList{folder + fileName, folder + stem + "_" + ms + ext, folder + stem + "_" + ms + "_2" + ext}));
        for (int i = 0; i < 3; ++i)
            QCOMPARE(read(got[i]), "v" + QByteArray::number(i)); // each copy kept its own bytes
    }

    void copyRefusesBadInput()
    {
        Fixture f;
        const QString src = TestEnv::writeFile(f.env.home() + "/a.pdf", "pdf");
        // The species uuid becomes a folder name, so it must be one plain path component.
        // "../photos", for example, would lead to photos/ beside espece_documents/, which is why
        // photos/a.pdf is looked for at the end.
        for (const QString sp : {"", "..", "../photos", "a/b"})
            QVERIFY_THROWS_EXCEPTION(AppError, EspeceDocumentRepository::copyToAppDir(src, sp));
        // The species is acceptable this time, so the missing source alone causes the error, and
        // no partial file may stay behind. The listing is empty whether or not the folder was
        // created.
        QVERIFY_THROWS_EXCEPTION(AppError, EspeceDocumentRepository::copyToAppDir(f.env.home() + "/absent.pdf", "sp"));
        QCOMPARE(QDir(f.root + "/espece_documents/sp").entryList(QDir::Files), QStringList());
        QVERIFY(!QFileInfo::exists(f.root + "/photos/a.pdf"));
    }

    // Whatever form the path was stored in, the row goes with its tombstone,
    // and only a file inside espece_documents/ is ever removed.
    void deleteResolvesAndConfines_data()
    {
        QTest::addColumn<QString>("stored"); // ROOT/ is replaced by the data root
        QTest::addColumn<QString>("file");   // root-relative file made first
        QTest::addColumn<bool>("fileRemoved");
        QTest::newRow("absolute") << "ROOT/espece_documents/sp/a.pdf"
                                  << "espece_documents/sp/a.pdf" << true;
        QTest::newRow("root-relative") << "espece_documents/sp/a.pdf"
                                       << "espece_documents/sp/a.pdf" << true;
        QTest::newRow("backslashes") << "espece_documents\\sp\\a.pdf"
                                     << "espece_documents/sp/a.pdf" << true;
        // The stored path names gone.pdf while a.pdf lies beside it: deletion must succeed without
        // its file and leave the neighbour in place.
        QTest::newRow("file already gone") << "espece_documents/sp/gone.pdf"
                                           << "espece_documents/sp/a.pdf" << false;
        QTest::newRow("outside the folder") << "photos/a.pdf"
                                            << "photos/a.pdf" << false;
        // The text begins with espece_documents/ yet resolves to ormelune.db in the root, so
        // comparing the prefix before resolving the dots would let it through.
        QTest::newRow("climbing out") << "espece_documents/sp/../../ormelune.db"
                                      << "ormelune.db" << false;
        QTest::newRow("database, absolute") << "ROOT/ormelune.db"
                                            << "ormelune.db" << false;
    }
    void deleteResolvesAndConfines()
    {
        QFETCH(QString, stored);
        QFETCH(QString, file);
        QFETCH(bool, fileRemoved);
        Fixture f;
        // The fixture's own database is the target in those rows; writing "x" over it would
        // destroy the database the test is using.
        if (file != "ormelune.db")
            TestEnv::writeFile(f.root + "/" + file, "x");
        stored.replace("ROOT/", f.root + "/");
        EspeceDocument doc("sp", stored, "pdf");
        QVERIFY(EspeceDocumentWrites::insertDocument(doc) > 0);
        EspeceDocumentWrites::deleteDocument(doc);

        QCOMPARE(f.count("SELECT COUNT(*) FROM espece_document WHERE uuid = ?", {doc.uuid()}), 0);
        QCOMPARE(f.count("SELECT COUNT(*) FROM deletion_log WHERE type = 'espece_document' AND uuid = ?", {doc.uuid()}),
                 1);
        QCOMPARE(!QFileInfo::exists(f.root + "/" + file), fileRemoved);
        QVERIFY(QFileInfo::exists(f.root + "/ormelune.db"));
    }

    void listsNewestFirstAndDeletesAllOfASpecies()
    {
        Fixture f;
        auto &repo = EspeceDocumentRepository::instance();
        // The times are set by hand and the older document is inserted first, so neither the clock
        // nor the insertion order can produce the expected newest-first list by chance.
        EspeceDocument older("sp", "espece_documents/sp/1.pdf", "pdf", {.createdAt = 100});
        EspeceDocument newer("sp", "espece_documents/sp/2.pdf", "pdf", {.createdAt = 200});
        EspeceDocument otherSpecies("sp2", "espece_documents/sp2/3.pdf", "pdf");
        for (const auto &d : {older, newer, otherSpecies}) {
            TestEnv::writeFile(f.root + "/" + d.path(), "x");
            EspeceDocumentWrites::insertDocument(d);
        }
        const auto listed = repo.fetchForEspece("sp");
        QCOMPARE(listed.size(), 2);
        QCOMPARE(listed[0].uuid(), newer.uuid());
        EspeceDocumentWrites::deleteAllForEspece("sp");
        // Three rows less the two of "sp" leave one, and each deleted document adds its own
        // tombstone, which makes two.
        QCOMPARE(f.count("SELECT COUNT(*) FROM espece_document"), 1);
        QCOMPARE(f.count("SELECT COUNT(*) FROM deletion_log"), 2);
        QVERIFY(!QFileInfo::exists(f.root + "/espece_documents/sp/1.pdf"));
        QVERIFY(QFileInfo::exists(f.root + "/espece_documents/sp2/3.pdf"));
    }
};

} // namespace ormelune

// The .moc file is included below because the Q_OBJECT class is defined in this .cpp, so moc's
// output has to be compiled together with it.
QTEST_MAIN(ormelune::TestEspeceDocumentRepository)
#include "test_espece_document_repository.moc"
