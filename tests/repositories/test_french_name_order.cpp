/*
 * Checks that the name lists of five tables come out in French alphabetical order, and that the
 * database file still opens with plain SQLite. tables() pairs each table with the repository call
 * that lists it, and one test runs over all the pairs. The second test closes the program's
 * connection and reads the same file through the SQLite C API.
 */
#include "models/bonsai.h"
#include "models/espece.h"
#include "models/pot.h"
#include "models/substrat.h"
#include "models/tache_type.h"
#include "repositories/bonsai_repository.h"
#include "repositories/espece_repository.h"
#include "repositories/pot_repository.h"
#include "repositories/substrat_repository.h"
#include "repositories/tache_type_repository.h"
#include "support/db_fixture.h"

#include <QtTest>
#include <functional>
#include <sqlite3.h>

namespace ormelune {

namespace {

// Stored in an order no sort gives by chance.
const QStringList kStored{"Zelkova", "Érable", "cyprès chauve", "Cœur de bœuf", "Cèdre de l'Atlas", "azalée", "Coing"};
// The same names as kStored, in the order expected. Accents and case don't separate letters, and œ
// sorts as "oe": Cœur comes before Coing because e comes before i, whereas by bytes œ would fall
// after every plain letter.
const QStringList kFrench{"azalée", "Cèdre de l'Atlas", "Cœur de bœuf", "Coing", "cyprès chauve", "Érable", "Zelkova"};

// Each table's rows, inserted as the program stores them, and its names as
// its repository lists them.
struct Table
{
    QString table;
    QString column;
    // Queries the repository at the time of the call, so the same Table can be listed before and
    // after the connection is reopened.
    std::function<QStringList()> listed;
};

// The position in this list identifies a table for the data rows and for the test, which each
// build the list anew, so the order must be the same on every call.
QList<Table> tables()
{
    return {
        {"espece", "nom",
         [] {
             QStringList out;
             for (const Espece &e : EspeceRepository::instance().fetchAllEspeces())
                 out << e.nom();
             return out;
         }},
        {"bonsai", "nom",
         [] {
             QStringList out;
             for (const Bonsai &b : BonsaiRepository::instance().fetchAllBonsaisByName(true))
                 out << b.nom();
             return out;
         }},
        {"pot", "nom",
         [] {
             QStringList out;
             for (const Pot &p : PotRepository::instance().fetchAllPots())
                 out << p.nom();
             return out;
         }},
        {"substrat", "nom",
         [] {
             QStringList out;
             for (const Substrat &s : SubstratRepository::instance().fetchAllSubstrats())
                 out << s.nom();
             return out;
         }},
        {"tache_type", "libelle",
         [] {
             QStringList out;
             for (const TacheType &t : TacheTypeRepository::instance().fetchAllTacheTypes())
                 out << t.libelle();
             return out;
         }},
    };
}

} // namespace

class TestFrenchNameOrder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void listsSortTheFrenchWay_data()
    {
        QTest::addColumn<int>("index");
        const QList<Table> all = tables();
        for (int i = 0; i < all.size(); ++i)
            QTest::newRow(qPrintable(all[i].table)) << i;
    }
    void listsSortTheFrenchWay()
    {
        QFETCH(int, index);
        const Table t = tables().at(index);
        DbFixture f;
        // The comparison takes the whole list, so rows already in the table have to go first.
        f.db->execute("DELETE FROM " + t.table);
        for (int i = 0; i < kStored.size(); ++i)
            f.db->insert(t.table, Row{{"uuid", QStringLiteral("u%1").arg(i)}, {t.column, kStored[i]}});
        QCOMPARE(t.listed(), kFrench);
        // The order holds on a connection opened again (after a move of the
        // collection, for instance).
        f.db.reset();
        // The fixture has just let go of its handle, so the test keeps none on the old connection.
        // SQLite knows an added collation only on the connection where it was registered, hence it
        // has to be registered again when database() reopens the file.
        DatabaseCore::instance().close();
        f.db = DatabaseCore::instance().database();
        QCOMPARE(t.listed(), kFrench);
    }

    // The order lives in the connection only: the file names no collation
    // of ours and reads whole with SQLite alone.
    void fileStaysReadableWithoutTheProgram()
    {
        DbFixture f;
        f.db->insert("espece", Row{{"uuid", "e1"}, {"nom", "Érable"}});
        QCOMPARE(EspeceRepository::instance().fetchAllEspeces().size(), 1);
        // The path has to be taken now, as f.db is empty after the reset.
        const QString path = f.db->path();
        f.db.reset();
        DatabaseCore::instance().close();

        sqlite3 *raw = nullptr;
        // Read-only mode never creates a file: a wrong path gives an error here instead of a new,
        // empty database that would fail later and less clearly.
        QCOMPARE(sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        // Gives the first column of the first row, an empty text if there is no row, or "<error>"
        // if the statement can't be prepared. The text is copied into the QString before
        // sqlite3_finalize(), which ends the life of SQLite's own buffer.
        auto single = [raw](const char *sql) {
            sqlite3_stmt *stmt = nullptr;
            QString value = "<error>";
            if (sqlite3_prepare_v2(raw, sql, -1, &stmt, nullptr) == SQLITE_OK) {
                value.clear();
                if (sqlite3_step(stmt) == SQLITE_ROW)
                    value = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
            }
            sqlite3_finalize(stmt);
            return value;
        };
        QCOMPARE(single("PRAGMA integrity_check"), QString("ok"));
        // sqlite_master keeps the SQL text of tables, indexes, views and triggers, so a collation
        // named in any of them would be counted.
        QCOMPARE(single("SELECT COUNT(*) FROM sqlite_master WHERE sql LIKE '%FRENCH%'"), QString("0"));
        // Sorting uses the collation declared for the column. If that were one plain SQLite
        // doesn't know, the statement would not prepare and the result would be "<error>".
        QCOMPARE(single("SELECT nom FROM espece ORDER BY nom"), QString("Érable"));
        sqlite3_close_v2(raw);
    }
};

} // namespace ormelune

// Runs without a GUI application, so no display is needed.
QTEST_GUILESS_MAIN(ormelune::TestFrenchNameOrder)
#include "test_french_name_order.moc"
