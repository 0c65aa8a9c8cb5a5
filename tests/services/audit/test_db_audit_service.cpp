/*
 * Runs the database audit end to end against a scratch database and photo folder. Each test seeds
 * rows with raw SQL and, where the disk matters, tiny files, then calls runFullAudit and compares
 * the findings, mostly as literal French text picked out by category. Seeding has to come before
 * the run, since a report shows the state at the time of the call; tests that change something
 * afterwards run the audit again. Later tests also call the clean-up methods with what a report
 * found, compare the disk before and after, and repeat a run on a worker thread.
 */
#include "platform/sqlite_database.h"
#include "services/audit/db_audit_service.h"
#include "services/photos/photo_service.h"
#include "support/db_fixture.h"
#include "support/local_time.h"
#include "utils/count_text.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>
#include <set>
#include <sys/file.h>
#include <thread>

namespace ormelune {

namespace {

// Built as a local in each test, and so once for each data row, which is why uuids such as 'b1'
// can be used again everywhere.
struct Fixture : DbFixture
{
    Fixture() { db->execute("PRAGMA foreign_keys = OFF"); }

    QString photos() const { return PhotoService::basePhotoDirectory(); }
    // Takes a path relative to the photo folder. The content is a single byte, so no check
    // exercised here may depend on a decodable picture. It returns void because QVERIFY needs
    // that, and a failed open leaves only this helper while the test is marked as failed.
    void file(const QString &rel)
    {
        const QString abs = photos() + "/" + rel;
        // QFile does not create folders, so the parents must exist before the open; mkpath also
        // succeeds when they are already there.
        QDir().mkpath(QFileInfo(abs).path());
        QFile f(abs);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
};

// Returns the messages of one category in report order, so comparing the list also pins the order
// of the findings. The match is exact: asking for "Photo" leaves out "Photo orpheline". A category
// without findings gives an empty list.
QStringList lines(const QList<AuditIssue> &issues, const QString &category)
{
    QStringList out;
    for (const AuditIssue &i : issues)
        if (i.category == category)
            out << i.message();
    return out;
}

} // namespace

// Qt Test calls each private slot as a test and feeds it from the slot of the same name ending in
// _data, if there is one. The class has no members and no init or cleanup slot, so tests share
// nothing through it; the readable-check hook of the service is static and has to be put back by
// the test that sets it.
class TestDbAuditService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void emptyDatabaseGivesOnlyTheSummary()
    {
        Fixture f;
        const AuditReport report = DbAuditService::runFullAudit();
        QCOMPARE(report.issues.size(), 1);
        QCOMPARE(report.issues.first().category, QString("Résumé"));
        // Zero takes the singular in French, hence "0 bonsaï" here against "3 bonsaïs" in the
        // large-table test.
        QCOMPARE(report.issues.first().message(), QString("0 bonsaï · 0 intervention · 0 photo · 0 rappel"));
        // The summary is itself an issue in the list, yet it must not make the report count as
        // unclean.
        QVERIFY(report.isClean());
        QVERIFY(report.generatedAt.isValid());
    }

