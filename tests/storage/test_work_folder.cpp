#include "storage/app_paths.h"
#include "storage/work_folder.h"
#include "support/db_fixture.h"
#include "support/folder_watch.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace ormelune {

namespace {

// A temporary table well past SQLite's page cache of temporary data: its
// pages are written to a temporary file.
void spillTemporaryPages(SqliteDatabase &db)
{
    db.execute("CREATE TEMP TABLE spilled AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
               "WHERE i < 60000) SELECT i, randomblob(100) AS b FROM n");
    db.execute("DROP TABLE temp.spilled");
}

} // namespace

class TestWorkFolder : public QObject
{
    Q_OBJECT

    QTemporaryDir m_systemTemp;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_systemTemp.isValid());
        useAsSystemTemporaryFolder(m_systemTemp.path());
    }

    // Whatever the system's temporary folder (a 16 MB tmpfs), SQLite's
    // temporary files go to the collection's disk, for the collection's
    // connection and for any other opened afterwards (an archive's copy).
    void sqliteTemporaryFilesStayOnTheCollectionsDisk()
    {
        DbFixture f;
        const QString work = WorkFolder::path();
        QVERIFY(work.startsWith(f.root + "/"));
        QVERIFY(QFileInfo(work).isDir());
        QCOMPARE(QFileInfo(work).permissions() & (QFile::ReadOther | QFile::WriteOther | QFile::ExeOther),
                 QFile::Permissions());
        FolderWatch system(m_systemTemp.path());
        FolderWatch collection(work);

        spillTemporaryPages(*f.db);
        SqliteDatabase other(f.root + "/import/archive.db");
        spillTemporaryPages(other);

        QCOMPARE(system.created(), QStringList());
        QVERIFY(!collection.created().isEmpty()); // the statements did write temporary files
        QCOMPARE(QDir(work).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    }

    // A working copy lives in the collection's work folder while it is used.
    void workingCopiesAreMadeThereAndGoAfterUse()
    {
        DbFixture f;
        FolderWatch system(m_systemTemp.path());
        QString made;
        {
            const auto dir = WorkFolder::make("export_");
            made = dir->path();
            QVERIFY(made.startsWith(WorkFolder::path() + "/export_"));
            TestEnv::writeFile(dir->filePath("ormelune.db"), "copy");
        }
        QVERIFY(!QFileInfo::exists(made));
        QCOMPARE(system.created(), QStringList());
    }

    // Pictures on their way in (crops, chosen covers) wait on the
    // collection's disk too, in one folder per kind for the run, made again
    // when a move took the collection's folder away.
    void picturesOnTheirWayInWaitOnTheCollectionsDisk()
    {
        DbFixture f;
        FolderWatch system(m_systemTemp.path());
        const QString crops = WorkFolder::runFolder("crop-");
        QVERIFY2(crops.startsWith(WorkFolder::path() + "/crop-"), qPrintable(crops));
        QCOMPARE(WorkFolder::runFolder("crop-"), crops);
        const QString covers = WorkFolder::runFolder("covers-");
        QVERIFY(covers.startsWith(WorkFolder::path() + "/covers-"));
        QVERIFY(covers != crops);
        QVERIFY(QDir(WorkFolder::path()).removeRecursively());
        const QString again = WorkFolder::runFolder("crop-");
        QVERIFY(again.startsWith(WorkFolder::path() + "/crop-"));
        QVERIFY(QFileInfo(again).isDir());
        QCOMPARE(system.created(), QStringList());
    }

    // What a killed export left goes at the next start; nothing outside the
    // work folder is reached, not even through a link.
    void leftoversGoButNothingOutside()
    {
        DbFixture f;
        const QString work = WorkFolder::path();
        TestEnv::writeFile(work + "/export_AbC123/ormelune.db", "copy of a killed export");
        TestEnv::writeFile(f.root + "/photos/kept.jpg", "the grower's picture");
        QVERIFY(QFile::link(f.root + "/photos", work + "/link_AbC123"));

        QCOMPARE(WorkFolder::removeLeftovers(), 1);
        QVERIFY(!QFileInfo::exists(work + "/export_AbC123"));
        QVERIFY(QFileInfo(f.root + "/photos/kept.jpg").isFile());
    }
};

} // namespace ormelune

QTEST_GUILESS_MAIN(ormelune::TestWorkFolder)
#include "test_work_folder.moc"
