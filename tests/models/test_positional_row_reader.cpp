/*
 * Checks that two ways of reading the same SQLite row agree: by column position from a live
 * statement, and by name through a generic row. Each case inserts raw VALUES tuples into a
 * temporary database with untyped columns, runs one SELECT through both paths, flattens the
 * records into text lines and compares the lists. An AppError becomes the last line of its list,
 * so refusals are compared too. The works are also loaded into the calendar's compact table, whose
 * keys, dates and refusals are held against the records made from the same rows.
 */
#include "models/bonsai.h"
#include "models/positional_row_reader.h"
#include "models/travail.h"
#include "models/travail_table.h"
#include "platform/sqlite_database.h"

#include <QTemporaryDir>
#include <QtTest>

namespace ormelune {

namespace {

// Every field of a work, for comparing two readings of the same row.
QString fields(const Travail &t)
{
    // An absent optional prints as "none" while a present empty text prints as nothing, so a NULL
    // and a '' in the same column give different lines.
    const auto show = [](const auto &v) { return v ? QVariant(*v).toString() : QStringLiteral("none"); };
    return QStringList{t.uuid(),
                       t.bonsaiUuid(),
                       show(t.tacheTypeUuid()),
                       show(t.commentaire()),
                       QString::number(t.done),
                       QString::number(t.plannedDate),
                       show(t.doneDate),
                       show(t.coverPhotoPath()),
                       show(t.coverPhotoUuid()),
                       show(t.remindersJson),
                       show(t.groupUuid()),
                       show(t.templateStepUuid()),
                       show(t.createdAt()),
                       show(t.updatedAt())}
        .join(QLatin1Char('|'));
}

// Every field of a tree.
QString fields(const Bonsai &b)
{
    const auto show = [](const auto &v) { return v ? QVariant(*v).toString() : QStringLiteral("none"); };
    // The uuid must stay first: treesReadAsByName cuts each line at the first bar to find uuids
    // that were generated during the read.
    return QStringList{b.uuid(),
                       b.nom(),
                       show(b.espece()),
                       show(b.especeType()),
                       show(b.age()),
                       show(b.diametre()),
                       show(b.hauteur()),
                       show(b.largeur()),
                       show(b.notes()),
                       show(b.coverPhotoPath()),
                       show(b.potUuid()),
                       show(b.especeUuid()),
                       show(b.coverPhotoUuid()),
                       show(b.createdAt())}
        .join(QLatin1Char('|'));
}

// Each row read through generic rows, or the error that refused it. A
// record without a uuid gets a fresh one, which the comparison leaves out.
template <class Record>
QStringList byName(SqliteDatabase &db, const QString &sql)
{
    // The query runs outside the try block, so an error raised by the SQL itself fails the test
    // instead of being recorded as a refused row.
    QStringList out;
    for (const Row &r : db.query(sql)) {
        try {
            out.append(fields(Record::fromMap(r)));
        } catch (const AppError &e) {
            out.append(e.message());
            break; // a damaged row stops the read
        }
    }
    return out;
}

// Reads the statement through the record's own positional reader. An AppError thrown inside the
// callback ends forEachRow, and its message lands after the rows already read, just as the break
// in byName leaves it. The two lists can therefore be compared whole.
template <class Record>
QStringList byPosition(SqliteDatabase &db, const QString &sql)
{
    QStringList out;
    // One reader serves all rows of the statement. Making it inside the callback would leave
    // untested what happens when a text repeats or changes from one row to the next.
    typename Record::RowsReader reader;
    try {
        db.forEachRow(sql, {}, [&](const StatementRow &row) { out.append(fields(reader.read(row))); });
    } catch (const AppError &e) {
        out.append(e.message());
    }
    return out;
}

// The same list builds CREATE TABLE and INSERT, so a tuple needs fourteen values in exactly this
// order.
const char *kColumns = "uuid, bonsai_uuid, tache_type_uuid, commentaire, done, planned_date, done_date, "
                       "cover_photo_path, cover_photo_uuid, reminders_json, group_uuid, template_step_uuid, "
                       "created_at, updated_at";

} // namespace

// Works read by position from the statement must come out exactly as the
// same rows read by name, and the calendar's compact table must hold what
// those records hold, whatever the stored values: NULLs, numbers kept as text
// by old versions, reals, blobs, a statement that lacks columns or names one
// twice, texts repeated from row to row.
class TestPositionalRowReader : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void worksReadAsByName_data()
    {
        QTest::addColumn<QStringList>("rows"); // VALUES tuples, in kColumns order
        QTest::addColumn<QString>("select");
        // In these cases a row the table refuses is also refused as a record, but not the reverse:
        // a number in commentaire stops the record while the table accepts the row.
        QTest::addColumn<bool>("refused");      // the read stops at a damaged row
        QTest::addColumn<bool>("tableRefused"); // the damaged value is one the calendar's table reads
        // Selects in these cases must begin with "SELECT " because the test cuts those seven
        // characters off to put the rowid in front. Ordering by rowid keeps the insertion order
        // that the index checks rely on.
        const QString all = QStringLiteral("SELECT * FROM travail ORDER BY rowid");
        // The commentaire column runs note, note, autre, note, so a text is repeated, replaced and
        // then met again. A reader that reuses the previous row's text wrongly would show up here.
        QTest::newRow("every column, texts shared between rows")
            << QStringList{"('w1', 't1', 'tt', 'note', 1, 1000, 2000, 'p/a.jpg', 'c1', '[1,7]', 'g', 's', 5, 6)",
                           "('w2', 't1', 'tt', 'note', 0, 3000, NULL, NULL, NULL, '[1,7]', 'g', 's', 7, 8)",
                           "('w3', 't2', 'tt', 'autre', 0, 4000, NULL, NULL, NULL, '[1]', 'g2', NULL, 9, 9)",
                           "('w4', 't1', 'ty', 'note', 1, 5000, 6000, NULL, NULL, '[1,7]', 'g', 's', 1, 1)"}
            << all << false << false;
        // The first work is done without a done_date, in which case the record takes the planned
        // date, 1000. Both readers have to apply that rule, and both have to accept a NULL uuid in
        // bonsai_uuid.
        QTest::newRow("nulls and a done work without its date")
            << QStringList{"('w1', NULL, NULL, NULL, 1, 1000, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL)",
                           "('w2', 't1', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL)"}
            << all << false << false;
        QTest::newRow("empty texts are values")
            << QStringList{"('', '', '', '', 0, 0, NULL, '', '', '', '', '', 0, 0)"} << all << false << false;
        // Covers the lenient number columns: hexadecimal with spaces around it, digits followed by
        // letters, reals and a blob. In the third work the planned date is one more than a qint64
        // can hold, while created_at is the largest value it can hold, written with a sign.
        QTest::newRow("numbers as text, reals and blobs where numbers belong")
            << QStringList{"('w1', 't1', NULL, NULL, '1', ' 0x10 ', '12abc', NULL, NULL, NULL, NULL, NULL, '-7', 'x')",
                           "('w2', 't1', NULL, NULL, 1.0, 2.5, 3.5, NULL, NULL, NULL, NULL, NULL, x'3432', 4.0)",
                           "('w3', 't1', NULL, NULL, 1, '9223372036854775808', '', NULL, NULL, NULL, NULL, NULL, "
                           "'+0x7fffffffffffffff', NULL)"}
            << all << false << false;
        // The good first row must still come out before the error, so the expected list is one
        // record line followed by one message. The table does not refuse the 42 and ends up with
        // both rows.
        QTest::newRow("a number where a text belongs")
            << QStringList{"('w1', 't1', 'tt', 'ok', 0, 1, NULL, NULL, NULL, NULL, NULL, NULL, 0, 0)",
                           "('w2', 't1', 'tt', 42, 0, 2, NULL, NULL, NULL, NULL, NULL, NULL, 0, 0)"}
            << all << true << false;
        QTest::newRow("a blob where a text belongs")
            << QStringList{"('w1', 't1', 'tt', 'ok', 0, 1, NULL, NULL, NULL, x'5b315d', NULL, NULL, 0, 0)"} << all
            << true << false;
        // The table is expected to accept this row although no record can be made from it, so the
        // later match check skips it through its catch.
        QTest::newRow("a real as a uuid")
            << QStringList{"(1.5, 't1', NULL, NULL, 0, 1, NULL, NULL, NULL, NULL, NULL, NULL, 0, 0)"} << all << true
            << false;
        // The columns come in another order than in the table and most are absent, so a reader
        // that assumed fixed positions would fail. Columns that are not selected must read as if
        // they were NULL.
        QTest::newRow("some columns only: the others are missing")
            << QStringList{"('w1', 't1', 'tt', 'note', 1, 1000, 2000, 'p', 'c', '[1]', 'g', 's', 5, 6)",
                           "('w2', 't1', 'tt', 'note', 0, 3000, 4000, 'p', 'c', '[1]', 'g', 's', 5, 6)"}
            << QStringLiteral("SELECT planned_date, uuid, done FROM travail ORDER BY rowid") << false << false;
        // The star already yields commentaire and done_date, and the aliases repeat them. With the
        // last one counting, the comment becomes "autre", and the NULL done date of this done work
        // falls back to 1000 instead of 2000.
        QTest::newRow("a column named twice: the last one counts")
            << QStringList{"('w1', 't1', 'tt', 'note', 1, 1000, 2000, 'p', 'c', '[1]', 'g', 's', 5, 6)"}
            << QStringLiteral("SELECT *, 'autre' AS commentaire, NULL AS done_date FROM travail") << false << false;
        // The second row has two damaged values, and the table must raise the very same message as
        // the record reader. Both therefore have to stop at the same one of the two.
        QTest::newRow("a number as the tree, a blob as the group")
            << QStringList{"('w1', 't1', 'tt', 'ok', 0, 1, NULL, NULL, NULL, NULL, 'g', NULL, 0, 0)",
                           "('w2', 7, 'tt', 'ok', 0, 2, NULL, NULL, NULL, NULL, x'01', NULL, 0, 0)"}
            << all << true << true;
    }
    void worksReadAsByName()
    {
        QFETCH(QStringList, rows);
        QFETCH(QString, select);
        QFETCH(bool, refused);
        QFETCH(bool, tableRefused);
        // Declared before the database so that it is destroyed after it: the connection goes
        // first, then the directory and the file in it.
        QTemporaryDir dir;
        SqliteDatabase db(dir.filePath("loose.db"));
        // Columns without a declared type keep whatever kind they are given,
        // as a damaged or hand-edited file may.
        db.execute(QStringLiteral("CREATE TABLE travail (%1)").arg(QLatin1String(kColumns)));
        for (const QString &values : rows)
            db.execute(QStringLiteral("INSERT INTO travail (%1) VALUES %2").arg(QLatin1String(kColumns), values));

        const QStringList found = byPosition<Travail>(db, select);
        // Messages are part of the lists, so a refusal must have the same wording and come after
        // the same number of good rows on both paths.
        QCOMPARE(found, byName<Travail>(db, select));
        // Calling last() is allowed because each case has at least one tuple, which leaves either
        // a record line or an error in the list.
        QCOMPARE(found.last().startsWith(QStringLiteral("❌ Donnée invalide dans travail.")), refused);

        // The same statement with the row named, into the calendar's table.
        TravailTable table;
        TravailTable::Reader reader(table);
        // Stays a null string unless the read throws, which is how a refusal is recognised below.
        QString tableError;
        try {
            // Replaces the leading "SELECT ", seven characters, by one that also names the row:
            // "SELECT planned_date, uuid" becomes "SELECT rowid AS _rowid, planned_date, uuid".
            db.forEachRow(QStringLiteral("SELECT rowid AS _rowid, ") + select.mid(7), {},
                          [&](const StatementRow &row) { reader.read(row); });
        } catch (const AppError &e) {
            tableError = e.message();
        }
        QCOMPARE(!tableError.isNull(), tableRefused);
        if (tableRefused)
            QCOMPARE(tableError, found.last());
        // Generic rows are not yet records, so damaged rows are counted here as well.
        const QList<Row> byNameRows = db.query(select);
        // When the table refuses, it keeps the rows before the damaged one. In the case with a
        // number as the tree, the list holds one record and one error, so 2 - 1 = 1 row is
        // expected.
        QCOMPARE(table.size(), tableRefused ? found.size() - 1 : byNameRows.size());
        for (qsizetype i = 0; i < table.size(); ++i) {
            // SQLite numbers the rows of a fresh table from 1, while the compact table is indexed
            // from 0.
            QCOMPARE(table.rowid(i), i + 1);
            try {
                QVERIFY2(table.matches(i, Travail::fromMap(byNameRows.at(i))), qPrintable(QString::number(i)));
            } catch (const AppError &) {
                // Damaged where the table does not read: the record cannot be made.
            }
        }
    }

