#include "platform/clock.h"
#include "services/catalogue/bonsai_service.h"
#include "services/catalogue/pot_service.h"
#include "services/photos/photo_fixture.h"
#include "support/disk_refusal.h"
#include "support/image_fixtures.h"
#include "utils/errors.h"
#include "widgets/failure_text.h"

#include <QtTest>
#include <cerrno>
#include <sqlite3.h>

namespace ormelune {

// Storing pictures: the owner folders, the rows, covers and faces replacing
// their predecessor without ever losing a picture.
class TestPhotoServiceSave : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void coverReplacesItsPredecessor_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("ownerTable");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("logLine");
        QTest::newRow("bonsai_cover") << "bonsai_cover"
                                      << "bonsai"
                                      << "photos/bonsai_o1_Erable_du_Japon"
                                      << "🌿 Nouvelle cover bonsaï  Érable du Japon  → ";
        QTest::newRow("bonsai") << "bonsai"
                                << "bonsai"
                                << "photos/bonsai_o1_Erable_du_Japon"
                                << "🌿 Nouvelle cover bonsaï  Érable du Japon  → ";
        QTest::newRow("cover") << "cover"
                               << "pot"
                               << "photos/pot_o1_Erable_du_Japon"
                               << "🏺 Nouvelle cover pot  Érable du Japon  → ";
        QTest::newRow("pot_cover") << "pot_cover"
                                   << "pot"
                                   << "photos/pot_o1_Erable_du_Japon"
                                   << "🏺 Nouvelle cover pot  Érable du Japon  → ";
    }
    void coverReplacesItsPredecessor()
    {
        QFETCH(QString, type);
        QFETCH(QString, ownerTable);
        QFETCH(QString, folder);
        QFETCH(QString, logLine);
        PhotoFixture f;
        const QString ownerColumn = ownerTable + "_uuid";
        if (ownerTable == "bonsai")
            f.addTree("o1", " Érable du Japon ");
        else
            f.addPot("o1", " Érable du Japon ");
        const QString ms = QString::number(Clock::nowMs());

        const QString first = PhotoService::savePhoto(f.picture("a.jpg", "first"), type, "o1");
        QCOMPARE(first, folder + "/photo_" + ms + ".jpg");
        QCOMPARE(f.bytesAt(first), QByteArray("first"));

        // Same millisecond: the taken name gets a suffix instead of being overwritten.
        const QString second = PhotoService::savePhoto(f.picture("b.jpg", "second"), type, "o1", {}, QString("p2"));
        QCOMPARE(second, folder + "/photo_" + ms + "_1.jpg");
        QCOMPARE(f.bytesAt(second), QByteArray("second"));
        QVERIFY(!f.existsAt(first));
        QCOMPARE(f.filesUnderPhotos(), QStringList{second});

        QCOMPARE(f.count("SELECT COUNT(*) FROM photo"), 1);
        QCOMPARE(f.value("SELECT type FROM photo WHERE uuid = 'p2'").toString(), QString("cover"));
        QCOMPARE(f.value("SELECT path FROM photo WHERE uuid = 'p2'").toString(), second);
        QCOMPARE(f.value("SELECT " + ownerColumn + " FROM photo WHERE uuid = 'p2'").toString(), QString("o1"));
        QCOMPARE(f.value("SELECT cover_photo_path FROM " + ownerTable).toString(), second);
        QCOMPARE(f.value("SELECT cover_photo_uuid FROM " + ownerTable).toString(), QString("p2"));
        QCOMPARE(f.value("SELECT updated_at FROM " + ownerTable).toLongLong(), Clock::nowMs());
        QVERIFY(f.env.log().has(Log::Channel::Console, logLine + second));
    }

    void facesReplaceOnlyTheSameFace()
    {
        PhotoFixture f;
        f.addTree("t1", "Pin");
        const QString left = PhotoService::savePhoto(f.picture("l.png", "left"), "gauche", "t1", {}, QString("g1"));
        Clock::advanceMs(1);
        const QString right = PhotoService::savePhoto(f.picture("r.png", "right"), "droite", "t1");
        Clock::advanceMs(1);
        const QString left2 = PhotoService::savePhoto(f.picture("l2.png", "left2"), "gauche", "t1");
        QVERIFY(left.startsWith("photos/bonsai_t1_Pin/faces/photo_"));
        QVERIFY(!f.existsAt(left));
        QCOMPARE(f.bytesAt(right), QByteArray("right"));
        QCOMPARE(f.bytesAt(left2), QByteArray("left2"));
        QCOMPARE(f.count("SELECT COUNT(*) FROM photo WHERE type = 'gauche'"), 1);
        QCOMPARE(f.value("SELECT path FROM photo WHERE type = 'gauche'").toString(), left2);
        QCOMPARE(f.value("SELECT path FROM photo WHERE type = 'droite'").toString(), right);
        QCOMPARE(f.value("SELECT cover_photo_path FROM bonsai").isValid(), false);
        QVERIFY(f.env.log().has(Log::Channel::Console, "🧩 Photo gauche → " + left2));
    }

    // A pot picture leaves the cover alone; a replaced cover whose file
    // another row still names keeps its file.
    void potPicturesAndSharedFiles()
    {
        PhotoFixture f;
        f.addPot("p1", "Rond");
        const QString cover = PhotoService::savePhoto(f.picture("c.jpg", "cover"), "cover", "p1", {}, QString("c1"));
        f.env.log().clear();
        Clock::advanceMs(1);
        const QString extra = PhotoService::savePhoto(f.picture("x.jpg", "extra"), "pot", "p1");
        QCOMPARE(f.env.log().lines(Log::Channel::Console).filter("→").size(), 0);
        QCOMPARE(f.value("SELECT type FROM photo WHERE path = ?", {extra}).toString(), QString("pot"));
        QCOMPARE(f.value("SELECT cover_photo_path FROM pot").toString(), cover);

        f.addPhoto("shared", cover, "pot", Row{{"pot_uuid", "p1"}});
        Clock::advanceMs(1);
        const QString cover2 = PhotoService::savePhoto(f.picture("c2.jpg", "cover2"), "pot_cover", "p1");
        QCOMPARE(f.bytesAt(cover), QByteArray("cover"));
        QCOMPARE(f.count("SELECT COUNT(*) FROM photo WHERE type = 'cover'"), 1);
        QCOMPARE(f.value("SELECT cover_photo_path FROM pot").toString(), cover2);
    }

    // The picture a new cover replaces is deleted only inside photos/, and
    // only when no row and no cover of any owner still names it.
    void replacedCoverFileIsDeletedOnlyWhenSafe_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("otherUse");
        QTest::newRow("other folder of the root") << "backup_auto/latest.db"
                                                  << "";
        QTest::newRow("a work's cover") << "photos/bonsai_t1_Pin/photo_1.jpg"
                                        << "work";
        QTest::newRow("a pot's cover, absolute form") << "photos/bonsai_t1_Pin/photo_1.jpg"
                                                      << "pot";
    }
    void replacedCoverFileIsDeletedOnlyWhenSafe()
    {
        QFETCH(QString, stored);
        QFETCH(QString, otherUse);
        PhotoFixture f;
        f.addTree("t1", "Pin", stored);
        if (!f.existsAt(stored))
            f.put(stored, "keep");
        const QByteArray before = f.bytesAt(stored);
        f.addPhoto("old", stored, "cover", Row{{"bonsai_uuid", "t1"}});
        if (otherUse == "work")
            f.addWork("w1", "t1", QVariant(), stored);
        if (otherUse == "pot") {
            f.addPot("p1", "Rond");
            f.db->execute("UPDATE pot SET cover_photo_path = ?", {f.root + "/" + stored});
        }
        const QString cover = PhotoService::savePhoto(f.picture("c.jpg", "new"), "bonsai_cover", "t1");
        QCOMPARE(f.value("SELECT cover_photo_path FROM bonsai").toString(), cover);
        QCOMPARE(f.count("SELECT COUNT(*) FROM photo WHERE uuid = 'old'"), 0);
        QCOMPARE(f.bytesAt(stored), before);
        if (otherUse.isEmpty())
            QVERIFY(f.env.log().has(Log::Channel::Console, "🚨 Suppression refusée"));
    }

    void workPictures()
    {
        PhotoFixture f;
        f.addTree("t1", "Chêne");
        f.addTaskType("tt", "Taille");
        f.addWork("w1", "t1", "tt");
        const QString known =
            PhotoService::savePhoto(f.picture("w.jpg", "w"), "travail", "w1", "Chêne_Taille", QString("wp"));
        // Named after the task alone, as an import names it.
        QVERIFY(known.startsWith("photos/bonsai_t1_Chene/travaux/travail_w1_Taille/photo_"));
        QCOMPARE(
            f.value("SELECT travail_uuid || '|' || tache_type_uuid || '|' || bonsai_uuid FROM photo WHERE uuid = 'wp'")
                .toString(),
            QString("w1|tt|t1"));
        QVERIFY(f.env.log().has(Log::Channel::Console, "🧰 Photo travail → " + known));

        const QString lost = PhotoService::savePhoto(f.picture("u.jpg", "u"), "travail", "nowhere", "Pin : Taille");
        QVERIFY(lost.startsWith("photos/bonsai_inconnu/travaux/travail_nowhere_travail/photo_"));
        QCOMPARE(f.count("SELECT COUNT(*) FROM photo WHERE path = ? AND bonsai_uuid IS NULL AND travail_uuid IS NULL"
                         " AND tache_type_uuid IS NULL AND pot_uuid IS NULL AND espece_uuid IS NULL",
                         {lost}),
                 1);
        QCOMPARE(f.bytesAt(lost), QByteArray("u"));
    }

    // A work's pictures are stored dated at the work's day (its done date
    // once done), file and row together: a failing row leaves no file, and
    // a second try stores one copy. A work gone: nothing is written.
    void aWorkPictureIsDatedAtItsDay_data()
    {
        QTest::addColumn<bool>("done");
        QTest::addColumn<bool>("failFirst");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("planned") << false << false << qint64(5);
        QTest::newRow("done") << true << false << qint64(9);
        QTest::newRow("done, the row refused once") << true << true << qint64(9);
    }
    void aWorkPictureIsDatedAtItsDay()
    {
        QFETCH(bool, done);
        QFETCH(bool, failFirst);
        QFETCH(qint64, expected);
        PhotoFixture f;
        f.addTree("t1", "Chêne");
        f.addTaskType("tt", "Taille");
        f.addWork("w1", "t1", "tt");
        if (done)
            f.db->execute("UPDATE travail SET done = 1, done_date = 9 WHERE uuid = 'w1'");
        const QString source = f.picture("w.jpg", "w");
        const QString folder = f.root + "/photos/bonsai_t1_Chene/travaux/travail_w1_Taille";
        if (failFirst) {
            SqliteDatabase::injectFaultForTesting(SQLITE_FULL, 1, "INSERT OR IGNORE INTO photo");
            QVERIFY_THROWS_EXCEPTION(std::exception, PhotoService::addTravailPhoto(source, "w1"));
            SqliteDatabase::clearFaultsForTesting();
            QCOMPARE(f.count("SELECT COUNT(*) FROM photo"), 0);
            QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{});
        }
        const PhotoRecord stored = PhotoService::addTravailPhoto(source, "w1");
        QCOMPARE(f.count("SELECT COUNT(*) FROM photo"), 1);
        QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 1);
        QCOMPARE(f.value("SELECT created_at FROM photo").toLongLong(), expected);
        QCOMPARE(stored.createdAt, expected);
        QCOMPARE(stored.uuid, f.value("SELECT uuid FROM photo").toString());
        QCOMPARE(stored.path, f.value("SELECT path FROM photo").toString());
        QCOMPARE(stored.tacheTypeUuid, QString("tt"));
        QCOMPARE(f.bytesAt(stored.path), QByteArray("w"));

        QVERIFY_THROWS_EXCEPTION(AppError, PhotoService::addTravailPhoto(source, "gone"));
        QCOMPARE(f.count("SELECT COUNT(*) FROM photo"), 1);
    }

    void speciesPictures()
    {
        PhotoFixture f;
        f.db->insert("espece", Row{{"uuid", "e1"}, {"nom", "Acer test"}});
        const QString path = PhotoService::savePhoto(f.picture("e.JPG", "e"), "espece", "e1");
        QCOMPARE(path, "photos/especes/e1/photo_" + QString::number(Clock::nowMs()) + ".JPG");
        QCOMPARE(f.value("SELECT espece_uuid || type FROM photo").toString(), QString("e1espece"));
    }

    void extensionFollowsTheSourceName_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("no extension") << "picture"
                                      << "";
        QTest::newRow("png bytes named jpg") << "crop.tmp.jpg"
                                             << ".jpg";
        QTest::newRow("upper case kept") << "IMG_1.JPEG"
                                         << ".JPEG";
        QTest::newRow("leading dot is a name") << ".hidden"
                                               << "";
    }
    void extensionFollowsTheSourceName()
    {
        QFETCH(QString, source);
        QFETCH(QString, suffix);
        PhotoFixture f;
        f.addPot("p1", "Rond");
        const QString path = PhotoService::savePhoto(f.picture(source, "\x89PNG"), "pot", "p1");
        QCOMPARE(path, "photos/pot_p1_Rond/photo_" + QString::number(Clock::nowMs()) + suffix);
    }

    // A file that does not decode whole (a photo cut short, a text under a
    // picture's name) replaces nothing, whichever way a picture is stored.
    void picturesThatDoNotDecodeWholeReplaceNothing_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason");
        const QByteArray jpeg = ImageFixtures::jpeg(ImageFixtures::detailed(160, 120));
        const QByteArray cut = jpeg.left(jpeg.size() / 2);
        const QByteArray text("Ceci n’est pas une photo.\n");
        for (const char *route : {"tree face", "tree cover", "pot cover", "pot picture", "work", "species"}) {
            QTest::addRow("%s, cut jpeg", route) << route << cut << "« n.jpg » est une image incomplète ou endommagée";
            QTest::addRow("%s, text", route) << route << text << "« n.jpg » n’est pas une image lisible";
        }
    }
    void picturesThatDoNotDecodeWholeReplaceNothing()
    {
        QFETCH(QString, route);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        PhotoFixture f;
        f.addTree("t1", "Pin");
        f.addPot("p1", "Rond");
        f.addWork("w1", "t1", QVariant());
        f.db->insert("espece", Row{{"uuid", "e1"}, {"nom", "Acer"}});
        const auto store = [&](const QString &source) {
            if (route == "tree face")
                PhotoService::savePhoto(source, "nebari", "t1");
            else if (route == "tree cover")
                BonsaiService::replaceCover("t1", source);
            else if (route == "pot cover")
                PotService::replaceCover("p1", source);
            else if (route == "pot picture")
                PhotoService::savePhoto(source, "pot", "p1");
            else if (route == "work")
                PhotoService::addTravailPhoto(source, "w1");
            else
                PhotoService::savePhoto(source, "espece", "e1");
        };
        store(f.picture("a.jpg", "keep"));
        const QStringList files = f.filesUnderPhotos();
        QCOMPARE(files.size(), 1);
        const QString rows = "SELECT group_concat(uuid || path || type, ';') FROM photo";
        const QVariant photoRows = f.value(rows);
        const QVariant covers =
            f.value("SELECT (SELECT ifnull(cover_photo_path, '-') || updated_at FROM bonsai) || ' ' || "
                    "(SELECT ifnull(cover_photo_path, '-') || updated_at FROM pot)");
        Clock::advanceMs(5);
        try {
            store(f.file("n.jpg", bytes));
            QFAIL("a picture that does not decode whole was stored");
        } catch (const AppError &e) {
            QVERIFY(e.isForGrower());
            QCOMPARE(e.reason(), reason);
        }
        QCOMPARE(f.filesUnderPhotos(), files);
        QCOMPARE(f.bytesAt(files.first()), QByteArray("keep"));
        QCOMPARE(f.value(rows), photoRows);
        QCOMPARE(f.value("SELECT (SELECT ifnull(cover_photo_path, '-') || updated_at FROM bonsai) || ' ' || "
                         "(SELECT ifnull(cover_photo_path, '-') || updated_at FROM pot)"),
                 covers);
    }

    // Nothing is copied, recorded or removed when the call cannot succeed.
    void refusedCallsWriteNothing_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("owner");
        QTest::addColumn<QString>("message");
        QTest::newRow("unknown tree") << "bonsai_cover"
                                      << "x"
                                      << "Ce bonsaï n’existe plus dans la collection";
        QTest::newRow("unknown tree face") << "nebari"
                                           << "x"
                                           << "Ce bonsaï n’existe plus dans la collection";
        QTest::newRow("unknown pot") << "pot"
                                     << "x"
                                     << "Ce pot n’existe plus dans la collection";
        QTest::newRow("unknown species") << "espece"
                                         << "x"
                                         << "Cette espèce n’existe plus dans la collection";
        QTest::newRow("unknown type") << "galerie"
                                      << "t1"
                                      << "❌ Type de photo inconnu : « galerie »";
        QTest::newRow("species uuid that climbs") << "espece"
                                                  << ".."
                                                  << "❌ Identifiant inutilisable";
        QTest::newRow("work uuid with a slash") << "travail"
                                                << "../w"
                                                << "❌ Identifiant inutilisable";
        QTest::newRow("tree uuid with a slash") << "gauche"
                                                << "a/b"
                                                << "❌ Identifiant inutilisable";
    }
    void refusedCallsWriteNothing()
    {
        QFETCH(QString, type);
        QFETCH(QString, owner);
        QFETCH(QString, message);
        PhotoFixture f;
        f.addTree("t1", "Pin");
        f.addTree("a/b", "Pin");
        f.db->insert("espece", Row{{"uuid", ".."}, {"nom", "Climber"}});
        const QString cover = PhotoService::savePhoto(f.picture("c.jpg", "keep"), "bonsai_cover", "t1");
        const QStringList before = f.filesUnderPhotos();
        try {
            PhotoService::savePhoto(f.picture("n.jpg", "new"), type, owner, "x");
            QFAIL("no error");
        } catch (const AppError &e) {
            QVERIFY2(e.message().startsWith(message), qPrintable(e.message()));
        }
        QVERIFY(f.env.log().has(Log::Channel::Console, "❌ PhotoService.savePhoto: " + message));
        QCOMPARE(f.filesUnderPhotos(), before);
        QCOMPARE(f.count("SELECT COUNT(*) FROM photo"), 1);
        QCOMPARE(f.bytesAt(cover), QByteArray("keep"));
        QVERIFY(!QFileInfo::exists(f.root + "/photos/especes/photo_" + QString::number(Clock::nowMs()) + ".jpg"));
    }

    // A failed copy or a failed insert leaves the earlier cover, its row and
    // the owner's cover columns as they were, and no orphan copy.
    void failuresKeepTheEarlierCover_data()
    {
        QTest::addColumn<bool>("missingSource");
        QTest::newRow("missing source") << true;
        QTest::newRow("disk full on insert") << false;
    }
    void failuresKeepTheEarlierCover()
    {
        QFETCH(bool, missingSource);
        PhotoFixture f;
        f.addTree("t1", "Pin");
        const QString cover =
            PhotoService::savePhoto(f.picture("c.jpg", "keep"), "bonsai_cover", "t1", {}, QString("c1"));
        QString source = f.picture("n.jpg", "new");
        if (missingSource)
            source = f.env.home() + "/pictures/absent.jpg";
        else
            SqliteDatabase::injectFaultForTesting(SQLITE_FULL, 1, "INSERT OR IGNORE INTO photo");
        QVERIFY_THROWS_EXCEPTION(AppError, PhotoService::savePhoto(source, "bonsai_cover", "t1"));
        QCOMPARE(f.filesUnderPhotos(), QStringList{cover});
        QCOMPARE(f.bytesAt(cover), QByteArray("keep"));
        QCOMPARE(f.pathOf("c1"), cover);
        QCOMPARE(f.value("SELECT cover_photo_uuid FROM bonsai").toString(), QString("c1"));
        QCOMPARE(f.value("SELECT cover_photo_path FROM bonsai").toString(), cover);
    }

    // A collection that takes no writes refuses a picture by its cause and
    // what to do, as every other write says it, whether the owner's folder
    // is still to be made or there already: no path of the collection.
    void aCollectionTakingNoWritesIsNamedAsSuch_data()
    {
        QTest::addColumn<int>("error");
        QTest::addColumn<bool>("folderThere");
        QTest::newRow("access refused, folder to make") << EACCES << false;
        QTest::newRow("read-only disk, folder to make") << EROFS << false;
        QTest::newRow("access refused, folder there") << EACCES << true;
        QTest::newRow("read-only disk, folder there") << EROFS << true;
    }
    void aCollectionTakingNoWritesIsNamedAsSuch()
    {
        QFETCH(int, error);
        QFETCH(bool, folderThere);
        PhotoFixture f;
        f.addTree("b5", "Lecture");
        const QString folder = f.photos + "/bonsai_b5_Lecture";
        if (folderThere)
            QVERIFY(QDir().mkpath(folder));
        const QString source = f.picture("n.jpg", "new");
        {
            DiskRefusal disk(error);
            try {
                PhotoService::savePhoto(source, "nebari", "b5", "Lecture");
                QFAIL("a picture was stored on a collection taking no writes");
            } catch (const std::exception &e) {
                QVERIFY(failureCause(e) == FailureCause::ReadOnly);
                const QString words = failureText(e);
                QVERIFY2(words.contains("lecture seule") && words.contains("Autorisez l’écriture"), qPrintable(words));
                QVERIFY2(!words.contains('/') && !words.contains("bonsai_b5"), qPrintable(words));
            }
        }
        QCOMPARE(QFileInfo(folder).isDir(), folderThere);
        QCOMPARE(f.filesUnderPhotos(), QStringList());
        QCOMPARE(f.count("SELECT COUNT(*) FROM photo"), 0);
    }
};

} // namespace ormelune

QTEST_GUILESS_MAIN(ormelune::TestPhotoServiceSave)
#include "test_photo_service_save.moc"