    // Each row gives statements run in order, one category, and the full ordered list of messages
    // expected in it. Findings the same rows cause in other categories are not compared, so a row
    // may name picture files that were never created.
    void recordChecks_data()
    {
        QTest::addColumn<QStringList>("sql");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QStringList>("messages");

        QTest::newRow("tree species gone")
            << QStringList{"INSERT INTO bonsai (uuid, nom, espece_uuid) VALUES ('b1', 'Érable', 'e-gone')"}
            << "Bonsaï → Espèce" << QStringList{"« Érable » : son espèce n’existe plus"};
        // Neither the tree nor a work type can be named here, so the label falls back to the date
        // alone. localMs builds the timestamp from local time, matching the local date 05/03/2024
        // in the message.
        QTest::newRow("work tree gone")
            << QStringList{QString("INSERT INTO travail (uuid, bonsai_uuid, planned_date) VALUES ('w1', 'b-gone', %1)")
                               .arg(localMs(2024, 3, 5, 10))}
            << "Travail → Bonsaï" << QStringList{"Intervention — 05/03/2024 : son bonsaï n’existe plus"};
        // Wording differs from the case above, where the tree is gone. With a known type, its
        // label 'Taille' stands between "Intervention" and the date.
        QTest::newRow("work tree missing")
            << QStringList{"INSERT INTO bonsai (uuid, nom) VALUES ('b1', 'Érable')",
                           "INSERT INTO tache_type (uuid, libelle) VALUES ('t1', 'Taille')",
                           QString("INSERT INTO travail (uuid, bonsai_uuid, tache_type_uuid, planned_date) "
                                   "VALUES ('w1', '', 't1', %1)")
                               .arg(localMs(2024, 3, 5, 10))}
            << "Travail → Bonsaï" << QStringList{"Intervention — Taille — 05/03/2024 : aucun bonsaï indiqué"};
        // One row gives three findings: the payload, the work column and the tree column are each
        // checked. The second row names the same missing tree but has isCustom = 1, and must add
        // nothing to this category.
        QTest::newRow("reminder work and tree gone")
            << QStringList{"INSERT INTO notifications (uuid, payload, isCustom, bonsai_uuid, travail_uuid, title) "
                           "VALUES ('n1', 'w-gone', 0, 'b-gone', 'w-gone', 'Taille du pin')",
                           "INSERT INTO notifications (uuid, payload, isCustom, bonsai_uuid) "
                           "VALUES ('n2', 'anything', 1, 'b-gone')"}
            << "Rappel orphelin"
            << QStringList{"Rappel « Taille du pin » : l’intervention qu’il ouvre n’existe plus",
                           "Rappel « Taille du pin » : son intervention n’existe plus",
                           "Rappel « Taille du pin » : son bonsaï n’existe plus"};
        // The 'template:' prefix puts this payload under the programme check instead of the orphan
        // check. Without a title, the reminder is identified by its date.
        QTest::newRow("programme reminder without step")
            << QStringList{QString("INSERT INTO notifications (uuid, payload, isCustom, dateTime) "
                                   "VALUES ('n1', 'template:abc', 0, %1)")
                               .arg(localMs(2024, 3, 5, 10))}
            << "Rappel de programme invalide"
            << QStringList{"Rappel sans titre du 05/03/2024 : il ne dit pas à quel programme il se rapporte"};
        // Both ends of a single link row are checked separately, tree side first, and the year is
        // added when the row has one.
        QTest::newRow("programme link, tree and programme gone")
            << QStringList{"INSERT INTO bonsai_culture_template (uuid, bonsai_uuid, template_uuid, annee) "
                           "VALUES ('l1', 'b-gone', 'c-gone', 2024)"}
            << "Lien de programme orphelin"
            << QStringList{"Programme appliqué à un bonsaï qui n’existe plus (année 2024)",
                           "Bonsaï lié à un programme qui n’existe plus (année 2024)"};
        // When only one end is gone, the message names the surviving one: l1 still has its
        // programme, l2 still has its tree. Neither row sets annee, so no year follows.
        QTest::newRow("programme links named by what is left")
            << QStringList{"INSERT INTO bonsai (uuid, nom) VALUES ('b1', 'Érable')",
                           "INSERT INTO culture_template (uuid, nom) VALUES ('c1', 'Printemps')",
                           "INSERT INTO bonsai_culture_template (uuid, bonsai_uuid, template_uuid) VALUES ('l1', "
                           "'b-gone', 'c1')",
                           "INSERT INTO bonsai_culture_template (uuid, bonsai_uuid, template_uuid) VALUES ('l2', 'b1', "
                           "'c-gone')"}
            << "Lien de programme orphelin"
            << QStringList{"Programme « Printemps » appliqué à un bonsaï qui n’existe plus",
                           "« Érable » est lié à un programme qui n’existe plus"};
        QTest::newRow("substrate line of a gone work")
            << QStringList{"INSERT INTO travaux_substrat (uuid, travail_uuid) VALUES ('s1', 'w-gone')"}
            << "Substrat de travail orphelin" << QStringList{"Ligne de substrat — son intervention n’existe plus"};
        // A mix the grower recorded stays the grower's, whatever its type's
        // mode: types from before the modes carry mixes under '0'.
        for (const char *mode : {"NULL", "'0'"})
            QTest::addRow("lines on a type with mode %s", mode)
                << QStringList{QString("INSERT INTO tache_type (uuid, libelle, substrat_mode) VALUES ('t1', 'Taille', "
                                       "%1)")
                                   .arg(mode),
                               QString("INSERT INTO travail (uuid, bonsai_uuid, tache_type_uuid, planned_date) "
                                       "VALUES ('w1', 'b-gone', 't1', %1)")
                                   .arg(localMs(2024, 3, 5, 10)),
                               "INSERT INTO travaux_substrat (uuid, travail_uuid) VALUES ('s1', 'w1')",
                               "INSERT INTO travaux_substrat (uuid, travail_uuid) VALUES ('s2', 'w1')"}
                << "Substrat incohérent" << QStringList{};
        // The row with the highest updated_at is the one to keep: 'b' at 2 stays and 'a' at 1 is
        // reported. The message gives the file name only, without its folder.
        QTest::newRow("pot covers")
            << QStringList{"INSERT INTO pot (uuid, nom) VALUES ('p1', 'Tokoname')",
                           "INSERT INTO photo (uuid, path, type, pot_uuid, updated_at) VALUES "
                           "('a', 'photos/p/old.jpg', 'cover', 'p1', 1), ('b', 'photos/p/new.jpg', 'cover', 'p1', 2)"}
            << "Photo principale en double"
            << QStringList{"Pot « Tokoname » : 2 photos principales en base, photo obsolète\nold.jpg"};
        // Age is updated_at, or created_at when that is NULL: 'a' counts as 9 and 'b' as 5, so
        // old.jpg is the obsolete one. Treating NULL as zero would report new.jpg instead. Both
        // cover types fall into one group, while 'c' of type 'espece' is not counted, hence 2
        // photos.
        QTest::newRow("species covers of both kinds, creation time when never updated")
            << QStringList{"INSERT INTO espece (uuid, nom) VALUES ('e1', 'Pin')",
                           "INSERT INTO photo (uuid, path, type, espece_uuid, created_at, updated_at) VALUES "
                           "('a', 'photos/e/new.jpg', 'espece_cover', 'e1', 9, NULL), "
                           "('b', 'photos/e/old.jpg', 'cover', 'e1', 1, 5), ('c', 'photos/e/x.jpg', 'espece', 'e1', 1, "
                           "1)"}
            << "Photo principale en double"
            << QStringList{"Espèce « Pin » : 2 photos principales en base, photo obsolète\nold.jpg"};
        // Rows are grouped by tree and face. b2 is inserted first, yet b1 is reported first. In
        // the group of three, f3 is the newest and stays, then f2 and f1 follow from newer to
        // older. The single 'droite' row is no duplicate.
        QTest::newRow("faces, owners in uuid order")
            << QStringList{"INSERT INTO bonsai (uuid, nom) VALUES ('b2', 'Pin'), ('b1', 'Érable')",
                           "INSERT INTO photo (uuid, path, type, bonsai_uuid, updated_at) VALUES "
                           "('f1', 'photos/b/f1.jpg', 'gauche', 'b2', 1), ('f3', 'photos/b/f3.jpg', 'gauche', 'b2', "
                           "3), "
                           "('f2', 'photos/b/f2.jpg', 'gauche', 'b2', 2), ('g1', 'photos/b/g1.jpg', 'gauche', 'b1', "
                           "1), "
                           "('g2', 'photos/b/g2.jpg', 'gauche', 'b1', 2), ('h1', 'photos/b/h1.jpg', 'droite', 'b1', 1)"}
            << "Face dupliquée"
            << QStringList{"« Érable » : 2 photos « gauche » en base — ancienne version\ng1.jpg",
                           "« Pin » : 3 photos « gauche » en base — ancienne version\nf2.jpg",
                           "« Pin » : 3 photos « gauche » en base — ancienne version\nf1.jpg"};
        // QString::arg replaces markers in the text it is called on, including those brought in by
        // an earlier argument. With chained calls, a pot named 'Pot %3' would swallow a later
        // value, so names must come through unchanged.
        QTest::newRow("names that look like place markers")
            << QStringList{"INSERT INTO pot (uuid, nom) VALUES ('p1', 'Pot %3')",
                           "INSERT INTO bonsai (uuid, nom, pot_uuid) VALUES ('b1', 'A %4', 'p1'), ('b2', 'B', 'p1')"}
            << "Pot partagé" << QStringList{"Pot « Pot %3 » partagé entre 2 bonsaïs : « A %4 », « B »"};
        // Sharing gives one finding per pot, not one per tree, and lists the trees that use it.
        QTest::newRow("pot shared by three trees")
            << QStringList{"INSERT INTO pot (uuid, nom) VALUES ('p1234567890', 'Tokoname')",
                           "INSERT INTO bonsai (uuid, nom, pot_uuid) VALUES ('b1', 'A', 'p1234567890')",
                           "INSERT INTO bonsai (uuid, nom, pot_uuid) VALUES ('b2', 'B', 'p1234567890')",
                           "INSERT INTO bonsai (uuid, nom, pot_uuid) VALUES ('b3', 'C', 'p1234567890')"}
            << "Pot partagé" << QStringList{"Pot « Tokoname » partagé entre 3 bonsaïs : « A », « B », « C »"};
    }

