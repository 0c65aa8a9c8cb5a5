#include "platform/sqlite_database.h"
#include "services/audit/db_audit_service.h"
#include "services/photos/photo_service.h"
#include "support/db_fixture.h"

#include <QDir>
#include <QFile>
#include <QtTest>

namespace ormelune {

// The audit of photo folders left by a rename cut short: the pictures are in
// the new folder while the rows still name the old one. Such a folder is
// offered to relink, never to delete; a folder nothing claims still is.

namespace {

struct Fixture : DbFixture
{
    QString photos() const { return PhotoService::basePhotoDirectory(); }
    void file(const QString &rel, const QByteArray &bytes = "x") { TestEnv::writeFile(photos() + "/" + rel, bytes); }
    bool has(const QString &rel) const { return QFile::exists(photos() + "/" + rel); }
    QString pathOf(const QString &uuid)
    {
        return db->scalar("SELECT path FROM photo WHERE uuid = ?", {uuid}).toString();
    }

    // Tree t1 renamed from Chêne to Chêne vert, cut after the folder moved:
    // cover, face and work picture (with the work's cover) name the old folder.
    void halfDoneTreeRename()
    {
        const QString old = "photos/bonsai_t1_Chene", now = "bonsai_t1_Chene_vert";
        db->execute("INSERT INTO bonsai (uuid, nom, cover_photo_path) VALUES ('t1', 'Chêne vert', ?)",
                    {old + "/photo_1.jpg"});
        db->execute("INSERT INTO travail (uuid, bonsai_uuid, cover_photo_path) VALUES ('w1', 't1', ?)",
                    {old + "/travaux/travail_w1_Chene_Taille/photo_3.jpg"});
        db->execute("INSERT INTO photo (uuid, path, type, bonsai_uuid) VALUES ('c', ?, 'cover', 't1')",
                    {old + "/photo_1.jpg"});
        db->execute("INSERT INTO photo (uuid, path, type, bonsai_uuid) VALUES ('g', ?, 'gauche', 't1')",
                    {old + "/faces/photo_2.jpg"});
        db->execute(
            "INSERT INTO photo (uuid, path, type, travail_uuid, bonsai_uuid) VALUES ('w', ?, 'travail', 'w1', 't1')",
            {old + "/travaux/travail_w1_Chene_Taille/photo_3.jpg"});
        file(now + "/photo_1.jpg", "cover");
        file(now + "/faces/photo_2.jpg", "face");
        file(now + "/travaux/travail_w1_Chene_Taille/photo_3.jpg", "work");
        // Another tree's missing picture of the same name is not this folder's.
        db->execute("INSERT INTO bonsai (uuid, nom) VALUES ('t2', 'Pin')");
        db->execute(
            "INSERT INTO photo (uuid, path, type, bonsai_uuid) VALUES ('p', 'photos/bonsai_t2_Pin/photo_1.jpg', "
            "'cover', 't2')");
    }
};

QList<AuditIssue> ofCategory(const AuditReport &report, const QString &category)
{
    QList<AuditIssue> out;
    for (const AuditIssue &i : report.issues)
        if (i.category == category)
            out << i;
    return out;
}

} // namespace

class TestAuditFolderRelink : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void halfDoneRenameIsRelinkedNotDeleted()
    {
        Fixture f;
        f.halfDoneTreeRename();
        const QString folder = f.photos() + "/bonsai_t1_Chene_vert";

        const AuditReport report = DbAuditService::runFullAudit();
        QVERIFY(ofCategory(report, "Dossier orphelin").isEmpty());
        QVERIFY(ofCategory(report, "Fichier photo non référencé").isEmpty());
        const QList<AuditIssue> relink = ofCategory(report, "Dossier à relier");
        QCOMPARE(relink.size(), 1);
        QCOMPARE(relink.first().severity, AuditSeverity::warning);
        QCOMPARE(relink.first().relinkFolder(), std::optional<QString>(folder));
        QVERIFY(!relink.first().folderPath());
        QCOMPARE(relink.first().message(),
                 QString("Dossier « bonsai_t1_Chene_vert » (3 fichiers) : 3 photos de bonsaï « Chêne vert » "
                         "enregistrées à un autre emplacement, introuvables, se trouvent ici — à relier à ce dossier"));

        // Even asked directly, the folder is not deleted.
        DbAuditService::deleteOrphanFolder(folder);
        QVERIFY(f.has("bonsai_t1_Chene_vert/photo_1.jpg"));

