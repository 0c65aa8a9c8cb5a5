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

    void speciesDocuments_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("especeUuid");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("restamped");
        QTest::addColumn<bool>("logged");

        QTest::newRow("absolute under an old root") << "D:\\old\\espece_documents\\u1\\notice.pdf"
                                                    << "u1"
                                                    << "espece_documents/u1/notice.pdf"
                                                    << "espece_documents/u1/notice.pdf" << true << false;
        QTest::newRow("already at its place") << "espece_documents/u1/notice.pdf"
                                              << "u1"
                                              << "espece_documents/u1/notice.pdf"
                                              << "espece_documents/u1/notice.pdf" << false << false;
        QTest::newRow("file missing") << "/old/espece_documents/u1/absent.pdf"
                                      << "u1"
                                      << ""
                                      << "/old/espece_documents/u1/absent.pdf" << false << true;
        // Outside an import nothing is moved: the row keeps naming a file
        // that is there, and nothing says it is missing.
        QTest::newRow("in another species' folder") << "espece_documents/u0/notice.pdf"
                                                    << "u1"
                                                    << "espece_documents/u0/notice.pdf"
                                                    << "espece_documents/u0/notice.pdf" << false << false;
        QTest::newRow("no species") << "/old/espece_documents/u1/notice.pdf"
                                    << ""
                                    << "espece_documents/u1/notice.pdf"
                                    << "/old/espece_documents/u1/notice.pdf" << false << false;
        QTest::newRow("species uuid that climbs") << "/old/x/notice.pdf"
                                                  << ".."
                                                  << "notice.pdf"
                                                  << "/old/x/notice.pdf" << false << true;
    }

    void speciesDocuments()
    {
        QFETCH(QString, stored);
        QFETCH(QString, especeUuid);
        QFETCH(QString, file);
        QFETCH(QString, expected);
        QFETCH(bool, restamped);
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
        QCOMPARE(cell("SELECT updated_at FROM espece_document WHERE uuid = 'd1'").toLongLong(),
                 restamped ? Clock::nowMs() : qint64(5));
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
