/*
 * Checks how trees are listed, searched, name-checked and written, with a fixture built anew for
 * each run of a test. A test lays down raw rows through the fixture, calls BonsaiRepository to
 * read or BonsaiWrites to write, then compares the outcome with literal values, with the table
 * itself or with a second way of reading the same data. The raw inserts keep the read tests apart
 * from the rules the writes apply, such as trimming and species linking. Times are compared
 * exactly, which relies on Clock standing still until advanceMs moves it.
 */
#include "platform/clock.h"
#include "platform/sqlite_database.h"
#include "repositories/bonsai_repository.h"
#include "repositories/bonsai_writes.h"
#include "storage/database_core.h"
#include "support/db_fixture.h"

#include <QDir>
#include <QFileInfo>
#include <QtTest>

namespace ormelune {

namespace {

// Rows go straight into the tables, so values that a write would trim or link, or that it would
// stamp with the clock, are stored as the test gives them.
struct Fixture : DbFixture
{
    // One time fills both created_at and updated_at. The species can be given as free text, as a
    // link to an espece row, or left out, which passes invalid QVariants for both columns.
    void tree(const QString &uuid, const QString &nom, qint64 createdAt, const QVariant &espece = {},
              const QVariant &especeUuid = {})
    {
        db->insert("bonsai",
                   Row{{"uuid", uuid},
                       {"nom", nom},
                       {"espece", espece},
                       {"espece_uuid", especeUuid},
                       {"created_at", createdAt},
                       {"updated_at", createdAt}});
    }
    void work(const QString &uuid, const QString &bonsai, qint64 planned)
    {
        db->insert("travail", Row{{"uuid", uuid}, {"bonsai_uuid", bonsai}, {"planned_date", planned}});
    }
    qint64 count(const QString &sql, const QVariantList &args = {}) { return db->scalar(sql, args).toLongLong(); }
};

// Keeps the order of the list, so comparing the result checks the ranking as well as the content.
QStringList names(const QList<Bonsai> &list)
{
    QStringList out;
    for (const Bonsai &b : list)
        out.append(b.nom());
    return out;
}

} // namespace

// QtTest calls the private slots one by one. A slot whose name ends in _data only fills a table,
// and the slot of the same name without the suffix then runs once per row, each time with a new
// Fixture.
class TestBonsaiRepository : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The three trees are chosen so that creation time, name and earliest work each give a
    // different order, and a read that sorted on the wrong key would show.
    void theThreeOrders()
    {
        Fixture f;
        f.tree("a", "abies", 100);
        f.tree("b", "Buis", 300);
        f.tree("c", "Chêne", 200);
        f.work("w1", "c", 5000);
        f.work("w2", "a", 9000);
        f.work("w3", "a", 1000); // a's earliest work
        auto &repo = BonsaiRepository::instance();
        // Latest creation first: 300, 200, 100.
        QCOMPARE(names(repo.fetchAllBonsais()), (QStringList{"Buis", "Chêne", "abies"}));
        // Case is ignored: in plain code-unit order "abies" would come after "Chêne", since
        // capitals sort before small letters.
        QCOMPARE(names(repo.fetchAllBonsaisByName(true)), (QStringList{"abies", "Buis", "Chêne"}));
        QCOMPARE(names(repo.fetchAllBonsaisByName(false)), (QStringList{"Chêne", "Buis", "abies"}));
        // A tree ranks by its earliest work: abies by 1000, not 9000, and Chêne by 5000. The
        // descending check depends on it too, as 9000 would put abies ahead of Chêne there.
        QCOMPARE(names(repo.fetchAllBonsaisByAnciennete(true)), (QStringList{"abies", "Chêne", "Buis"}));
        // Trees without any work stay last whatever the direction.
        QCOMPARE(names(repo.fetchAllBonsaisByAnciennete(false)), (QStringList{"Chêne", "abies", "Buis"}));
    }

