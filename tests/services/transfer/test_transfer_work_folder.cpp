#include "services/transfer/import_export_service.h"
#include "storage/work_folder.h"
#include "support/db_fixture.h"
#include "support/folder_watch.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace ormelune {

namespace {

constexpr int kWorks = 20000;
constexpr int kPictures = 40;

// A collection whose transfer sorts, journals and copies more than SQLite
// keeps in memory: tens of thousands of works, each naming a cover (the
// paths the import reads to name its files run to megabytes), a few
// pictures.
void fillCollection(DbFixture &f)
{
    SqliteDatabase &db = *f.db;
    db.transaction([&] {
        db.insert("bonsai", Row{{"uuid", "b1"}, {"nom", "Pin"}, {"updated_at", qint64(10)}});
        db.insert("bonsai", Row{{"uuid", "b2"}, {"nom", "Orme"}, {"updated_at", qint64(10)}});
        db.execute(QString("INSERT INTO travail (uuid, bonsai_uuid, planned_date, commentaire, cover_photo_path, "
                           "created_at, updated_at) "
                           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                           "SELECT 'w' || i, CASE i % 2 WHEN 0 THEN 'b1' ELSE 'b2' END, 1000 + i, "
                           "hex(randomblob(60)), 'photos/bonsai_b1_Pin/travaux/travail_w' || i || '_travail/' "
                           "|| hex(randomblob(32)) || '.jpg', 1000 + i, 10 FROM n")
                       .arg(kWorks));
        for (int i = 0; i < kPictures; ++i) {
            const QString path = QString("photos/bonsai_b1_Pin/travaux/travail_w%1_travail/p%1.jpg").arg(2 * (i + 1));
            TestEnv::writeFile(f.root + "/" + path, QByteArray(2048, char('a' + i % 26)));
            db.insert("photo",
                      Row{{"uuid", QString("ph%1").arg(i)},
                          {"path", path},
                          {"type", "travail"},
                          {"bonsai_uuid", "b1"},
                          {"travail_uuid", QString("w%1").arg(2 * (i + 1))},
                          {"updated_at", qint64(10)}});
        }
    });
}

} // namespace

class TestTransferWorkFolder : public QObject
{
    Q_OBJECT

    QTemporaryDir m_systemTemp;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_systemTemp.isValid());
        // Before any database is opened: SQLite reads it once.
        useAsSystemTemporaryFolder(m_systemTemp.path());
    }

    // A system temporary folder of a few megabytes (a tmpfs) takes nothing
    // of the transfer: the exports' database copies and every sort and
    // journal of SQLite are made on the collection's disk, and the import
    // into a fresh installation succeeds whole.
    void transferWritesNothingInTheSystemTemporaryFolder()
    {
        QTemporaryDir between; // the archive, from one installation to the other
        const QString archive = between.filePath("collection.zip");
        {
            DbFixture f;
            fillCollection(f);
            FolderWatch system(m_systemTemp.path());
            ImportExportService service;
            QVERIFY(QFile::copy(service.exportAll(), archive));
            f.db->execute("UPDATE bonsai SET nom = 'Pin noir', updated_at = 20 WHERE uuid = 'b1'");
            service.exportDelta();
            service.exportSingleBonsai("b1");
            QCOMPARE(system.created(), QStringList());
            QCOMPARE(QDir(WorkFolder::path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                     QStringList());
        }

        DbFixture fresh;
        FolderWatch system(m_systemTemp.path());
        const ImportOutcome outcome = ImportExportService().importFromZip(archive);
        QVERIFY2(outcome.merged(), qPrintable(outcome.reason));
        QCOMPARE(system.created(), QStringList());
        QCOMPARE(fresh.db->scalar("SELECT COUNT(*) FROM travail").toInt(), kWorks);
        QCOMPARE(fresh.db->scalar("SELECT COUNT(*) FROM photo").toInt(), kPictures);
    }
};

} // namespace ormelune

QTEST_GUILESS_MAIN(ormelune::TestTransferWorkFolder)
#include "test_transfer_work_folder.moc"
