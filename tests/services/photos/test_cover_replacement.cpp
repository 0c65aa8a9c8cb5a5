#include "platform/clock.h"
#include "platform/sqlite_database.h"
#include "services/photos/photo_fixture.h"
#include "services/photos/photo_service.h"
#include "storage/deletion_log_service.h"

#include <QtTest>

namespace ormelune {

// A picture replaced by a new cover or face is deleted like one deleted in
// the viewer: with its tombstone, so that a transfer carries the removal.
class TestCoverReplacement : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void replacedPictureLeavesATombstone_data()
    {
        QTest::addColumn<QString>("owner"); // "bonsai" or "pot"
        QTest::addColumn<QString>("type");
        QTest::newRow("tree cover") << "bonsai"
                                    << "bonsai_cover";
        QTest::newRow("tree face") << "bonsai"
                                   << "gauche";
        QTest::newRow("pot cover") << "pot"
                                   << "cover";
    }
    void replacedPictureLeavesATombstone()
    {
        QFETCH(QString, owner);
        QFETCH(QString, type);
        PhotoFixture f;
        if (owner == "bonsai")
            f.addTree("o1", "Pin");
        else
            f.addPot("o1", "Pot bleu");
        const QString first = PhotoService::savePhoto(f.picture("a.jpg", "first"), type, "o1", {}, QString("old"));
        Clock::advanceMs(5);
        const QString second = PhotoService::savePhoto(f.picture("b.jpg", "second"), type, "o1", {}, QString("new"));

        QVERIFY(!f.existsAt(first));
        QCOMPARE(f.bytesAt(second), QByteArray("second"));
        QCOMPARE(f.count("SELECT COUNT(*) FROM photo WHERE uuid = 'old'"), 0);
        QCOMPARE(f.count("SELECT COUNT(*) FROM deletion_log WHERE uuid = 'old' AND type = 'photo'"), 1);
        QCOMPARE(f.count("SELECT COUNT(*) FROM deletion_log WHERE uuid = 'new'"), 0);
        const QList<PendingDeletion> sent = DeletionLogService::instance().getTransmittable();
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().uuid, QStringLiteral("old"));
    }

    // The rows and their tombstones go together: a replacement whose
    // transaction fails keeps the old row and writes no tombstone.
    void failedReplacementKeepsRowAndWritesNoTombstone()
    {
        PhotoFixture f;
        f.addTree("t1", "Pin");
        const QString first = PhotoService::savePhoto(f.picture("a.jpg", "first"), "droite", "t1", {}, QString("old"));
        Clock::advanceMs(5);
        SqliteDatabase::injectFaultForTesting(13 /* SQLITE_FULL */, 1, "INSERT INTO photo");
        QVERIFY_THROWS_EXCEPTION(std::exception, PhotoService::savePhoto(f.picture("b.jpg", "second"), "droite", "t1"));
        QCOMPARE(f.bytesAt(first), QByteArray("first"));
        QCOMPARE(f.count("SELECT COUNT(*) FROM photo WHERE uuid = 'old'"), 1);
        QCOMPARE(f.count("SELECT COUNT(*) FROM deletion_log"), 0);
        QCOMPARE(f.filesUnderPhotos(), QStringList{first});
    }
};

} // namespace ormelune

QTEST_GUILESS_MAIN(ormelune::TestCoverReplacement)
#include "test_cover_replacement.moc"
