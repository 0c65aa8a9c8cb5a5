/*
 * Checks that a photo file survives as long as a photo row names it, however the path is spelled,
 * and goes once no row does. The test plants one file and one row, asks PhotoFileGuard first by
 * query and then by deletion, and compares both answers with the disk.
 */
#include "platform/sqlite_database.h"
#include "services/photos/photo_service.h"
#include "storage/photo_file_guard.h"
#include "support/db_fixture.h"

#include <QFile>
#include <QtTest>

namespace ormelune {

class TestPhotoFileGuard : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A file is kept while any row names it, whichever way the row spells it.
    void fileNamedInAnyFormIsKept_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("kept");
        QTest::newRow("same relative form") << "photos/bonsai_a/p.jpg" << true;
        QTest::newRow("backslash separators") << "photos\\bonsai_a\\p.jpg" << true;
        QTest::newRow("absolute form") << "<root>/photos/bonsai_a/p.jpg" << true;
        QTest::newRow("another file") << "photos/bonsai_a/q.jpg" << false;
    }
    void fileNamedInAnyFormIsKept()
    {
        QFETCH(QString, stored);
        QFETCH(bool, kept);
        DbFixture f;
        const QString abs = PhotoService::basePhotoDirectory() + "/bonsai_a/p.jpg";
        TestEnv::writeFile(abs, "x");
        stored.replace("<root>/photos", PhotoService::basePhotoDirectory());
        // The row below names the tree 'a', which this test never inserts, so foreign keys are
        // switched off first.
        f.db->execute("PRAGMA foreign_keys = OFF");
        f.db->execute("INSERT INTO photo (uuid, path, type, bonsai_uuid, created_at, updated_at)"
                      " VALUES ('p1', ?, 'nebari', 'a', 1, 1)",
                      {stored});

        QCOMPARE(PhotoFileGuard::isReferenced(*f.db, "photos/bonsai_a/p.jpg"), kept);
        // The result says whether the file was deleted, hence the opposite of kept.
        QCOMPARE(PhotoFileGuard::deleteIfUnreferenced("photos/bonsai_a/p.jpg"), !kept);
        QCOMPARE(QFile::exists(abs), kept);
    }
};

} // namespace ormelune

QTEST_GUILESS_MAIN(ormelune::TestPhotoFileGuard)
#include "test_photo_file_guard.moc"