    // Runs the statements of one data row, audits once and compares the chosen category in full,
    // so an extra finding there fails as surely as a missing one.
    void recordChecks()
    {
        QFETCH(QStringList, sql);
        QFETCH(QString, category);
        QFETCH(QStringList, messages);
        Fixture f;
        for (const QString &s : sql)
            f.db->execute(s);
        const AuditReport report = DbAuditService::runFullAudit();
        QCOMPARE(lines(report.issues, category), messages);
        // Holds even for the two substrate rows that expect no message in their category: their
        // work w1 names the tree 'b-gone', which is a finding of its own.
        QVERIFY(!report.isClean());
        // The summary stays at the end when findings precede it; other tests rely on this when
        // they read issues.last().
        QCOMPARE(report.issues.last().category, QString("Résumé"));
    }

    // The uuid carried by the issue is what lets a caller act on the right reminder without
    // reading the message text.
    void reminderIssuesCarryTheirUuid()
    {
        Fixture f;
        f.db->execute(
            "INSERT INTO notifications (uuid, payload, isCustom, bonsai_uuid) VALUES ('n1', NULL, 0, 'b-gone')");
        const AuditReport report = DbAuditService::runFullAudit();
        // The exact count comes first because QCOMPARE leaves the test on failure, so first() is
        // never called on an empty list. It also shows that the NULL payload adds no warning
        // besides the missing tree.
        QCOMPARE(report.warnings().size(), 1);
        QCOMPARE(report.warnings().first().notificationUuid().value_or(QString()), QString("n1"));
        QCOMPARE(report.issues.last().message(), QString("0 bonsaï · 0 intervention · 0 photo · 1 rappel"));
    }

    // For n covers of one owner, n − 1 findings are expected, each carrying the uuid of an
    // outdated row and never that of the newest.
    void threeCoversGiveTwoDuplicatesOnTheOlderRows()
    {
        Fixture f;
        f.db->execute("INSERT INTO bonsai (uuid, nom) VALUES ('b1', 'Pin')");
        for (int i = 1; i <= 3; ++i) {
            // The files really exist, so the missing-file and orphan-folder checks at the end of
            // the test have to stay silent.
            f.file(QString("bonsai_b1/c%1.jpg").arg(i));
            f.db->execute("INSERT INTO photo (uuid, path, type, bonsai_uuid, created_at, updated_at) "
                          "VALUES (?, ?, 'cover', 'b1', ?, ?)",
                          {QString("ph%1").arg(i), QString("photos/bonsai_b1/c%1.jpg").arg(i), i, i});
        }
        const AuditReport report = DbAuditService::runFullAudit();
        QStringList uuids;
        for (const AuditIssue &i : report.issues)
            if (i.category == "Photo principale en double")
                uuids << i.photoUuid().value_or(QString());
        // updated_at equals i, so ph3 is kept and the others come newest first.
        QCOMPARE(uuids, (QStringList{"ph2", "ph1"}));
        QCOMPARE(lines(report.issues, "Photo principale en double").first(),
                 QString("« Pin » : 3 photos principales en base, photo obsolète\nc2.jpg"));
        QVERIFY(lines(report.issues, "Photo").isEmpty());
        QVERIFY(lines(report.issues, "Dossier orphelin").isEmpty());
    }

    // Covers two unrelated things in one database: a photo row without an owner, and the limit of
    // five photos per species tested on both sides.
    void photoRowsAndSpeciesExcess()
    {
        Fixture f;
        // No owner column is set on this row, which makes it a photo without a parent. It must not
        // add to the count of either species.
        f.db->execute("INSERT INTO photo (uuid, path, type) VALUES ('lost', '', 'cover')");
        f.db->execute("INSERT INTO espece (uuid, nom) VALUES ('e6', 'Six'), ('e5', 'Cinq')");
        for (int i = 1; i <= 6; ++i) {
            f.file(QString("espece_e6/p%1.jpg").arg(i));
            f.db->execute(
                "INSERT INTO photo (uuid, path, type, espece_uuid, updated_at) VALUES (?, ?, 'espece', 'e6', ?)",
                {QString("s%1").arg(i), QString("photos/espece_e6/p%1.jpg").arg(i), i});
            // 'e5' stops at exactly five photos, the limit itself, and must give no warning; 'e6'
            // goes one over.
            if (i <= 5) {
                f.file(QString("espece_e5/p%1.jpg").arg(i));
                f.db->execute("INSERT INTO photo (uuid, path, type, espece_uuid) VALUES (?, ?, 'espece', 'e5')",
                              {QString("f%1").arg(i), QString("photos/espece_e5/p%1.jpg").arg(i)});
            }
        }
        const AuditReport report = DbAuditService::runFullAudit();
        QCOMPARE(lines(report.issues, "Photo"), QStringList{"Photo introuvable sur le disque\n"});
        // Several findings are expected here, but only one of them ranks as an error.
        QCOMPARE(report.errors().size(), 1);
        QCOMPARE(lines(report.issues, "Photo sans parent").size(), 1);
        for (const AuditIssue &i : report.issues) {
            if (i.category == "Photo sans parent") {
                QCOMPARE(i.photoUuid().value_or(QString()), QString("lost"));
                QVERIFY(!i.filePath());
            }
        }
        const QList<AuditIssue> warnings = report.warnings();
        // Filtering the warnings instead of all issues also checks the severity of this finding.
        QCOMPARE(lines(warnings, "Espèce — photos en excès"),
                 QStringList{"« Six » : 6 photos (max 5) — garder les 5 plus récentes ou sélectionner manuellement"});
        for (const AuditIssue &i : warnings) {
            if (i.category != "Espèce — photos en excès")
                continue;
            QCOMPARE(i.especeUuid().value_or(QString()), QString("e6"));
            QStringList order;
            for (const AuditPhoto &m : i.photos().value_or(QList<AuditPhoto>()))
                order << m.uuid;
            // The issue carries all six photos, not just the one in excess, and newest first:
            // updated_at runs from 6 down to 1. The first five are therefore those the message
            // suggests keeping.
            QCOMPARE(order, (QStringList{"s6", "s5", "s4", "s3", "s2", "s1"}));
        }
    }