        // Cover, face and work picture; the tree's and the work's covers follow.
        QCOMPARE(DbAuditService::relinkFolder(folder), 3);
        QCOMPARE(f.pathOf("c"), QString("photos/bonsai_t1_Chene_vert/photo_1.jpg"));
        QCOMPARE(f.pathOf("g"), QString("photos/bonsai_t1_Chene_vert/faces/photo_2.jpg"));
        QCOMPARE(f.pathOf("w"), QString("photos/bonsai_t1_Chene_vert/travaux/travail_w1_Chene_Taille/photo_3.jpg"));
        QCOMPARE(f.db->scalar("SELECT cover_photo_path FROM bonsai WHERE uuid = 't1'").toString(),
                 QString("photos/bonsai_t1_Chene_vert/photo_1.jpg"));
        QCOMPARE(f.db->scalar("SELECT cover_photo_path FROM travail").toString(), f.pathOf("w"));
        QCOMPARE(f.pathOf("p"), QString("photos/bonsai_t2_Pin/photo_1.jpg"));

        const AuditReport after = DbAuditService::runFullAudit();
        QVERIFY(ofCategory(after, "Dossier à relier").isEmpty());
        QCOMPARE(ofCategory(after, "Photo").size(), 1); // only t2's picture, really missing
    }

    // A folder carrying the uuid of an existing tree, pot or work is never
    // offered for deletion, even when nothing names its files.
    void ownerFolderIsKept_data()
    {
        QTest::addColumn<QString>("ownerSql");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("owner");
        QTest::newRow("tree") << "INSERT INTO bonsai (uuid, nom) VALUES ('t9', 'Hêtre')"
                              << "bonsai_t9_Ancien_nom"
                              << "bonsaï « Hêtre »";
        QTest::newRow("pot") << "INSERT INTO pot (uuid, nom) VALUES ('p9', 'Rond')"
                             << "pot_p9_Ovale"
                             << "pot « Rond »";
        QTest::newRow("work") << "INSERT INTO travail (uuid, bonsai_uuid) VALUES ('w9', 'b-gone')"
                              << "travail_w9_Taille"
                              << "l’intervention";
        // A uuid may hold "_" (an archive may bring any): it is compared whole.
        QTest::newRow("tree, uuid with _") << "INSERT INTO bonsai (uuid, nom) VALUES ('t9_x', 'Hêtre')"
                                           << "bonsai_t9_x_Ancien_nom"
                                           << "bonsaï « Hêtre »";
        QTest::newRow("pot, uuid with _") << "INSERT INTO pot (uuid, nom) VALUES ('p9_y', 'Rond')"
                                          << "pot_p9_y_Ovale"
                                          << "pot « Rond »";
        QTest::newRow("work, uuid with _") << "INSERT INTO travail (uuid, bonsai_uuid) VALUES ('w9_z', 'b-gone')"
                                           << "travail_w9_z_Taille"
                                           << "l’intervention";
    }
    void ownerFolderIsKept()
    {
        QFETCH(QString, ownerSql);
        QFETCH(QString, folder);
        QFETCH(QString, owner);
        Fixture f;
        f.db->execute("PRAGMA foreign_keys = OFF");
        f.db->execute(ownerSql);
        f.file(folder + "/photo_1.jpg");

        const AuditReport report = DbAuditService::runFullAudit();
        QVERIFY(ofCategory(report, "Dossier orphelin").isEmpty());
        const QList<AuditIssue> kept = ofCategory(report, "Dossier sans référence");
        QCOMPARE(kept.size(), 1);
        QVERIFY(!kept.first().folderPath() && !kept.first().relinkFolder());
        QVERIFY2(kept.first().message().contains(owner), qPrintable(kept.first().message()));
        DbAuditService::deleteOrphanFolder(f.photos() + "/" + folder);
        QVERIFY(f.has(folder + "/photo_1.jpg"));
    }

    // A folder that no owner claims and no row looks for is still an orphan.
    void trulyOrphanFolderIsStillOfferedForDeletion()
    {
        Fixture f;
        f.halfDoneTreeRename();
        f.file("bonsai_gone_Vieux/photo_1.jpg");
        const AuditReport report = DbAuditService::runFullAudit();
        const QList<AuditIssue> orphans = ofCategory(report, "Dossier orphelin");
        QCOMPARE(orphans.size(), 1);
        QCOMPARE(orphans.first().folderPath(), std::optional<QString>(f.photos() + "/bonsai_gone_Vieux"));
        DbAuditService::deleteOrphanFolder(*orphans.first().folderPath());
        QVERIFY(!f.has("bonsai_gone_Vieux"));
        QVERIFY(f.has("bonsai_t1_Chene_vert/photo_1.jpg"));
    }
};

} // namespace ormelune

QTEST_GUILESS_MAIN(ormelune::TestAuditFolderRelink)
#include "test_audit_folder_relink.moc"