    // Thousands of texts, some the start of another: each keeps one key
    // however many works and columns hold it, and names its own text.
    void manyTextsKeepOneKeyEach()
    {
        QTemporaryDir dir;
        SqliteDatabase db(dir.filePath("many.db"));
        db.execute(QStringLiteral("CREATE TABLE travail (%1)").arg(QLatin1String(kColumns)));
        // Generates i from 0 to 2999. Row 1503, for instance, gets tree b3, the eight letters
        // "abcdefgh" as its type (1503 % 8 is 7) and group b3, since 1503 is divisible by 3. Rows
        // not divisible by 3 have a NULL group.
        db.execute(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 2999) "
                                  "INSERT INTO travail (uuid, bonsai_uuid, tache_type_uuid, group_uuid, planned_date) "
                                  "SELECT 'w' || i, 'b' || (i % 1500), substr('abcdefgh', 1, 1 + i % 8), "
                                  "CASE WHEN i % 3 = 0 THEN 'b' || (i % 1500) END, i FROM n"));
        TravailTable table;
        TravailTable::Reader reader(table);
        db.forEachRow(QStringLiteral("SELECT rowid AS _rowid, * FROM travail ORDER BY rowid"), {},
                      [&](const StatementRow &row) { reader.read(row); });
        QCOMPARE(table.size(), 3000);
        for (int i = 0; i < 3000; ++i) {
            // Goes from key back to text, so two different texts sharing a key would fail here
            // even if the keys themselves looked consistent.
            QCOMPARE(table.sharedText(table.bonsaiKey(i)), QStringLiteral("b%1").arg(i % 1500));
            // The second half of the rows repeats the trees of the first: row 1503 must hold the
            // key that row 3 received.
            QCOMPARE(table.bonsaiKey(i), table.bonsaiKey(i % 1500));
            QCOMPARE(table.sharedText(table.tacheTypeKey(i)), QStringLiteral("abcdefgh").left(1 + i % 8));
            // The group column uses the same keys as the tree column, and -1 stands for a NULL.
            QCOMPARE(table.groupKey(i), i % 3 == 0 ? table.bonsaiKey(i) : -1);
        }
        // A lookup by text must not stop at a shorter one: b1, b14 and b149 are also stored.
        QCOMPARE(table.keyOf(QStringLiteral("b1499")), table.bonsaiKey(1499));
    }

    // What the calendar's table holds agrees with the record made from the
    // same row, and a record changed since it no longer matches. One text
    // is one key, whichever column holds it.
    void tableHoldsWhatTheRecordHolds()
    {
        QTemporaryDir dir;
        SqliteDatabase db(dir.filePath("loose.db"));
        db.execute(QStringLiteral("CREATE TABLE travail (%1)").arg(QLatin1String(kColumns)));
        // The second work keeps its numbers as text and has no tree, and the third uses "g" and
        // "tt" in other columns than the first does, which the key comparisons below depend on.
        for (const char *values : {"('w1', 't1', 'tt', 'note', 1, 1000, NULL, NULL, NULL, '[1]', 'g', 's', 1, 2)",
                                   "('w2', NULL, NULL, NULL, '1', '2000', '3000', 'p', 'c', NULL, NULL, NULL, NULL, 4)",
                                   "('w3', 't1', 'g', 'tt', 0, 4000, 5000, NULL, NULL, '[1]', 'tt', 's', 5, 6)",
                                   "('w4', 't2', 'tt', NULL, 1, 6000, 0, NULL, NULL, NULL, NULL, NULL, 5, 6)"})
            db.execute(QStringLiteral("INSERT INTO travail (%1) VALUES %2").arg(QLatin1String(kColumns), values));
        TravailTable table;
        TravailTable::Reader reader(table);
        db.forEachRow(QStringLiteral("SELECT rowid AS _rowid, * FROM travail ORDER BY rowid"), {},
                      [&](const StatementRow &row) { reader.read(row); });
        const QList<Row> rows = db.query(QStringLiteral("SELECT * FROM travail ORDER BY rowid"));
        QCOMPARE(table.size(), rows.size());
        // Done on its own day; done without a day of its own; planned with a
        // stray done day; done with a done day of 0: its planned day.
        const QList<qint64> effective{1000, 3000, 4000, 6000};
        // The effective date is computed in two places, from the table's row and from a record,
        // and the two must agree. For the second work both parse the text '3000'.
        for (qsizetype i = 0; i < table.size(); ++i) {
            const Travail t = Travail::fromMap(rows.at(i));
            QVERIFY(table.matches(i, t));
            QCOMPARE(table.effectiveDate(i), effective.at(i));
            QCOMPARE(TravailTable::effectiveDateOf(t), effective.at(i));
            QCOMPARE(table.isDone(i), t.done == 1);
        }
        // The first work's group and the third work's type are both "g", so they share one key.
        QCOMPARE(table.groupKey(0), table.tacheTypeKey(2));
        QCOMPARE(table.keyOf(QStringLiteral("tt")), table.tacheTypeKey(0));
        // Looking up an unknown text gives -1, the same value as a NULL column, so a caller cannot
        // tell the two apart by the key alone.
        QCOMPARE(table.keyOf(QStringLiteral("absent")), -1);
        QCOMPARE(table.bonsaiKey(1), -1);

        // The third work is not done, so its planned date decides its day. Moving it by 86400000
        // ms, one day, must break the match.
        Travail moved = Travail::fromMap(rows.at(2));
        moved.plannedDate += 86400000;
        QVERIFY(!table.matches(2, moved));
        // Marking this work done also brings its stray done date into play, moving its day from
        // 4000 to 5000.
        Travail done = Travail::fromMap(rows.at(2));
        done.done = 1;
        QVERIFY(!table.matches(2, done));
        // The group and the type are changed through the row because the record gives them out by
        // getters. "autre" is a text the table holds no key for, and it must still count as a
        // difference.
        Row regrouped = rows.at(0);
        regrouped.insert(QStringLiteral("group_uuid"), QStringLiteral("autre"));
        QVERIFY(!table.matches(0, Travail::fromMap(regrouped)));
        // A type that has become NULL must not match a row that holds a key for one.
        Row retyped = rows.at(0);
        retyped.insert(QStringLiteral("tache_type_uuid"), QVariant());
        QVERIFY(!table.matches(0, Travail::fromMap(retyped)));
    }

    // Trees likewise, the joined species type among their columns.
    void treesReadAsByName_data()
    {
        QTest::addColumn<QStringList>("rows"); // VALUES tuples, in kTreeColumns order
        QTest::addColumn<QString>("select");
        QTest::addColumn<bool>("refused");
        // The LEFT JOIN keeps trees whose species is missing and gives them a NULL espece_type. An
        // inner join would drop them from both lists and the comparison would not notice.
        const QString joined = QStringLiteral("SELECT b.*, e.type AS espece_type FROM bonsai b "
                                              "LEFT JOIN espece e ON e.uuid = b.espece_uuid ORDER BY b.rowid");
        // The first two trees share species e1 and so its type, while the third points to "gone",
        // which has no row in espece.
        QTest::newRow("every column, species shared")
            << QStringList{"('t1', 'Pin', 'Pinus', 30, 4.5, 50, 40.25, 'n', 'p/c.jpg', 'pot1', 'e1', 'c1', 5)",
                           "('t2', 'Orme', 'Pinus', NULL, NULL, NULL, NULL, NULL, NULL, NULL, 'e1', NULL, NULL)",
                           "('t3', 'Ficus', NULL, 3, 2, 3, 4, NULL, NULL, NULL, 'gone', NULL, 7)"}
            << joined << false;
        // The tree's name and sizes are lenient: a number is accepted as a name, and a text or a
        // blob as a size does not refuse the row.
        QTest::newRow("a name that is a number, a blank uuid, reals and blobs as sizes")
            << QStringList{"('  ', 42, NULL, NULL, 'haut', x'01', 2.5, NULL, NULL, NULL, NULL, NULL, NULL)",
                           "('t2', 1.5, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL)",
                           "('t3', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL)"}
            << joined << false;
        // Unlike the sizes, the age must be stored as an integer, so even the digits '30' kept as
        // text refuse the row.
        QTest::newRow("an age as text")
            << QStringList{"('t1', 'Pin', NULL, '30', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL)"} << joined
            << true;
        QTest::newRow("a number where a text belongs")
            << QStringList{"('t1', 'Pin', 7, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL)"} << joined
            << true;
        QTest::newRow("some columns only")
            << QStringList{"('t1', 'Pin', 'Pinus', 30, 4.5, 50, 40.25, 'n', 'p/c.jpg', 'pot1', 'e1', 'c1', 5)"}
            << QStringLiteral("SELECT nom, uuid, age FROM bonsai") << false;
    }
    void treesReadAsByName()
    {
        QFETCH(QStringList, rows);
        QFETCH(QString, select);
        QFETCH(bool, refused);
        QTemporaryDir dir;
        SqliteDatabase db(dir.filePath("loose.db"));
        const QString columns = QStringLiteral("uuid, nom, espece, age, diametre, hauteur, largeur, notes, "
                                               "cover_photo_path, pot_uuid, espece_uuid, cover_photo_uuid, created_at");
        db.execute(QStringLiteral("CREATE TABLE bonsai (%1)").arg(columns));
        db.execute(QStringLiteral("CREATE TABLE espece (uuid, type)"));
        db.execute(QStringLiteral("INSERT INTO espece VALUES ('e1', 'conifère')"));
        for (const QString &values : rows)
            db.execute(QStringLiteral("INSERT INTO bonsai (%1) VALUES %2").arg(columns, values));

        // Both lists stay mutable because a blank uuid is regenerated at each read and would never
        // compare equal. A first field of 36 characters with four hyphens is taken for such a uuid
        // and becomes "<fresh>", while the stored short ones such as t1 are left alone.
        QStringList found = byPosition<Bonsai>(db, select);
        QStringList expected = byName<Bonsai>(db, select);
        // A blank uuid is replaced by a fresh one on both sides.
        for (QStringList *list : {&found, &expected})
            for (QString &line : *list)
                if (!line.startsWith(QStringLiteral("❌")) && line.section(QLatin1Char('|'), 0, 0).size() == 36
                    && line.section(QLatin1Char('|'), 0, 0).count(QLatin1Char('-')) == 4)
                    line = QStringLiteral("<fresh>") + line.mid(36);
        QCOMPARE(found, expected);
        QCOMPARE(found.last().startsWith(QStringLiteral("❌ Donnée invalide dans bonsai.")), refused);
    }
};

} // namespace ormelune

// The class with Q_OBJECT is declared in this source file, so its generated moc code has to be
// included here, after the class.
QTEST_GUILESS_MAIN(ormelune::TestPositionalRowReader)
#include "test_positional_row_reader.moc"