    // A collection larger than any batch the audit reads at once: rows of
    // several owners with gaps left by deleted rows, some naming missing
    // files, groups whose rows lie far apart in the table, and files that
    // nothing names. Every finding is the one its rows call for, once.
    void largeTableAcrossOwners()
    {
        Fixture f;
        f.db->execute("INSERT INTO bonsai (uuid, nom) VALUES ('t0', 'Érable'), ('t1', 'Pin'), ('t2', 'Genévrier')");
        f.db->execute("INSERT INTO espece (uuid, nom) VALUES ('e1', 'Acer')");
        for (int t = 0; t < 3; ++t)
            for (int k = 0; k < 20; ++k)
                f.file(QString("bonsai_t%1/p%2.jpg").arg(t).arg(k));
        // The folder bonsai_t0 is named by rows, so only this file is a stray. In ancien_import,
        // by contrast, nothing is named, so both the file and its folder are reported.
        f.file("bonsai_t0/stray.jpg");
        f.file("ancien_import/x.jpg");
        f.file("bonsai_t2/moved_7013.jpg"); // its row still names the tree's old folder

        const int rows = 9000;
        // Row numbers that also get the species 'e1'. There are six, one over the limit, spread
        // over the whole table, so the group only comes out whole if rows read far apart are
        // brought together. Their type stays 'travail', and they are still expected in the group.
        const QList<int> espece{101, 2001, 4101, 4201, 6001, 8501};
        QStringList missing, orphans, speciesOrder;
        // Outside a transaction SQLite commits each statement on its own, which would make
        // thousands of inserts very slow.
        f.db->transaction([&] {
            for (int i = 1; i <= rows; ++i) {
                const QString tree = QString("t%1").arg(i % 3);
                QString path = QString("photos/bonsai_%1/p%2.jpg").arg(tree).arg(i % 20);
                // Rows 7, 1007 and so on up to 8007 name files that were never created: nine
                // missing pictures.
                if (i % 1000 == 7)
                    path = QString("photos/bonsai_%1/missing_%2.jpg").arg(tree).arg(i);
                // 7013 % 3 is 2, so this row belongs to tree t2. The file lies in bonsai_t2 under
                // the same name, which is what lets the audit propose relinking it.
                if (i == 7013)
                    path = "photos/bonsai_t2_Ancien/moved_7013.jpg";
                QVariant owner = tree, type = "travail", especeUuid;
                // Rows 11, 1511, 3011, 4511, 6011 and 7511 lose their owner. Their paths still
                // point at existing files, so they are orphans without being missing too.
                if (i % 1500 == 11)
                    owner = "gone";
                // Both rows belong to t1, since 10 and 8002 leave 1 when divided by 3. Row 8002 is
                // newer, so the outdated cover is row 10, whose file is p10.jpg.
                if (i == 10 || i == 8002)
                    type = "cover";
                if (espece.contains(i))
                    especeUuid = "e1";
                f.db->execute("INSERT INTO photo (uuid, path, type, bonsai_uuid, espece_uuid, updated_at) "
                              "VALUES (?, ?, ?, ?, ?, ?)",
                              {QString("ph%1").arg(i), path, type, owner, especeUuid, i});
            }
            // substr drops the "ph" prefix. Rows 500, 1000 and so on up to 9000 go, which removes
            // 18 and leaves gaps in the row ids that paging must step over without losing or
            // repeating a row.
            f.db->execute("DELETE FROM photo WHERE CAST(substr(uuid, 3) AS INTEGER) % 500 = 0");
        });
        // Builds the expected lists with the same conditions as the inserts and in the same
        // ascending order, leaving out deleted rows, so the comparison also checks that findings
        // follow table order.
        for (int i = 1; i <= rows; ++i) {
            if (i % 500 == 0)
                continue;
            if (i % 1000 == 7)
                missing
                    << QString("Photo introuvable sur le disque\nphotos/bonsai_t%1/missing_%2.jpg").arg(i % 3).arg(i);
            if (i == 7013)
                missing << "Photo introuvable sur le disque\nphotos/bonsai_t2_Ancien/moved_7013.jpg";
            if (i % 1500 == 11)
                orphans
                    << QString("Photo : son bonsaï n’existe plus\nphotos/bonsai_t%1/p%2.jpg").arg(i % 3).arg(i % 20);
        }
        // updated_at equals the row number, so newest first means walking the list backwards, from
        // ph8501 to ph101.
        for (auto it = espece.crbegin(); it != espece.crend(); ++it)
            speciesOrder << QString("ph%1").arg(*it);

        const AuditReport report = DbAuditService::runFullAudit();
        // 9000 − 18 leaves 8982 photos. The number goes through the French locale because its
        // thousands separator comes from Qt's locale data.
        QCOMPARE(report.issues.last().message(),
                 QString("3 bonsaïs · 0 intervention · %1 photos · 0 rappel")
                     .arg(QLocale(QLocale::French).toString(rows - rows / 500)));
        QCOMPARE(lines(report.issues, "Photo"), missing);
        QCOMPARE(lines(report.issues, "Photo orpheline"), orphans);
        QCOMPARE(lines(report.issues, "Photo principale en double"),
                 QStringList{"« Pin » : 2 photos principales en base, photo obsolète\np10.jpg"});
        QStringList order;
        for (const AuditIssue &i : report.issues)
            if (i.category == "Espèce — photos en excès")
                for (const AuditPhoto &m : i.photos().value_or(QList<AuditPhoto>()))
                    order << m.uuid;
        QCOMPARE(order, speciesOrder);
        QStringList stray = lines(report.issues, "Fichier photo non référencé");
        // The order in which a folder walk returns files is not guaranteed, so the result is
        // sorted before comparing.
        stray.sort();
        QCOMPARE(stray, (QStringList{"stray.jpg", "x.jpg"}));
        QCOMPARE(lines(report.issues, "Dossier orphelin"),
                 QStringList{"Dossier « ancien_import » (1 fichier) sans aucune référence en base"});
        // The 21 files are the twenty numbered ones and the moved picture. The folder is still in
        // use by other rows, so it is offered for relinking and is not called an orphan.
        QCOMPARE(lines(report.issues, "Dossier à relier"),
                 QStringList{"Dossier « bonsai_t2 » (21 fichiers) : 1 photo de bonsaï « Genévrier » enregistrée "
                             "à un autre emplacement, introuvable, se trouve ici — à relier à ce dossier"});
    }