    // The first trees of a list are read apart from it (the grid shows them
    // while it reads the rest): they are the list's first trees in every
    // order, equal ranks included.
    void firstTreesFollowTheList_data()
    {
        using Order = BonsaiRepository::ListOrder;
        // The order is carried as an int and cast back to ListOrder in the test.
        QTest::addColumn<int>("order");
        QTest::addColumn<int>("limit");
        QTest::newRow("insertion") << int(Order::Insertion) << 5;
        QTest::newRow("name A to Z") << int(Order::NameAscending) << 5;
        QTest::newRow("name Z to A") << int(Order::NameDescending) << 4;
        QTest::newRow("oldest first") << int(Order::AncienneteAscending) << 6;
        QTest::newRow("newest first") << int(Order::AncienneteDescending) << 3;
        // A limit above the eight trees stored must return them all, without padding or error.
        QTest::newRow("more than there are") << int(Order::Insertion) << 50;
    }
    void firstTreesFollowTheList()
    {
        using Order = BonsaiRepository::ListOrder;
        QFETCH(int, order);
        QFETCH(int, limit);
        Fixture f;
        // Same creation times, names equal but for case or accents, works on
        // the same day, trees without works and without covers.
        const char *names[] = {"Buis", "buis", "Érable", "erable", "Pin", "Pin", "Orme", "Chêne"};
        // Builds the ties. Creation times are 100 for t0 to t2, 110 for t3 to t5 and 120 for t6
        // and t7; planned dates are 1000 for even trees and 1500 for odd ones. t3 and t7 get no
        // work, as 3 % 4 and 7 % 4 are both 3, and t5 gets no cover. t4 and t5 share both the name
        // "Pin" and the creation time, so only a tie-break common to both reads keeps them in the
        // same order.
        for (int i = 0; i < 8; ++i) {
            const QString uuid = QStringLiteral("t%1").arg(i);
            f.tree(uuid, QString::fromUtf8(names[i]), 100 + (i / 3) * 10);
            if (i != 5)
                f.db->execute("UPDATE bonsai SET cover_photo_path = ? WHERE uuid = ?",
                              {QStringLiteral("photos/%1.jpg").arg(uuid), uuid});
            if (i % 4 != 3)
                f.work(QStringLiteral("w%1").arg(i), uuid, 1000 + (i % 2) * 500);
        }
        auto &repo = BonsaiRepository::instance();
        // The expected order is not written out: it is the head of the full list loaded in the
        // same order. The test therefore checks that the two reads agree, while theThreeOrders
        // fixes what the orders are.
        QStringList expected;
        for (const Bonsai &b : repo.loadSearchIndex(Order(order)).trees())
            if (expected.size() < limit)
                expected.append(b.uuid());
        // Maps the order to the limited read that should match it. Insertion leaves the switch and
        // reaches the final return.
        const auto first = [&]() -> QList<Bonsai> {
            switch (Order(order)) {
            case Order::NameAscending: return repo.fetchAllBonsaisByName(true, limit);
            case Order::NameDescending: return repo.fetchAllBonsaisByName(false, limit);
            case Order::AncienneteAscending: return repo.fetchAllBonsaisByAnciennete(true, limit);
            case Order::AncienneteDescending: return repo.fetchAllBonsaisByAnciennete(false, limit);
            case Order::Insertion: break;
            }
            return repo.fetchAllBonsais(limit);
        };
        // Uuids are compared, not names, because two trees are called "Pin" and a swap between
        // them would go unnoticed.
        QStringList read;
        for (const Bonsai &b : first())
            read.append(b.uuid());
        QCOMPARE(read, expected);
    }

