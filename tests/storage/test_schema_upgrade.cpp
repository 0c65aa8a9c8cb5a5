// Old collections opened by the real open: every row kept, links preserved,
// version 21; a failed upgrade leaves the file exactly as it was.

#include "platform/sqlite_database.h"
#include "storage/app_paths.h"
#include "storage/database_core.h"
#include "support/legacy_db_builder.h"
#include "support/test_env.h"

#include <QFile>
#include <QtTest>
#include <sqlite3.h>

namespace ormelune {

namespace {

// The uuids of the duplicate task type and of the type it is merged into, as the fixture builder
// writes them.
const QString kDup = QString::fromLatin1(LegacyDbBuilder::kDuplicateTaskType);
const QString kTarget = QString::fromLatin1(LegacyDbBuilder::kTargetTaskType);

// Join condition of a link, in the key scheme of the file.
QString on(bool legacy, const char *parent, const char *child, const char *parentTable)
{
    // For example, with parent e, child b and table espece this gives "e.id = b.espece_id" in the
    // legacy scheme and "e.uuid = b.espece_uuid" otherwise.
    return legacy ? QStringLiteral("%1.id = %2.%3_id")
                        .arg(QLatin1String(parent), QLatin1String(child), QLatin1String(parentTable))
                  : QStringLiteral("%1.uuid = %2.%3_uuid")
                        .arg(QLatin1String(parent), QLatin1String(child), QLatin1String(parentTable));
}

// The duplicate task type reads as the type it stands for, merged or relabelled.
const QString kLabel = QStringLiteral("CASE WHEN tt.libelle = 'grèfe' THEN 'Greffe de branches' ELSE tt.libelle END");

// One comparison between the untouched copy and the upgraded file. The two queries may name
// different tables and columns but must return the same rows, column for column, as the dumps are
// compared whole.
struct Check
{
    // Shown when the query on the fixture finds no rows.
    const char *what;
    QString before; // on the untouched fixture: what the upgraded file must hold
    QString after;
};

// Builds the comparisons that suit a starting version. Links are compared through names and
// comments of the rows they join, not through keys, because the keys themselves change from
// integers to uuids on the way.
QList<Check> checks(int version, const LegacyDbBuilder::Options &options)
{
    QList<Check> list;
    // Files below version 14 are joined by integer id. The upgraded side always passes false.
    const bool L = version < 14;
    // The LEFT JOINs keep a tree whose species or pot is missing: a lost link then shows as an
    // empty column instead of hiding the row.
    const auto trees = [](bool l) {
        return QStringLiteral("SELECT b.nom, b.age, b.diametre, b.notes, e.nom, p.nom FROM bonsai b"
                              " LEFT JOIN espece e ON %1 LEFT JOIN pot p ON %2")
            .arg(on(l, "e", "b", "espece"), on(l, "p", "b", "pot"));
    };
    // The date is passed in as an SQL expression because its source depends on the starting
    // version, while the upgraded file always reads planned_date.
    const auto works = [](bool l, const QString &date) {
        return QStringLiteral("SELECT t.commentaire, b.nom, %1, t.done, %2 FROM travail t"
                              " LEFT JOIN bonsai b ON %3 LEFT JOIN tache_type tt ON %4")
            .arg(kLabel, date, on(l, "b", "t", "bonsai"), on(l, "tt", "t", "tache_type"));
    };
    const auto photos = [](bool l) {
        return QStringLiteral("SELECT ph.path, ph.type, b.nom, t.commentaire, p.nom, e.nom FROM photo ph"
                              " LEFT JOIN bonsai b ON %1 LEFT JOIN travail t ON %2 LEFT JOIN pot p ON %3"
                              " LEFT JOIN espece e ON %4")
            .arg(on(l, "b", "ph", "bonsai"), on(l, "t", "ph", "travail"), on(l, "p", "ph", "pot"),
                 on(l, "e", "ph", "espece"));
    };
    // The name stored in the mix row is read beside the name of the joined substrate, so a lost
    // link shows even though the stored name survived.
    const auto mixes = [](bool l) {
        return QStringLiteral("SELECT t.commentaire, s.nom, ts.substrat_nom, ts.pourcentage FROM travaux_substrat ts"
                              " LEFT JOIN travail t ON %1 LEFT JOIN substrat s ON %2")
            .arg(on(l, "t", "ts", "travail"), on(l, "s", "ts", "substrat"));
    };
    // Version 15 dates a work by its legacy date when planned_date is empty,
    // else by its creation.
    QString legacyDate = QStringLiteral("t.planned_date");
    // For version 14, a planned_date of 0 with a legacy date of 1650000000000 gives 1650000000000,
    // and a planned_date already set is kept. A planned_date of 0 without a legacy date stays 0,
    // since COALESCE passes over NULL only; created_at serves when planned_date is NULL.
    if (version < 14)
        legacyDate = QStringLiteral("t.date");
    else if (version == 14)
        legacyDate = QStringLiteral("CASE WHEN (t.planned_date IS NULL OR t.planned_date = 0) AND t.date IS NOT NULL"
                                    " AND t.date != 0 THEN t.date ELSE COALESCE(t.planned_date, t.created_at, 0) END");

    const QString taskTypes = QStringLiteral("SELECT %1, tt.couleur FROM tache_type tt").arg(kLabel);
    // When the duplicate is merged its row disappears, so it is left out of the expected list. In
    // the other cases every row is expected back, and kLabel makes both sides read the same label.
    const bool merged = version < 20 && version >= 14 && options.targetTaskType;
    list << Check{"espèces", QStringLiteral("SELECT nom, type, description FROM espece"),
                  QStringLiteral("SELECT nom, type, description FROM espece")}
         << Check{"pots", QStringLiteral("SELECT nom, forme, couleur, materiau, notes FROM pot"),
                  QStringLiteral("SELECT nom, forme, couleur, materiau, notes FROM pot")}
         << Check{"substrats", QStringLiteral("SELECT nom, description FROM substrat"),
                  QStringLiteral("SELECT nom, description FROM substrat")}
         << Check{"types", merged ? taskTypes + QStringLiteral(" WHERE tt.libelle != 'grèfe'") : taskTypes, taskTypes}
         << Check{"arbres", trees(L), trees(false)}
         << Check{"travaux", works(L, legacyDate), works(false, QStringLiteral("t.planned_date"))}
         << Check{"photos", photos(L), photos(false)} << Check{"mélanges", mixes(L), mixes(false)};
    // The programme steps, documents and references are compared only for fixtures from version 16
    // on.
    if (version >= 16) {
        const QString steps = QStringLiteral("SELECT ct.nom, st.ordre, %1 FROM culture_template_step st"
                                             " LEFT JOIN culture_template ct ON ct.uuid = st.template_uuid"
                                             " LEFT JOIN tache_type tt ON tt.uuid = st.tache_type_uuid")
                                  .arg(kLabel);
        // A fixture built without the culture tables has no steps to read.
        if (options.cultureTables)
            list << Check{"étapes", steps, steps};
        // The two titled documents are expected to end with a bare file name, whatever path the
        // fixture holds. Other documents keep their path, and updated_at must not move for any of
        // them.
        list << Check{
            "documents",
            QStringLiteral(
                "SELECT title, CASE title WHEN 'Guide de la taille' THEN 'guide.pdf'"
                " WHEN 'Manuel du rempotage' THEN 'manuel.pdf' ELSE file_path END, updated_at FROM documents"),
            QStringLiteral("SELECT title, file_path, updated_at FROM documents")};
        const QString topics =
            QStringLiteral("SELECT d.title, q.title, q.note, q.page_start, q.page_end, y.label"
                           " FROM document_topics q LEFT JOIN documents d ON d.uuid = q.document_uuid"
                           " LEFT JOIN document_topic_types y ON y.uuid = q.topic_type_uuid");
        QString before = topics;
        // Up to version 18 the references sit in document_references and are expected back as
        // topics without a type. A reference with no end page becomes a topic of one page: a
        // page_start of 12 and an empty page_end give 12 to 12.
        if (version <= 18) {
            before =
                QStringLiteral("SELECT d.title, r.title, r.note, r.page_start, COALESCE(r.page_end, r.page_start), NULL"
                               " FROM document_references r LEFT JOIN documents d ON d.uuid = r.document_uuid");
            // Version 18 holds references and topics side by side, so the expected result is both
            // together. UNION ALL is used because UNION would fold equal rows and hide a lost one.
            // Topics already there are expected with an empty note.
            if (version == 18)
                before += QStringLiteral(" UNION ALL SELECT d.title, q.title, NULL, q.page_start, q.page_end, y.label"
                                         " FROM document_topics q LEFT JOIN documents d ON d.uuid = q.document_uuid"
                                         " LEFT JOIN document_topic_types y ON y.uuid = q.topic_type_uuid");
        }
        list << Check{"références", before, topics};
    }
    return list;
}

// Pads the number to twelve decimal digits: the tag 3000000a with 3 gives
// 3000000a-0000-4000-8000-000000000003. A tag of eight characters makes 36 in all, the length the
// tests require of a uuid.
QString linkUuid(const char *tag, int n)
{
    return QStringLiteral("%1-0000-4000-8000-%2").arg(QLatin1String(tag)).arg(n, 12, 10, QLatin1Char('0'));
}

QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The tables in which every row must carry a 36-character uuid after the upgrade. Both tests that
// count rows walk this list.
const QStringList kCollection = {
    QStringLiteral("bonsai"),  QStringLiteral("pot"),   QStringLiteral("espece"),   QStringLiteral("tache_type"),
    QStringLiteral("travail"), QStringLiteral("photo"), QStringLiteral("substrat"), QStringLiteral("travaux_substrat")};

} // namespace

// Each test writes an old file with LegacyDbBuilder at the path the application uses, then lets
// DatabaseCore::init() upgrade it and reads the file back after close(). Expected values come from
// the fixture itself, through a copy or through counts taken before init(), because the upgrade
// changes the file in place.
class TestSchemaUpgrade : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this after every data row, also when a check has failed and left the test
    // early. The database instance and the injected faults outlive a single test, so without this
    // step one failure would spill into the next row.
    void cleanup()
    {
        DatabaseCore::instance().close();
        SqliteDatabase::clearFaultsForTesting();
    }