    // A collection started anew beside the pictures of the old one, whose
    // database is kept aside: a folder the kept copy uses is told as such,
    // with the copy's name, never as a plain orphan; one nothing uses is.
    void folderAKeptCopyUsesIsNotAPlainOrphan()
    {
        Fixture f;
        f.file("bonsai_old_Pin/cover1.jpg");
        // The kept copy does not name this file, but it still counts in the folder's total of 2:
        // one reference is enough to tie the whole folder to the copy.
        f.file("bonsai_old_Pin/faces/face.jpg");
        f.file("bonsai_gone_Buis/x.jpg");
        // Kept copies live beside the photo folder, not inside it, so the parent directory is
        // needed.
        const QString root = QFileInfo(f.photos()).path();
        const QString kept = "backup_auto_conserve_20260315-090000/latest.db";
        QDir().mkpath(root + "/backup_auto_conserve_20260315-090000");
        {
            // The inner block destroys this object before the audit runs.
            SqliteDatabase copy(root + "/" + kept);
            // This table has just two columns and is the only one created here, so the lookup in a
            // kept copy may not depend on anything else from the current schema.
            copy.execute("CREATE TABLE photo (uuid TEXT, path TEXT)");
            copy.execute("INSERT INTO photo VALUES ('c', 'photos/bonsai_old_Pin/cover1.jpg')");
        }
        const AuditReport report = DbAuditService::runFullAudit();
        QCOMPARE(lines(report.issues, "Dossier d’une copie conservée"),
                 QStringList{"Dossier « bonsai_old_Pin » (2 fichiers) : la base actuelle ne lui connaît aucun "
                             "propriétaire, mais la copie conservée « "
                             + kept + " » l’utilise encore"});
        QCOMPARE(lines(report.issues, "Dossier orphelin"),
                 QStringList{"Dossier « bonsai_gone_Buis » (1 fichier) sans aucune référence en base"});
        // keptCopy holds the path relative to the data root, folder included. The comparison above
        // has already established that there is one such issue, so this loop does check something.
        for (const AuditIssue &i : report.issues)
            if (i.category == "Dossier d’une copie conservée")
                QCOMPARE(i.keptCopy().value_or(QString()), kept);
    }

    // Thousands of works, read page after page: a photo or a substrate line
    // naming a work of the first or the last page finds it, one naming no
    // work is told; a uuid stored twice (as text, then as the same bytes)
    // is labelled after its later row, as the table lists them.
    void worksAcrossPagesAndAUuidStoredTwice()
    {
        Fixture f;
        f.db->execute("INSERT INTO bonsai (uuid, nom) VALUES ('t1', 'Érable'), ('t2', 'Pin')");
        f.db->execute("INSERT INTO tache_type (uuid, libelle, substrat_mode) VALUES ('tt', 'Taille', NULL)");
        // Writes the number as eight hex digits with leading zeros, so text order equals number
        // order: 1234 becomes 000004d2-0000-4000-8000-000000000000.
        const auto uuidOf = [](int i) {
            return QStringLiteral("%1-0000-4000-8000-000000000000").arg(i, 8, 16, QChar('0'));
        };
        const int works = 5000;
        f.db->transaction([&] {
            // Inserted in an order that is not the uuids' own.
            for (int k = 0; k < works; ++k) {
                // 7919 and 5000 have no common factor, so each number from 0 to 4999 comes up
                // exactly once, in scattered order: 0, 2919, 838 and so on. Another multiplier
                // would have to keep this property, or uuids would repeat. The largest product is
                // under 40 million and fits an int.
                const int i = (k * 7919) % works;
                f.db->execute("INSERT INTO travail (uuid, bonsai_uuid, tache_type_uuid, done, planned_date) "
                              "VALUES (?, 't1', 'tt', 1, ?)",
                              {uuidOf(i), localMs(2024, 3, 5, 10)});
            }
            // SQLite never treats a BLOB as equal to a text value, even with the same bytes, so
            // this second row can stand beside the first one. It belongs to another tree and has a
            // later date, which tells the two apart.
            f.db->execute("INSERT INTO travail (uuid, bonsai_uuid, tache_type_uuid, done, planned_date) "
                          "VALUES (CAST(? AS BLOB), 't2', 'tt', 1, ?)",
                          {uuidOf(1234), localMs(2025, 6, 7, 10)});
            // The first, one inner and the last work in uuid order, so lookups touch both ends of
            // the paged range.
            for (const int i : {0, 1234, works - 1})
                f.db->execute(
                    "INSERT INTO photo (uuid, path, type, bonsai_uuid, travail_uuid) VALUES (?, ?, 'travail', 't1', ?)",
                    {QStringLiteral("p%1").arg(i), QStringLiteral("photos/p%1.jpg").arg(i), uuidOf(i)});
            // Numbers stop at works − 1, so this uuid, just past the last page, belongs to no
            // work.
            f.db->execute("INSERT INTO photo (uuid, path, type, bonsai_uuid, travail_uuid) VALUES ('p-gone', "
                          "'photos/gone.jpg', 'travail', 't1', ?)",
                          {uuidOf(works)});
            f.db->execute("INSERT INTO travaux_substrat (uuid, travail_uuid) VALUES ('s1', ?)", {uuidOf(1234)});
        });
        const AuditReport report = DbAuditService::runFullAudit();
        QCOMPARE(lines(report.issues, "Photo orpheline"),
                 QStringList{QStringLiteral("Photo : son intervention n’existe plus\nphotos/gone.jpg")});
        QCOMPARE(lines(report.issues, "Substrat de travail orphelin"), QStringList{});
        // The work stored twice counts as two rows, hence works + 1. The four photos are the three
        // with a work and the one without.
        QCOMPARE(report.issues.last().message(),
                 QStringLiteral("2 bonsaïs · %1 · 4 photos · 0 rappel")
                     .arg(countText(works + 1, QStringLiteral("intervention"))));
    }