    void search_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("expected");
        // Names that start with the text come first, then names that contain it, then trees found
        // through their species alone: Acer by its linked species, Zelkova by its free text.
        QTest::newRow("accents folded, ranked")
            << "erable" << QStringList{"Érable du Japon", "Vieil érable", "Acer", "Zelkova"};
        // All three hold the letter inside the name, so they share a rank and B, V, a decides.
        // Acer is absent although its species type "feuillu" has an i: the type is not searched.
        QTest::newRow("same rank in code-unit order") << "i" << QStringList{"Buis", "Vieil érable", "abies"};
        // Taken as a LIKE wildcard, the percent sign would match all seven trees.
        QTest::newRow("percent is a plain character") << "%" << QStringList{"100%_x"};
        QTest::newRow("underscore is a plain character") << "%_" << QStringList{"100%_x"};
        QTest::newRow("quote") << "l'" << QStringList{};
        // Must find nothing and change nothing; the row count in search() confirms that the table
        // is still there with its seven trees.
        QTest::newRow("sql text") << "'; DROP TABLE bonsai; --" << QStringList{};
    }
    void search()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, expected);
        Fixture f;
        f.db->insert("espece", Row{{"uuid", "e1"}, {"nom", "Érable palmé"}, {"type", "feuillu"}});
        f.tree("t1", "Érable du Japon", 1);
        f.tree("t2", "Vieil érable", 2);
        // Zelkova has a species as text only and Acer as a link only, so each of the two ways to
        // match a species is tried alone.
        f.tree("t3", "Zelkova", 3, "érable (peut-être)");
        f.tree("t4", "Acer", 4, {}, "e1");
        f.tree("t5", "Buis", 6);
        f.tree("t6", "abies", 7);
        f.tree("t7", "100%_x", 0);
        const auto found = BonsaiRepository::instance().loadSearchIndex().search(query);
        QCOMPARE(names(found), expected);
        QCOMPARE(f.count("SELECT COUNT(*) FROM bonsai"), 7);
        // The type is stored in espece, not in bonsai, so this shows that a found tree carries
        // data from its linked species. Queries that do not find t4 skip the check.
        for (const Bonsai &b : found)
            if (b.uuid() == "t4")
                QCOMPARE(b.especeType().value_or(""), QString("feuillu"));
    }

    // One index serves keystroke after keystroke: accents, case and spaces
    // folded as the one-off search folds them; a damaged tree fails the
    // search only when it is a match, as reading it did before.
    void searchIndexServesEveryKeystroke_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("expected"); // "❌…": the search fails
        QTest::newRow("one letter") << "Z" << QStringList{"Zelkova"};
        QTest::newRow("capitals and accents")
            << "ÉRAB" << QStringList{"Érable du Japon", "Vieil érable", "Acer", "Zelkova"};
        QTest::newRow("accents typed where none are stored") << "japôn" << QStringList{"Érable du Japon"};
        // A no-break space, as pasted text may contain, has to match the ordinary space in "Érable
        // du Japon".
        QTest::newRow("no-break space for a space") << QString("du\u00a0japon") << QStringList{"Érable du Japon"};
        // "palmé" occurs in no tree's name or free-text species, only in the name of espece e1.
        QTest::newRow("linked species only") << "PALMÉ" << QStringList{"Acer"};
        // The whole query must occur in the text: one letter beyond "érable" and nothing matches.
        QTest::newRow("no match") << "érables" << QStringList{};
        QTest::newRow("the damaged tree matches") << "pin" << QStringList{"❌"};
    }
    void searchIndexServesEveryKeystroke()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, expected);
        Fixture f;
        f.db->insert("espece", Row{{"uuid", "e1"}, {"nom", "Érable palmé"}, {"type", "feuillu"}});
        f.tree("t1", "Érable du Japon", 1);
        f.tree("t2", "Vieil érable", 2);
        f.tree("t3", "Zelkova", 3, "érable (peut-être)");
        f.tree("t4", "Acer", 4, {}, "e1");
        // x'01' is an SQLite blob literal, which gives this row a uuid that is not text. The
        // tree() helper takes its uuid as a QString, hence the raw SQL.
        f.db->execute("INSERT INTO bonsai (uuid, nom, created_at, updated_at) VALUES (x'01', 'Pin abîmé', 5, 5)");
        const BonsaiSearchIndex index = BonsaiRepository::instance().loadSearchIndex();
        // The damaged row is counted and does not stop the index from loading; its uuid raises an
        // error only when a search has to return that tree.
        QCOMPARE(index.size(), 5);
        // Earlier keystrokes leave the index as it was.
        for (const QString &before : {QStringLiteral("z"), QStringLiteral("ja"), QStringLiteral("vieil")})
            index.search(before);
        // "❌" is the table's mark for a search that must throw. Reaching QFAIL means that no
        // AppError came; the message is checked up to the table and column it names.
        if (expected == QStringList{"❌"}) {
            try {
                index.search(query);
                QFAIL("a damaged tree was listed");
            } catch (const AppError &e) {
                QVERIFY(e.message().startsWith(QStringLiteral("❌ Donnée invalide dans bonsai.uuid")));
            }
            return;
        }
        QCOMPARE(names(index.search(query)), expected);
    }

    void nameExists_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("edited"); // "-" for none
        QTest::addColumn<bool>("exists");
        // Spaces at the ends, capitals and accents are folded, so this equals the stored "érable".
        // It belongs to t1, the tree being edited, and a tree may keep its own name.
        QTest::newRow("own name while editing") << "  ÉRABLE "
                                                << "t1" << false;
        QTest::newRow("other tree, other accents") << "Buis"
                                                   << "t1" << true;
        QTest::newRow("new tree") << "erable"
                                  << "-" << true;
        QTest::newRow("unknown") << "Pin"
                                 << "-" << false;
        // Slashes and dots count as part of the name: if they were dropped, this would become
        // "buis" and collide with t3.
        QTest::newRow("slashes and dots") << "../bu/is"
                                          << "-" << false;
    }
    void nameExists()
    {
        QFETCH(QString, name);
        QFETCH(QString, edited);
        QFETCH(bool, exists);
        Fixture f;
        f.tree("t1", "érable", 1);
        f.tree("t2", "BÜIS", 2);
        f.tree("t3", "buis", 3);
        // The column holds plain strings, so "-" stands for a tree not yet stored and becomes an
        // empty optional: no tree is then left out of the comparison.
        const std::optional<QString> editedUuid = edited == "-" ? std::nullopt : std::optional<QString>(edited);
        QCOMPARE(BonsaiRepository::instance().bonsaiNameExists(name, editedUuid), exists);
    }

    // Follows a single tree through insert, update, replacement and relinking. The steps build on
    // each other and cannot be reordered.
    void insertAndUpdateRules()
    {
        Fixture f;
        auto &repo = BonsaiRepository::instance();
        // Two species differ only by case, and the lower-case one goes in first, so taking the
        // first match regardless of case could pick the wrong one.
        f.db->insert("espece", Row{{"uuid", "lower"}, {"nom", "buis"}});
        f.db->insert("espece", Row{{"uuid", "exact"}, {"nom", "Buis"}});
        // The typed species " Buis " is trimmed and linked to the row spelt exactly so, and the
        // tree's name is trimmed as well.
        BonsaiWrites::insertBonsai(
            Bonsai("  Mon buis ", {.uuid = "t1", .espece = " Buis ", .coverPhotoPath = "photos/c.jpg"}));
        auto row = f.db->queryTable("bonsai", {}, "uuid = 't1'").first();
        QCOMPARE(row.value("espece_uuid").toString(), QString("exact"));
        QCOMPARE(row.value("nom").toString(), QString("Mon buis"));
        QCOMPARE(row.value("created_at").toLongLong(), Clock::nowMs());

        // Sets columns that the Bonsai passed to updateBonsai below does not carry, to see which
        // of them an update leaves alone.
        f.db->execute("UPDATE bonsai SET substrat = 'Akadama', pdf_settings_json = '{\"a\":1}' WHERE uuid = 't1'");
        Clock::advanceMs(1000);
        // Returns the number of rows changed: 1 here, 0 further down for an unknown uuid, which is
        // not an error. Fields left out are not all treated alike: the cover and species link are
        // cleared, while substrat survives.
        QCOMPARE(BonsaiWrites::updateBonsai(Bonsai("Mon buis", {.uuid = "t1"})), 1);
        row = f.db->queryTable("bonsai", {}, "uuid = 't1'").first();
        QVERIFY(!row.value("cover_photo_path").isValid()); // NULL written
        QVERIFY(!row.value("espece_uuid").isValid());
        QCOMPARE(row.value("substrat").toString(), QString("Akadama"));
        QCOMPARE(row.value("updated_at").toLongLong(), Clock::nowMs());
        QCOMPARE(BonsaiWrites::updateBonsai(Bonsai("x", {.uuid = "nobody"})), 0);

        // An insert over an existing uuid replaces the row whole.
        BonsaiWrites::insertBonsai(Bonsai("Mon buis", {.uuid = "t1"}));
        row = f.db->queryTable("bonsai", {}, "uuid = 't1'").first();
        QVERIFY(!row.value("substrat").isValid());
        QVERIFY(!row.value("pdf_settings_json").isValid());
        // The creation time starts again as well: the clock has moved 1000 ms since the first
        // insert, so a kept value would differ.
        QCOMPARE(row.value("created_at").toLongLong(), Clock::nowMs());

        // The keys of the row are used as column names, which SQL cannot bind as parameters. This
        // key would turn one assignment into two, setting nom as well, so it has to be refused
        // with an AppError.
        QVERIFY_THROWS_EXCEPTION(AppError, BonsaiWrites::updateEspeceLink("t1", Row{{"nom = 'x', uuid", "y"}}));
        BonsaiWrites::updateEspeceLink("t1", Row{{"espece_uuid", "lower"}, {"espece", "buis"}});
        QVERIFY(repo.fetchEspeceLiee(*repo.fetchBonsaiByUuid("t1")).has_value());
    }

    // Only a JSON object counts as settings. An array, though valid JSON, is treated like NULL,
    // blank or malformed text: no settings, and no exception.
    void pdfSettings_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<bool>("isMap");
        QTest::newRow("null") << QVariant() << false;
        QTest::newRow("blank") << QVariant("   ") << false;
        QTest::newRow("array") << QVariant("[1,2]") << false;
        QTest::newRow("not json") << QVariant("{oops") << false;
        QTest::newRow("object") << QVariant("{\"cover\":true}") << true;
    }
    void pdfSettings()
    {
        QFETCH(QVariant, stored);
        QFETCH(bool, isMap);
        Fixture f;
        f.tree("t1", "A", 1);
        f.db->update("bonsai", Row{{"pdf_settings_json", stored}}, "uuid = 't1'");
        QCOMPARE(BonsaiRepository::instance().getBonsaiPdfSettings("t1").has_value(), isMap);
        // Saving must work whatever was stored before, malformed text included. The default 0
        // makes a missing key fail the comparison with 2.
        BonsaiWrites::saveBonsaiPdfSettings("t1", Json{{"b", 2}});
        QCOMPARE(BonsaiRepository::instance().getBonsaiPdfSettings("t1")->value("b", 0), 2);
    }

    void coverResynchronisation()
    {
        Fixture f;
        f.tree("t1", "A", 1);
        f.tree("t2", "B", 1);
        // The cover uuid "old" matches no photo inserted here, so t2's cover cannot be found again
        // from the photo table.
        f.db->update("bonsai", Row{{"cover_photo_path", "photos/old.jpg"}, {"cover_photo_uuid", "old"}}, "uuid = 't2'");
        f.db->insert("photo",
                     Row{{"uuid", "c1"},
                         {"path", "photos/a1.jpg"},
                         {"type", "cover"},
                         {"bonsai_uuid", "t1"},
                         {"created_at", 50},
                         {"updated_at", 100}});
        // c2 has no updated_at, so its created_at of 200 has to count against c1's 100. Sorting on
        // updated_at alone, SQLite would rank the NULL lowest and c1 would win.
        f.db->insert("photo",
                     Row{{"uuid", "c2"},
                         {"path", "photos/a2.jpg"},
                         {"type", "cover"},
                         {"bonsai_uuid", "t1"},
                         {"created_at", 200},
                         {"updated_at", QVariant()}});
        // The only photo of t2 is not of type "cover", so it must not be promoted even though it
        // is the newest of the three.
        f.db->insert("photo",
                     Row{{"uuid", "f1"},
                         {"path", "photos/face.jpg"},
                         {"type", "nebari"},
                         {"bonsai_uuid", "t2"},
                         {"created_at", 900}});
        BonsaiWrites::updateCoverPhotoPaths();
        auto t1 = *BonsaiRepository::instance().fetchBonsaiByUuid("t1");
        QCOMPARE(t1.coverPhotoPath().value_or(""), QString("photos/a2.jpg"));
        QCOMPARE(t1.coverPhotoUuid().value_or(""), QString("c2"));
        auto t2 = *BonsaiRepository::instance().fetchBonsaiByUuid("t2");
        // A tree without any cover photo keeps the path it had; the resynchronisation does not
        // blank it.
        QCOMPARE(t2.coverPhotoPath().value_or(""), QString("photos/old.jpg"));
    }
};

} // namespace ormelune

// Runs on QCoreApplication, without a display. The .moc file included after it holds the
// meta-object code of a Q_OBJECT class declared in a .cpp.
QTEST_GUILESS_MAIN(ormelune::TestBonsaiRepository)
#include "test_bonsai_repository.moc"