    void upgradeKeepsEveryRowAndLink_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<bool>("cultureTables");
        QTest::addColumn<bool>("targetTaskType");
        QTest::newRow("v13 clés entières") << 13 << false << true;
        QTest::newRow("v14 date héritée") << 14 << false << true;
        QTest::newRow("v15") << 15 << false << true;
        QTest::newRow("v16 chemins absolus, références") << 16 << true << true;
        QTest::newRow("v18 références et sujets") << 18 << true << true;
        QTest::newRow("v18 sans programmes") << 18 << false << true;
        QTest::newRow("v19 doublon de type") << 19 << true << true;
        // Without its target the duplicate type has nothing to be merged into, so its row must
        // survive.
        QTest::newRow("v19 doublon sans sa cible") << 19 << true << false;
        QTest::newRow("v20 liens en double") << 20 << true << true;
    }

    void upgradeKeepsEveryRowAndLink()
    {
        QFETCH(int, version);
        QFETCH(bool, cultureTables);
        QFETCH(bool, targetTaskType);
        TestEnv env;
        // The database path is asked for only after the root has been set up.
        env.initRoot();
        const QString path = AppPaths::getDatabasePath();
        const QString pristine = path + QStringLiteral(".fixture");
        LegacyDbBuilder::Options options;
        options.cultureTables = cultureTables;
        options.targetTaskType = targetTaskType;
        LegacyDbBuilder::write(path, version, options);
        // The copy has to be taken before init(), as it is the only record of the old rows once
        // the upgrade has run.
        QVERIFY(QFile::copy(path, pristine));

        DatabaseCore::instance().init();
        DatabaseCore::instance().close();

        QCOMPARE(LegacyDbBuilder::userVersion(path), 21);
        for (const Check &c : checks(version, options)) {
            const QStringList expected = LegacyDbBuilder::dump(pristine, c.before);
            // Two empty dumps would compare as equal and prove nothing, so a query that finds no
            // rows in the fixture is a failure.
            QVERIFY2(!expected.isEmpty(), c.what);
            QCOMPARE(LegacyDbBuilder::dump(path, c.after), expected);
        }
        // A missing uuid and one of the wrong length are counted alike, so 0 means that every row
        // has been given a full key.
        for (const QString &table : kCollection)
            QCOMPARE(LegacyDbBuilder::scalar(
                         path,
                         QStringLiteral("SELECT COUNT(*) FROM %1 WHERE uuid IS NULL OR length(uuid) != 36").arg(table)),
                     QStringLiteral("0"));
        // The old date and key columns must be gone, not merely unused.
        QVERIFY(!LegacyDbBuilder::columns(path, QStringLiteral("travail")).contains(QStringLiteral("date")));
        QVERIFY(!LegacyDbBuilder::columns(path, QStringLiteral("bonsai")).contains(QStringLiteral("espece_id")));
        // References of other tables still name the rebuilt tables.
        QCOMPARE(LegacyDbBuilder::scalar(
                     path, QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE instr(sql, '_old_') > 0")),
                 QStringLiteral("0"));

        // The duplicate task type: merged into its target, or kept under its name.
        if (version < 20) {
            const QString dupRows = LegacyDbBuilder::scalar(
                path, QStringLiteral("SELECT COUNT(*) FROM tache_type WHERE uuid = '%1'").arg(kDup));
            QCOMPARE(dupRows, targetTaskType ? QStringLiteral("0") : QStringLiteral("1"));
            // After a merge no work or photo may still point at the duplicate. Without the target
            // the check turns round: nothing may have been redirected to a type that does not
            // exist in the file.
            for (const char *table : {"travail", "photo"})
                QCOMPARE(LegacyDbBuilder::scalar(path,
                                                 QStringLiteral("SELECT COUNT(*) FROM %1 WHERE tache_type_uuid = '%2'")
                                                     .arg(QLatin1String(table), targetTaskType ? kDup : kTarget)),
                         QStringLiteral("0"));
        }
        // One programme link per tree, programme and year, under a UNIQUE rule.
        QVERIFY(LegacyDbBuilder::scalar(
                    path, QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'bonsai_culture_template'"))
                    .contains(QStringLiteral("UNIQUE (bonsai_uuid, template_uuid, annee)")));
        // The look-ups of programme works by day group, of the works of one
        // type and of a tree's link.
        QCOMPARE(LegacyDbBuilder::scalar(path,
                                         QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND "
                                                        "name IN ('idx_travail_group_uuid', "
                                                        "'idx_travail_tache_type_uuid', "
                                                        "'idx_bonsai_culture_template_link')")),
                 QStringLiteral("3"));
        // Whatever the starting version, the same four links must remain out of the fixture's
        // programme links. Comparing their uuids, not just their number, also fixes which link of
        // a double is kept.
        if (version >= 16 && cultureTables) {
            QStringList survivors = {linkUuid("3000000a", 3), linkUuid("3000000d", 4), linkUuid("3000000f", 6),
                                     linkUuid("30000011", 8)};
            QCOMPARE(LegacyDbBuilder::dump(path, QStringLiteral("SELECT uuid FROM bonsai_culture_template")),
                     survivors);
        }
    }

    // Starts from a version 13 file whose rows have missing names, dates and links, repeated keys
    // or text where a number is usual. The upgrade must keep every one of them, repair what the
    // new rules demand and log what it did.
    void rowsBreakingOldAssumptionsAreKept()
    {
        TestEnv env;
        env.initRoot();
        const QString path = AppPaths::getDatabasePath();
        LegacyDbBuilder::writeVersion13WithBadRows(path);
        // Counts are taken before init() and stand in for a copy of the fixture: no row may be
        // dropped or added in any table.
        QMap<QString, QString> counts;
        for (const QString &table : kCollection)
            counts[table] = LegacyDbBuilder::scalar(path, QStringLiteral("SELECT COUNT(*) FROM %1").arg(table));

        DatabaseCore::instance().init();
        DatabaseCore::instance().close();

        QCOMPARE(LegacyDbBuilder::userVersion(path), 21);
        for (const QString &table : kCollection) {
            QCOMPARE(LegacyDbBuilder::scalar(path, QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)),
                     counts[table]);
            // Counting distinct uuids of full length and finding the number of rows proves two
            // things at once: no row lacks a uuid and no two rows share one.
            QCOMPARE(
                LegacyDbBuilder::scalar(
                    path, QStringLiteral("SELECT COUNT(DISTINCT uuid) FROM %1 WHERE length(uuid) = 36").arg(table)),
                counts[table]);
        }
        // A row that already had a uuid keeps it; its copy gets another.
        QCOMPARE(LegacyDbBuilder::scalar(
                     path, QStringLiteral("SELECT nom FROM bonsai WHERE uuid = '%1'").arg(linkUuid("b0000000", 170))),
                 QStringLiteral("Déjà migré"));
        // The second species named Pin is renamed instead of being merged or rejected, and the one
        // without a name receives a placeholder.
        QCOMPARE(LegacyDbBuilder::dump(path, QStringLiteral("SELECT nom FROM espece")),
                 (QStringList{QStringLiteral("Genévrier"), QStringLiteral("Pin"), QStringLiteral("Pin (2)"),
                              QStringLiteral("Sans nom")}));
        // A work whose tree is missing stays, shown here with a dash. The text date 'hier' passes
        // through unchanged instead of being turned into a number, and a work without a date ends
        // with 0.
        QCOMPARE(LegacyDbBuilder::dump(
                     path,
                     QStringLiteral("SELECT t.commentaire, COALESCE(b.nom, '-'), t.planned_date FROM travail t"
                                    " LEFT JOIN bonsai b ON b.uuid = t.bonsai_uuid")),
                 (QStringList{QStringLiteral("Travail Momiji|Momiji|1650000000000"),
                              QStringLiteral("Travail clé texte|Clé texte|hier"),
                              QStringLiteral("Travail orphelin|-|1650000000000"),
                              QStringLiteral("Travail sans arbre|-|1650000000000"),
                              QStringLiteral("Travail sans date|Sans nom|0")}));
        // A mix whose work cannot be found is kept with an empty travail_uuid, not with NULL.
        QCOMPARE(LegacyDbBuilder::scalar(
                     path, QStringLiteral("SELECT COUNT(*) FROM travaux_substrat WHERE travail_uuid = ''")),
                 QStringLiteral("2"));
        QCOMPARE(LegacyDbBuilder::scalar(path, QStringLiteral("SELECT COUNT(*) FROM photo WHERE path = ''")),
                 QStringLiteral("1"));

        // Looks for a piece of text in the developer log, where the upgrade reports each repair.
        const auto logged = [&](const QString &text) { return env.log().has(Log::Channel::Developer, text); };
        QVERIFY(logged(QStringLiteral("⚠️ [v14 backfill] 1 lien(s) travail.bonsai_id sans cible")));
        QVERIFY(logged(QStringLiteral("⚠️ [v14 backfill] 1 lien(s) bonsai.espece_id sans cible")));
        QVERIFY(logged(QStringLiteral("⚠️ [v14 backfill] Erreur SQLite"))); // photo never had pot_id
        QVERIFY(
            logged(QStringLiteral("⚠️ [v14] 1 ligne(s) de bonsai sans nom : conservée(s) avec « Sans nom »")));
        QVERIFY(logged(QStringLiteral("sans id propre")));
        QVERIFY(logged(QStringLiteral("⚠️ [v14] espèce « Pin » en double renommée « Pin (2) »")));
    }

    void failedUpgradeLeavesFileUntouched_data()
    {
        // The version is the one the file starts from, and the row name gives the step that fails,
        // one higher. faultAt holds the start of the SQL statement to be refused; failureLine is
        // the log text expected from that step.
        QTest::addColumn<int>("version");
        QTest::addColumn<bool>("brokenReferences");
        QTest::addColumn<QString>("faultAt");
        QTest::addColumn<QString>("failureLine");
        // No fault is injected here: the unreadable references in the file make the upgrade fail
        // by themselves.
        QTest::newRow("v19 références illisibles")
            << 18 << true << QString() << QStringLiteral("❌ [v19] Migration échouée : ");
        QTest::newRow("v14 disque plein")
            << 13 << false << QStringLiteral("INSERT INTO travail") << QStringLiteral("❌ Migration v14 échouée : ");
        QTest::newRow("v15 disque plein") << 14 << false << QStringLiteral("ALTER TABLE travail RENAME")
                                          << QStringLiteral("❌ Migration v15 échouée : ");
        // The other faults stop an upgrade that still has several steps to go. This one strikes
        // the last step, from 20 to 21.
        QTest::newRow("v21 disque plein")
            << 20 << false << QStringLiteral("INSERT INTO _bct_v21") << QStringLiteral("❌ [v21] Migration échouée : ");
    }

    void failedUpgradeLeavesFileUntouched()
    {
        QFETCH(int, version);
        QFETCH(bool, brokenReferences);
        QFETCH(QString, faultAt);
        QFETCH(QString, failureLine);
        TestEnv env;
        env.initRoot();
        const QString path = AppPaths::getDatabasePath();
        LegacyDbBuilder::Options options;
        options.brokenReferences = brokenReferences;
        LegacyDbBuilder::write(path, version, options);
        // The whole file is remembered as bytes, which is stricter than comparing rows: even a
        // rewritten page with the same content would be noticed.
        const QByteArray before = bytesOf(path);

        // The fault is set after the fixture has been written, so that building the old file
        // cannot trigger it.
        if (!faultAt.isEmpty())
            SqliteDatabase::injectFaultForTesting(SQLITE_FULL, 1, faultAt);
        QVERIFY_THROWS_EXCEPTION(std::exception, DatabaseCore::instance().init());
        QVERIFY(env.log().has(Log::Channel::Developer, failureLine));
        // The version must be the starting one, not that of a step completed before the failure;
        // otherwise the next open would skip work that was never kept.
        QCOMPARE(LegacyDbBuilder::userVersion(path), version);
        QVERIFY(bytesOf(path) == before);
        // SQLite keeps a rollback journal beside the database while a transaction is open. One
        // left here would mean that the failed upgrade had not been fully rolled back.
        QVERIFY(!QFile::exists(path + QStringLiteral("-journal")));

        // The next open tries the whole upgrade again.
        SqliteDatabase::clearFaultsForTesting();
        // Cleared so that the failure line looked for below must come from the second attempt.
        env.log().clear();
        // Bad data is still in the file on the second open, so it fails in the same way and again
        // changes nothing. An injected fault has been cleared by then, so the same file goes
        // through to version 21.
        if (brokenReferences) {
            QVERIFY_THROWS_EXCEPTION(std::exception, DatabaseCore::instance().init());
            QVERIFY(env.log().has(Log::Channel::Developer, failureLine));
            QVERIFY(bytesOf(path) == before);
        } else {
            DatabaseCore::instance().init();
            DatabaseCore::instance().close();
            QCOMPARE(LegacyDbBuilder::userVersion(path), 21);
        }
    }
};

} // namespace ormelune

// Runs the tests with a QCoreApplication, so no display is needed. The moc output is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(ormelune::TestSchemaUpgrade)
#include "test_schema_upgrade.moc"