    // Sets out one folder for each rule of the disk scan, runs a single audit and checks each
    // category. File names containing "stray" mark what must never be mentioned.
    void photoFolderScan()
    {
        Fixture f;
        // A file that is no picture still makes the folder an orphan, but must not appear among
        // the unreferenced photos.
        f.file("notes_only/notes.txt");
        f.file("two_pictures/a.jpg");
        // Checks two things at once: the extension is matched whatever its letter case, and
        // subfolders count towards their top-level folder.
        f.file("two_pictures/sub/b.PNG");
        // Neither this file nor the hidden one below counts as content, so the folder is reported
        // as empty although it holds two entries.
        f.file("no_extension/README");
        f.file("no_extension/.hidden");
        // This name, TEMP and cache are left out of the scan; the mixed letter case shows that the
        // comparison ignores it.
        f.file("Home/stray.jpg");
        f.file("TEMP/stray.jpg");
        f.file("cache/stray.jpg");
        // A picture lying directly in the photo folder, outside any subfolder, is not reported
        // either.
        f.file("root_stray.jpg");
        f.file("referenced/p.jpg");
        f.file("referenced/q.jpg");
        // Links are never followed, whether they name a folder or a picture.
        QTemporaryDir outside;
        // The temporary QFile closes at the end of the statement and leaves an empty file for the
        // link to point at.
        QFile(outside.filePath("x.jpg")).open(QIODevice::WriteOnly);
        // Following the links would raise the count of two_pictures above 2 or report linked_top
        // as a folder of its own.
        QVERIFY(QFile::link(outside.path(), f.photos() + "/two_pictures/linked"));
        QVERIFY(QFile::link(outside.filePath("x.jpg"), f.photos() + "/two_pictures/x.jpg"));
        QVERIFY(QFile::link(outside.path(), f.photos() + "/linked_top"));
        // Only the cover column of the tree names this file; no photo row does. A reference there
        // must protect a file as well as a photo row would.
        f.db->execute(
            "INSERT INTO bonsai (uuid, nom, cover_photo_path) VALUES ('b1', 'Pin', 'photos/referenced/p.jpg')");
        // The path is stored with backslashes, and must still match the file on disk.
        f.db->execute("INSERT INTO photo (uuid, path, type, bonsai_uuid) VALUES ('ph1', 'photos\\referenced\\q.jpg', "
                      "'gauche', 'b1')");
        // total_changes() counts the rows inserted, updated or deleted on this connection since it
        // was opened, so an equal value afterwards means the audit changed none through it.
        const QVariant before = f.db->scalar("SELECT total_changes()");

        const AuditReport report = DbAuditService::runFullAudit();
        QStringList orphans = lines(report.issues, "Dossier orphelin");
        orphans.sort();
        QCOMPARE(orphans,
                 (QStringList{"Dossier « notes_only » (1 fichier) sans aucune référence en base",
                              "Dossier « two_pictures » (2 fichiers) sans aucune référence en base"}));
        // The folder's two pictures make one finding, whose fix takes both.
        const QStringList stray = lines(report.issues, "Fichier photo non référencé");
        QCOMPARE(stray.size(), 1);
        QVERIFY2(stray.first().startsWith("Dossier « two_pictures » : 2 photos sans référence en base\n"),
                 qPrintable(stray.first()));
        QStringList strayFiles;
        for (const AuditIssue &i : report.issues)
            if (i.category == "Fichier photo non référencé")
                for (const AuditPhoto &p : i.photos().value_or(QList<AuditPhoto>()))
                    strayFiles << p.path;
        strayFiles.sort();
        QCOMPARE(strayFiles, (QStringList{f.photos() + "/two_pictures/a.jpg", f.photos() + "/two_pictures/sub/b.PNG"}));
        QCOMPARE(lines(report.issues, "Dossier vide"), QStringList{"Dossier « no_extension » est vide"});
        for (const AuditIssue &i : report.issues) {
            // The clean-up needs a real directory, so the issue must carry a full path and not
            // just the name shown in the message.
            if (i.category == "Dossier orphelin")
                QVERIFY(i.folderPath() && QFileInfo(*i.folderPath()).isDir());
            QVERIFY2(!i.message().contains("stray"), qPrintable(i.message()));
        }
        QVERIFY(lines(report.issues, "Photo").isEmpty());
        QVERIFY(lines(report.issues, "Audit incomplet").isEmpty());
        QVERIFY(!report.isClean());
        // The audit only reads.
        QCOMPARE(f.db->scalar("SELECT total_changes()"), before);
        QVERIFY(QFile::exists(f.photos() + "/notes_only/notes.txt"));
    }

    // A folder that cannot be read must end in an explicit "incomplete" finding and a log entry,
    // while the rest of the audit goes on.
    void unreadableFolderMakesTheScanIncomplete()
    {
        Fixture f;
        f.file("locked/inner/a.jpg");
        // Gives a later check something to find, which shows below that the audit did not stop at
        // the failed scan.
        f.db->execute("INSERT INTO notifications (uuid, payload, isCustom) VALUES ('n1', 'w-gone', 0)");
        const QString locked = f.photos() + "/locked/inner";
        // The hook simulates the failure for this one folder. Changing real permissions would have
        // no effect when the tests run as root.
        DbAuditService::setReadableCheckForTesting([locked](const QString &dir) { return dir != locked; });
        // The hook is static and outlives this test. The guard clears it on every way out,
        // including the early return of a failed QCOMPARE; otherwise the following tests would
        // keep using it.
        const auto restore = qScopeGuard([] { DbAuditService::setReadableCheckForTesting({}); });
        const AuditReport report = DbAuditService::runFullAudit();
        QCOMPARE(lines(report.issues, "Audit incomplet"),
                 QStringList{"Vérification des dossiers photos impossible : dossier illisible : " + locked});
        QVERIFY(
            f.env.log().hasAnywhere("⚠️ [audit] Scan dossiers photos échoué : dossier illisible : " + locked));
        // Nothing is concluded about the folder that could not be read, and the later checks still run.
        QVERIFY(lines(report.issues, "Dossier orphelin").isEmpty());
        QCOMPARE(lines(report.issues, "Rappel orphelin").size(), 1);
        QCOMPARE(report.issues.last().category, QString("Résumé"));
    }

