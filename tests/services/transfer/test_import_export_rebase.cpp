#include "platform/clock.h"
#include "platform/sqlite_database.h"
#include "services/transfer/import_export_service.h"
#include "storage/app_file.h"
#include "storage/database_core.h"
#include "support/test_env.h"

#include <QtTest>
#include <sqlite3.h>

namespace ormelune {

namespace {

std::shared_ptr<SqliteDatabase> db()
{
    return DatabaseCore::instance().database();
}

QVariant cell(const QString &sql, const QVariantList &args = {})
{
    return db()->scalar(sql, args);
}

} // namespace

class TestImportExportRebase : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup()
    {
        SqliteDatabase::clearFaultsForTesting();
        DatabaseCore::instance().close();
    }

    void photoPaths_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("file"); // created under the root, empty = none
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("logged");

        QTest::newRow("windows path of an old root") << "D:\\old\\photos\\bonsai_1_x\\p.jpg"
                                                     << "photos/bonsai_1_x/p.jpg"
                                                     << "photos/bonsai_1_x/p.jpg" << false;
        QTest::newRow("old root with accents, spaces and quotes")
            << "/home/a/Ma collection d'été “Pins”/photos/pot_2_y/a b.jpg"
            << "photos/pot_2_y/a b.jpg"
            << "photos/pot_2_y/a b.jpg" << false;
        QTest::newRow("file missing under the new root") << "D:\\old\\photos\\bonsai_1_x\\gone.jpg"
                                                         << ""
                                                         << "D:\\old\\photos\\bonsai_1_x\\gone.jpg" << true;
        QTest::newRow("already relative") << "photos/x/p.jpg"
                                          << "photos/x/p.jpg"
                                          << "photos/x/p.jpg" << false;
        QTest::newRow("no photos segment") << "/elsewhere/p.jpg"
                                           << "p.jpg"
                                           << "/elsewhere/p.jpg" << false;
        QTest::newRow("climbing out of photos") << "/old/photos/../secret.txt"
                                                << "secret.txt"
                                                << "/old/photos/../secret.txt" << true;
    }

    void photoPaths()
    {
        QFETCH(QString, stored);
        QFETCH(QString, file);
        QFETCH(QString, expected);
        QFETCH(bool, logged);
        TestEnv env;
        const QString root = env.initRoot();
        if (!file.isEmpty())
            TestEnv::writeFile(root + "/" + file, "jpeg");
        db()->insert("photo", Row{{"uuid", "p1"}, {"path", stored}, {"type", "bonsai"}, {"updated_at", qint64(111)}});
        env.log().clear();

        ImportExportService().rebaseAllPathsForCurrentRoot();

        QCOMPARE(cell("SELECT path FROM photo WHERE uuid = 'p1'").toString(), expected);
        QCOMPARE(cell("SELECT updated_at FROM photo WHERE uuid = 'p1'").toLongLong(), qint64(111));
        QCOMPARE(env.log().has(Log::Channel::Console,
                               "⚠️ Fichier manquant après rebase, entrée conservée : " + stored),
                 logged);
    }

    // A cover whose picture is only stored elsewhere on this computer has
    // its path rewritten, and a cover the re-synchronisation chooses (an
    // owner without one, or one whose cover-typed picture is another) is
    // written too: both are this computer's bookkeeping, and the owner keeps
    // its time, so it never looks newer than the other computer's edits.
    void coversFollowTheirPicture_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("pathColumn");
        QTest::addColumn<QString>("ownerColumn");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("coverUuid"); // the picture the owner names before; none when empty

        QTest::newRow("tree") << "bonsai"
                              << "cover_photo_path"
                              << "bonsai_uuid"
                              << "cover"
                              << "p1";
        QTest::newRow("pot") << "pot"
                             << "cover_photo_path"
                             << "pot_uuid"
                             << "cover"
                             << "p1";
        QTest::newRow("species") << "espece"
                                 << "photo_path"
                                 << "espece_uuid"
                                 << "espece_cover"
                                 << "p1";
        QTest::newRow("work") << "travail"
                              << "cover_photo_path"
                              << "travail_uuid"
                              << "travail"
                              << "p1";
        QTest::newRow("tree, another picture") << "bonsai"
                                               << "cover_photo_path"
                                               << "bonsai_uuid"
                                               << "cover"
                                               << "p0";
        QTest::newRow("pot, another picture") << "pot"
                                              << "cover_photo_path"
                                              << "pot_uuid"
                                              << "cover"
                                              << "p0";
        QTest::newRow("species without a cover, its newest picture") << "espece"
                                                                     << "photo_path"
                                                                     << "espece_uuid"
                                                                     << "espece"
                                                                     << "";
    }

    void coversFollowTheirPicture()
    {
        QFETCH(QString, table);
        QFETCH(QString, pathColumn);
        QFETCH(QString, ownerColumn);
        QFETCH(QString, type);
        QFETCH(QString, coverUuid);
        TestEnv env;
        const QString root = env.initRoot();
        const QString rel = "photos/" + table + "_o1_x/p.jpg";
        TestEnv::writeFile(root + "/" + rel, "jpeg");
        const QString old = "D:\\old\\" + QString(rel).replace('/', '\\');
        Row owner{{"uuid", "o1"},
                  {pathColumn, coverUuid.isEmpty() ? QVariant() : QVariant(old)},
                  {"cover_photo_uuid", coverUuid.isEmpty() ? QVariant() : QVariant(coverUuid)},
                  {"updated_at", qint64(7)}};
        owner.insert(table == "travail" ? "bonsai_uuid" : "nom", "x");
        db()->insert(table, owner);
        db()->insert(
            "photo",
            Row{{"uuid", "p1"}, {"path", old}, {"type", type}, {ownerColumn, "o1"}, {"updated_at", qint64(9)}});

        ImportExportService().rebaseAllPathsForCurrentRoot();

        QCOMPARE(cell(QString("SELECT %1 FROM %2 WHERE uuid = 'o1'").arg(pathColumn, table)).toString(), rel);
        QCOMPARE(cell(QString("SELECT cover_photo_uuid FROM %1 WHERE uuid = 'o1'").arg(table)).toString(),
                 QString("p1"));
        QCOMPARE(cell(QString("SELECT updated_at FROM %1 WHERE uuid = 'o1'").arg(table)).toLongLong(), qint64(7));
    }

    void speciesDocuments_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("especeUuid");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("logged");

        QTest::newRow("absolute under an old root") << "D:\\old\\espece_documents\\u1\\notice.pdf"
                                                    << "u1"
                                                    << "espece_documents/u1/notice.pdf"
                                                    << "espece_documents/u1/notice.pdf" << false;
        QTest::newRow("already at its place") << "espece_documents/u1/notice.pdf"
                                              << "u1"
                                              << "espece_documents/u1/notice.pdf"
                                              << "espece_documents/u1/notice.pdf" << false;
        QTest::newRow("file missing") << "/old/espece_documents/u1/absent.pdf"
                                      << "u1"
                                      << ""
                                      << "/old/espece_documents/u1/absent.pdf" << true;
        // Outside an import nothing is moved: the row keeps naming a file
        // that is there, and nothing says it is missing.
        QTest::newRow("in another species' folder") << "espece_documents/u0/notice.pdf"
                                                    << "u1"
                                                    << "espece_documents/u0/notice.pdf"
                                                    << "espece_documents/u0/notice.pdf" << false;
        QTest::newRow("no species") << "/old/espece_documents/u1/notice.pdf"
                                    << ""
                                    << "espece_documents/u1/notice.pdf"
                                    << "/old/espece_documents/u1/notice.pdf" << false;
        QTest::newRow("species uuid that climbs") << "/old/x/notice.pdf"
                                                  << ".."
                                                  << "notice.pdf"
                                                  << "/old/x/notice.pdf" << true;
    }

    void speciesDocuments()
    {
        QFETCH(QString, stored);
        QFETCH(QString, especeUuid);
        QFETCH(QString, file);
        QFETCH(QString, expected);
        QFETCH(bool, logged);
        TestEnv env;
        const QString root = env.initRoot();
        if (!file.isEmpty())
            TestEnv::writeFile(root + "/" + file, "%PDF");
        db()->insert("espece_document",
                     Row{{"uuid", "d1"}, {"espece_uuid", especeUuid}, {"path", stored}, {"updated_at", qint64(5)}});
        env.log().clear();

        ImportExportService().rebaseAllPathsForCurrentRoot();

        QCOMPARE(cell("SELECT path FROM espece_document WHERE uuid = 'd1'").toString(), expected);
        // The path follows this computer's folders: the row keeps its time.
        QCOMPARE(cell("SELECT updated_at FROM espece_document WHERE uuid = 'd1'").toLongLong(), qint64(5));
        QCOMPARE(env.log().has(Log::Channel::Console, "⚠️ PDF espèce manquant après rebase : " + stored), logged);
    }

    void libraryThumbnails_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("file"); // created under the root, empty = none
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("logged");
        QTest::newRow("absolute under an old root") << "/ancien/Ormelune/biblio_documents/thumbnails/doc1.png"
                                                    << "biblio_documents/thumbnails/doc1.png"
                                                    << "biblio_documents/thumbnails/doc1.png" << false;
        QTest::newRow("windows path of an old root") << "D:\\old\\biblio_documents\\thumbnails\\doc1.png"
                                                     << "biblio_documents/thumbnails/doc1.png"
                                                     << "biblio_documents/thumbnails/doc1.png" << false;
        QTest::newRow("already at its place") << "biblio_documents/thumbnails/doc1.png"
                                              << "biblio_documents/thumbnails/doc1.png"
                                              << "biblio_documents/thumbnails/doc1.png" << false;
        QTest::newRow("file missing") << "/ancien/biblio_documents/thumbnails/doc1.png"
                                      << ""
                                      << "/ancien/biblio_documents/thumbnails/doc1.png" << true;
        QTest::newRow("climbing name") << "/ancien/thumbnails/.."
                                       << ""
                                       << "/ancien/thumbnails/.." << false;
    }

    void libraryThumbnails()
    {
        QFETCH(QString, stored);
        QFETCH(QString, file);
        QFETCH(QString, expected);
        QFETCH(bool, logged);
        TestEnv env;
        const QString root = env.initRoot();
        if (!file.isEmpty())
            TestEnv::writeFile(root + "/" + file, "png");
        db()->insert("documents",
                     Row{{"uuid", "doc1"},
                         {"title", "Livre"},
                         {"file_path", "livre.pdf"},
                         {"thumbnail_path", stored},
                         {"updated_at", qint64(5)}});
        env.log().clear();

        ImportExportService().rebaseAllPathsForCurrentRoot();

        QCOMPARE(cell("SELECT thumbnail_path FROM documents WHERE uuid = 'doc1'").toString(), expected);
        QCOMPARE(cell("SELECT updated_at FROM documents WHERE uuid = 'doc1'").toLongLong(), qint64(5));
        QCOMPARE(env.log().has(Log::Channel::Console, "⚠️ Miniature manquante après rebase : " + stored), logged);
    }

    // After a move every cover follows its photo row to the new root, and the
    // species picture is re-based like a photo.
    void coversFollowTheirPhotos()
    {
        TestEnv env;
        const QString root = env.initRoot();
        const QString old = "/ancien/Ormelune/photos/";
        for (const char *rel :
             {"photos/bonsai_b1_Pin/cover.jpg", "photos/pot_p1_Bleu/cover.jpg",
              "photos/bonsai_b1_Pin/travaux/travail_t1_Pin/photo_1.jpg", "photos/especes/e1/photo_2.jpg"})
            TestEnv::writeFile(root + "/" + rel, "jpeg");
        auto d = db();
        d->insert("bonsai",
                  Row{{"uuid", "b1"},
                      {"nom", "Pin"},
                      {"cover_photo_path", old + "bonsai_b1_Pin/cover.jpg"},
                      {"cover_photo_uuid", "ph1"}});
        d->insert("pot",
                  Row{{"uuid", "p1"},
                      {"nom", "Bleu"},
                      {"cover_photo_path", old + "pot_p1_Bleu/cover.jpg"},
                      {"cover_photo_uuid", "ph2"}});
        d->insert("travail",
                  Row{{"uuid", "t1"},
                      {"bonsai_uuid", "b1"},
                      {"cover_photo_path", old + "bonsai_b1_Pin/travaux/travail_t1_Pin/photo_1.jpg"},
                      {"cover_photo_uuid", "ph3"}});
        d->insert("espece",
                  Row{{"uuid", "e1"},
                      {"nom", "Espèce de test"},
                      {"photo_path", old + "especes/e1/photo_2.jpg"},
                      {"cover_photo_uuid", "ph4"}});
        d->insert(
            "photo",
            Row{{"uuid", "ph1"}, {"path", old + "bonsai_b1_Pin/cover.jpg"}, {"type", "cover"}, {"bonsai_uuid", "b1"}});
        d->insert("photo",
                  Row{{"uuid", "ph2"}, {"path", old + "pot_p1_Bleu/cover.jpg"}, {"type", "cover"}, {"pot_uuid", "p1"}});
        d->insert("photo",
                  Row{{"uuid", "ph3"},
                      {"path", old + "bonsai_b1_Pin/travaux/travail_t1_Pin/photo_1.jpg"},
                      {"type", "travail"},
                      {"bonsai_uuid", "b1"},
                      {"travail_uuid", "t1"}});
        d->insert("photo",
                  Row{{"uuid", "ph4"},
                      {"path", old + "especes/e1/photo_2.jpg"},
                      {"type", "espece_cover"},
                      {"espece_uuid", "e1"}});

        ImportExportService().rebaseAllPathsForCurrentRoot();

        const QStringList covers = {
            cell("SELECT cover_photo_path FROM bonsai WHERE uuid = 'b1'").toString(),
            cell("SELECT cover_photo_path FROM pot WHERE uuid = 'p1'").toString(),
            cell("SELECT cover_photo_path FROM travail WHERE uuid = 't1'").toString(),
            cell("SELECT photo_path FROM espece WHERE uuid = 'e1'").toString(),
        };
        for (const QString &path : covers) {
            QVERIFY2(path.startsWith("photos/"), qPrintable(path));
            QVERIFY2(AppFile::exists(path), qPrintable(path));
        }
        for (const Row &row : d->query("SELECT path FROM photo"))
            QVERIFY(row.value("path").toString().startsWith("photos/"));
    }

    // Photo paths change all together or not at all.
    void failedPhotoRewriteChangesNothing()
    {
        TestEnv env;
        const QString root = env.initRoot();
        for (const char *rel : {"photos/a/1.jpg", "photos/a/2.jpg"})
            TestEnv::writeFile(root + "/" + rel, "jpeg");
        db()->insert("photo", Row{{"uuid", "p1"}, {"path", "/old/photos/a/1.jpg"}});
        db()->insert("photo", Row{{"uuid", "p2"}, {"path", "/old/photos/a/2.jpg"}});

        SqliteDatabase::injectFaultForTesting(SQLITE_FULL, 1, "COMMIT");
        QVERIFY_THROWS_EXCEPTION(DatabaseError, ImportExportService().rebaseAllPathsForCurrentRoot());
        SqliteDatabase::clearFaultsForTesting();

        QCOMPARE(cell("SELECT path FROM photo WHERE uuid = 'p1'").toString(), QString("/old/photos/a/1.jpg"));
        QCOMPARE(cell("SELECT path FROM photo WHERE uuid = 'p2'").toString(), QString("/old/photos/a/2.jpg"));
    }
};

} // namespace ormelune

QTEST_GUILESS_MAIN(ormelune::TestImportExportRebase)
#include "test_import_export_rebase.moc"
