/*
 * Attaches a document to a species over a seeded database and data root, then compares the stored
 * row with the files on disk. One test takes the path where everything works; the other, run once
 * per data row, makes the insert fail and checks that database and folder are as they were before.
 * Both go through the same species, e1, which the fixture inserts on construction.
 */
#include "platform/sqlite_database.h"
#include "services/catalogue/espece_attachments.h"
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
    Fixture() { db->execute("INSERT INTO espece (uuid, nom) VALUES ('e1', 'Pin')"); }
    QStringList files() const
    {
        // Hidden files are listed too, so a leftover dot-file would show up in the comparison. A
        // folder that does not exist gives an empty list, equal to an empty `present`.
        return QDir(root + "/espece_documents/e1").entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }
    qint64 count(const QString &sql) { return db->scalar(sql).toLongLong(); }
};

} // namespace

class TestEspeceAttachments : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void attachCopiesAndRecords()
    {
        Fixture f;
        const QString source = TestEnv::writeFile(f.env.home() + "/Notice.PDF", "%PDF");
        const EspeceDocument document = EspeceAttachments::attach("e1", source);
        QCOMPARE(document.especeUuid(), "e1");
        QCOMPARE(f.files(), QStringList{"Notice.PDF"});
        QCOMPARE(f.db->scalar("SELECT path FROM espece_document").toString(), "espece_documents/e1/Notice.PDF");
        // The type is the extension in lower case, while the stored file name keeps its own:
        // Notice.PDF gives pdf.
        QCOMPARE(f.db->scalar("SELECT type FROM espece_document").toString(), "pdf");
        QVERIFY(QFileInfo::exists(source));
    }

    // The row cannot be written: the copy made for it is removed, and only
    // it — a file of the same name already there stays.
    void aRowThatFailsLeavesNoCopy_data()
    {
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<int>("code");
        QTest::newRow("disk full") << QStringList() << 13 /* SQLITE_FULL */;
        QTest::newRow("write error") << QStringList() << 778 /* SQLITE_IOERR_WRITE */;
        // The source is also called a.pdf, so its copy meets an existing file, and cleaning up by
        // the source's name would delete the wrong one.
        QTest::newRow("name already taken") << QStringList{"a.pdf"} << 13;
    }
    void aRowThatFailsLeavesNoCopy()
    {
        QFETCH(QStringList, present);
        QFETCH(int, code);
        Fixture f;
        for (const QString &name : present)
            TestEnv::writeFile(f.root + "/espece_documents/e1/" + name, "already here");
        const QString source = TestEnv::writeFile(f.env.home() + "/a.pdf", "%PDF");
        // The fault is matched on the statement's text, so this string must follow the wording of
        // the insert.
        SqliteDatabase::injectFaultForTesting(code, 1, "INSERT OR IGNORE INTO espece_document");
        QVERIFY_THROWS_EXCEPTION(DatabaseError, EspeceAttachments::attach("e1", source));
        SqliteDatabase::clearFaultsForTesting();
        QCOMPARE(f.count("SELECT COUNT(*) FROM espece_document"), 0);
        QCOMPARE(f.files(), present);
        for (const QString &name : present) {
            QFile kept(f.root + "/espece_documents/e1/" + name);
            QVERIFY(kept.open(QIODevice::ReadOnly));
            // The listing alone would not reveal a file overwritten under the same name, hence the
            // check on its content.
            QCOMPARE(kept.readAll(), QByteArray("already here"));
        }
    }
};

} // namespace ormelune

QTEST_GUILESS_MAIN(ormelune::TestEspeceAttachments)
#include "test_espece_attachments.moc"