    // A killed clean-up left the strays of a tree's folder: one finding for
    // the folder, however many there are, naming the first few; its fix
    // removes them all, but the one a row came to name meanwhile, and the
    // next audit finds none.
    void straysOfOneFolderAreOneFindingAndOneFix_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("message");
        QTest::newRow("two") << 2 << "Dossier « bonsai_b1_Pin » : 2 photos sans référence en base\ns1.jpg, s2.jpg";
        // The message names five files and ends with an ellipsis, where the case of two lists both
        // and has none.
        QTest::newRow("a hundred and forty")
            << 140
            << "Dossier « bonsai_b1_Pin » : 140 photos sans référence en base\ns001.jpg, s002.jpg, s003.jpg, "
               "s004.jpg, s005.jpg…";
    }
    void straysOfOneFolderAreOneFindingAndOneFix()
    {
        QFETCH(int, count);
        QFETCH(QString, message);
        Fixture f;
        f.db->execute("INSERT INTO bonsai (uuid, nom) VALUES ('b1', 'Pin')");
        // This referenced picture keeps the folder from being an orphan, so the others are judged
        // as strays file by file.
        f.file("bonsai_b1_Pin/kept.jpg");
        f.db->execute("INSERT INTO photo (uuid, path, type, bonsai_uuid) VALUES ('k', 'photos/bonsai_b1_Pin/kept.jpg', "
                      "'gauche', 'b1')");
        // Padding to three digits makes name order equal number order for 140 files: s002 comes
        // before s010, while s2 would come after s10. The expected message depends on it.
        const int width = count > 9 ? 3 : 1;
        for (int i = 1; i <= count; ++i)
            f.file(QStringLiteral("bonsai_b1_Pin/s%1.jpg").arg(i, width, 10, QChar('0')));

        const AuditReport report = DbAuditService::runFullAudit();
        QList<AuditIssue> strays;
        for (const AuditIssue &i : report.issues)
            if (i.category == "Fichier photo non référencé")
                strays << i;
        QCOMPARE(strays.size(), 1);
        QCOMPARE(strays.first().message(), message);
        QCOMPARE(strays.first().severity, AuditSeverity::info);
        QStringList paths;
        for (const AuditPhoto &p : strays.first().photos().value_or(QList<AuditPhoto>()))
            paths << p.path;
        // The issue carries every path even though the message names five at most, because the
        // clean-up below works from this list.
        QCOMPARE(paths.size(), count);

        // Meanwhile a row came to name the first.
        f.db->execute("INSERT INTO photo (uuid, path, type, bonsai_uuid) VALUES ('n', ?, 'droite', 'b1')",
                      {"photos/bonsai_b1_Pin/" + QFileInfo(paths.first()).fileName()});
        // The list may be out of date by the time the user acts on it, so references are checked
        // again on deletion. The picture named in between is spared: 1 of 2 goes, or 139 of 140.
        QCOMPARE(DbAuditService::deleteStrayPictures(paths), count - 1);
        // What remains is kept.jpg and the file that has just gained a row.
        QCOMPARE(QDir(f.photos() + "/bonsai_b1_Pin").entryList(QDir::Files).size(), 2);
        for (const AuditIssue &i : DbAuditService::runFullAudit().issues)
            QVERIFY2(i.category != "Fichier photo non référencé", qPrintable(i.message()));
    }

    // Stored forms of one reference to photos/bonsai_a/p.jpg, and whether the
    // folder scan sees the file as named.
    void referenceForms_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("named");
        QTest::newRow("relative") << "photos/bonsai_a/p.jpg" << true;
        QTest::newRow("backslashes") << "photos\\bonsai_a\\p.jpg" << true;
        // No folder "sub" exists on disk, so the dot segments have to be resolved in the text
        // alone.
        QTest::newRow("dot segments") << "photos/bonsai_a/./sub/../p.jpg" << true;
        // The root is only known once the fixture exists, so the test replaces this marker before
        // storing the path.
        QTest::newRow("absolute under this root") << "<root>/photos/bonsai_a/p.jpg" << true;
        // Neither this path nor the next one lies under the current root; both are recognised by
        // the part starting at "photos", so a collection moved from another machine keeps its
        // references.
        QTest::newRow("drive letter of another machine")
            << "C:\\Users\\Ana\\Documents\\Ormelune\\photos\\bonsai_a\\p.jpg" << true;
        QTest::newRow("another root") << "/home/ana/Documents/Ormelune/photos/bonsai_a/p.jpg" << true;
        // Letter case counts: a path differing only in that does not protect the file, and the
        // folder is then deleted as an orphan.
        QTest::newRow("other letter case") << "photos/Bonsai_A/p.jpg" << false;
    }

    void referenceForms()
    {
        QFETCH(QString, stored);
        QFETCH(bool, named);
        Fixture f;
        f.file("bonsai_a/p.jpg");
        stored.replace("<root>", f.root);
        f.db->execute("INSERT INTO photo (uuid, path, type, bonsai_uuid) VALUES ('ph1', ?, 'gauche', 'b1')", {stored});
        const AuditReport report = DbAuditService::runFullAudit();
        // A named file gives neither finding and an unnamed one gives both, so each emptiness
        // equals the flag.
        QCOMPARE(lines(report.issues, "Dossier orphelin").isEmpty(), named);
        QCOMPARE(lines(report.issues, "Fichier photo non référencé").isEmpty(), named);
        // The fix agrees with the finding: a named file keeps its folder.
        DbAuditService::deleteOrphanFolder(f.photos() + "/bonsai_a");
        QCOMPARE(QFile::exists(f.photos() + "/bonsai_a/p.jpg"), named);
    }

    // Compares the whole data folder before and after an audit, first without a photo folder, then
    // with duplicates and an orphan folder to report.
    void auditWritesNothing()
    {
        Fixture f;
        // Takes path, size and modification time of every entry below the root, hidden ones
        // included, so a file created, removed or rewritten shows up. Sorting removes the
        // dependence on walk order.
        const auto snapshot = [&f] {
            QStringList out;
            QDirIterator it(f.root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                            QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QFileInfo info(it.next());
                out << QString("%1 %2 %3")
                           .arg(info.filePath())
                           .arg(info.size())
                           .arg(info.lastModified().toMSecsSinceEpoch());
            }
            out.sort();
            // The hash also catches a change of content that leaves size and time as they were.
            QFile db(f.root + "/ormelune.db");
            if (db.open(QIODevice::ReadOnly))
                out << QString::fromLatin1(QCryptographicHash::hash(db.readAll(), QCryptographicHash::Sha1).toHex());
            return out;
        };
        // Without a photos folder: none is created.
        QDir(f.photos()).removeRecursively();
        f.db->execute("INSERT INTO bonsai (uuid, nom, cover_photo_path) VALUES ('b1', 'Pin', 'photos/gone.jpg')");
        // Taken after the insert, so only what the audit itself does can make a difference.
        QStringList before = snapshot();
        QVERIFY(!DbAuditService::runFullAudit().isClean());
        QCOMPARE(snapshot(), before);

        // Gives the second run real findings, including ones that have a clean-up, to show that
        // reporting them does not set it off.
        f.file("orphan/a.jpg");
        f.file("bonsai_b1/c1.jpg");
        f.file("bonsai_b1/c2.jpg");
        f.db->execute(
            "INSERT INTO photo (uuid, path, type, bonsai_uuid, updated_at) VALUES "
            "('c1', 'photos/bonsai_b1/c1.jpg', 'cover', 'b1', 1), ('c2', 'photos/bonsai_b1/c2.jpg', 'cover', 'b1', 2)");
        before = snapshot();
        const AuditReport report = DbAuditService::runFullAudit();
        QCOMPARE(lines(report.issues, "Photo principale en double").size(), 1);
        QCOMPARE(lines(report.issues, "Dossier orphelin").size(), 1);
        QCOMPARE(snapshot(), before);
    }

    // What killed writes left among the pictures (a photo import, a cover
    // change) goes with the audit's walk, and the report lists it; a file a
    // writer still holds stays, and so does a name that only looks alike.
    void leftoversOfKilledWritesAreTidiedAndListed()
    {
        Fixture f;
        f.file("bonsai_b1_Pin/cover.jpg");
        f.db->execute(
            "INSERT INTO bonsai (uuid, nom, cover_photo_path) VALUES ('b1', 'Pin', 'photos/bonsai_b1_Pin/cover.jpg')");
        // A leftover is a hidden file whose name ends in ".ecriture-" and twelve hex digits. One
        // lies deep in a tree's folder and one directly in the photo folder, so the walk must
        // cover both. Here the audit itself removes files, unlike in auditWritesNothing, which has
        // no such leftovers.
        const QStringList killed{"bonsai_b1_Pin/travaux/travail_t1_Taille/.photo_1.jpg.ecriture-0123456789ab",
                                 ".cover.jpg.ecriture-abcdef012345"};
        for (const QString &rel : killed)
            f.file(rel);
        // The ending is not made of hex digits, so this name does not match and the file has to
        // stay.
        f.file("bonsai_b1_Pin/.notes.ecriture-pas_hexa");
        f.file("bonsai_b1_Pin/.photo_2.jpg.ecriture-111111111111");
        QFile live(f.photos() + "/bonsai_b1_Pin/.photo_2.jpg.ecriture-111111111111");
        QVERIFY(live.open(QIODevice::ReadWrite));
        // flock belongs to the open file description, so the audit is refused the lock on its own
        // handle even within the same process. "live" has to stay open until the report is made,
        // since closing it would release the lock.
        QCOMPARE(::flock(live.handle(), LOCK_EX), 0); // as its writer holds it

        const AuditReport report = DbAuditService::runFullAudit();

        // Only the two abandoned files may be listed; the one still locked is neither removed nor
        // mentioned.
        QStringList told = lines(report.issues, "Écriture interrompue");
        told.sort();
        QCOMPARE(told,
                 (QStringList{"« photos/.cover.jpg.ecriture-abcdef012345 » : fichier provisoire laissé par "
                              "une écriture interrompue (programme arrêté pendant l’enregistrement d’une "
                              "photo), retiré",
                              "« photos/" + killed.first()
                                  + " » : fichier provisoire laissé par une écriture interrompue (programme "
                                    "arrêté pendant l’enregistrement d’une photo), retiré"}));
        for (const QString &rel : killed)
            QVERIFY2(!QFile::exists(f.photos() + "/" + rel), qPrintable(rel));
        QVERIFY(QFile::exists(live.fileName()));
        QVERIFY(QFile::exists(f.photos() + "/bonsai_b1_Pin/.notes.ecriture-pas_hexa"));
        QVERIFY(QFile::exists(f.photos() + "/bonsai_b1_Pin/cover.jpg"));
    }

    // The screen runs the audit on a worker thread and shows each step.
    void progressOnAWorkerThread()
    {
        Fixture f;
        f.file("orphan/a.jpg");
        f.db->execute("INSERT INTO notifications (uuid, payload, isCustom) VALUES ('n1', 'w-gone', 0)");
        // A reference run on the test's own thread, finished before the worker starts, against
        // which the other report is compared.
        const AuditReport onGui = DbAuditService::runFullAudit();

        QStringList steps;
        std::set<std::thread::id> threads;
        AuditReport onWorker;
        std::thread worker([&] {
            // The callback is called on the worker and fills both containers without a lock. That
            // works because this thread reads them only after join().
            onWorker = DbAuditService::runFullAudit([&](const QString &step) {
                steps << step;
                threads.insert(std::this_thread::get_id());
            });
        });
        // Must be read before join(), after which get_id() returns the id of no thread.
        const std::thread::id workerId = worker.get_id();
        worker.join();
        // One call per step, so adding or removing an audit step means changing this number, and
        // possibly the first and last names below.
        QCOMPARE(steps.size(), 15);
        QCOMPARE(steps.first(), QString("Intégrité de la base"));
        QVERIFY(steps.contains("Dossiers photos"));
        QCOMPARE(steps.last(), QString("Pots partagés"));
        // A set holding a single id shows that every step was announced from the worker itself.
        QCOMPARE(threads, std::set<std::thread::id>{workerId});
        QStringList a, b;
        for (const AuditIssue &i : onGui.issues)
            a << i.category + ": " + i.message();
        for (const AuditIssue &i : onWorker.issues)
            b << i.category + ": " + i.message();
        // The same findings in the same order, whichever thread ran the audit.
        QCOMPARE(b, a);
    }
};

} // namespace ormelune

// Starts a QCoreApplication without a GUI, so the tests need no display. The .moc include that
// follows is required because a class with Q_OBJECT is defined in a .cpp file.
QTEST_GUILESS_MAIN(ormelune::TestDbAuditService)
#include "test_db_audit_service.moc"
