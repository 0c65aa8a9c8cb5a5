#include "models/positional_row_reader.h"
#include "models/travail.h"
#include "platform/sqlite_database.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

// Every field of a work, for comparing two readings of the same row.
QString fields(const Travail &t)
{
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

// Each row read through generic rows, or the error that refused it.
QStringList byName(SqliteDatabase &db, const QString &sql)
{
    QStringList out;
    for (const Row &r : db.query(sql)) {
        try {
            out.append(fields(Travail::fromMap(r)));
        } catch (const AppError &e) {
            out.append(e.message());
            break;   // a damaged row stops the read
        }
    }
    return out;
}

QStringList byPosition(SqliteDatabase &db, const QString &sql)
{
    QStringList out;
    Travail::RowsReader reader;
    try {
        db.forEachRow(sql, {}, [&](const StatementRow &row) { out.append(fields(reader.read(row))); });
    } catch (const AppError &e) {
        out.append(e.message());
    }
    return out;
}

const char *kColumns = "uuid, bonsai_uuid, tache_type_uuid, commentaire, done, planned_date, done_date, "
                       "cover_photo_path, cover_photo_uuid, reminders_json, group_uuid, template_step_uuid, "
                       "created_at, updated_at";

} // namespace

// Works read by position from the statement must come out exactly as the
// same rows read by name, whatever the stored values: NULLs, numbers kept as
// text by old versions, reals, blobs, a statement that lacks columns or names
// one twice, texts repeated from row to row.
class TestPositionalRowReader : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void worksReadAsByName_data()
    {
        QTest::addColumn<QStringList>("rows");   // VALUES tuples, in kColumns order
        QTest::addColumn<QString>("select");
        QTest::addColumn<bool>("refused");   // the read stops at a damaged row
        const QString all = QStringLiteral("SELECT * FROM travail ORDER BY rowid");
        QTest::newRow("every column, texts shared between rows")
            << QStringList{"('w1', 't1', 'tt', 'note', 1, 1000, 2000, 'p/a.jpg', 'c1', '[1,7]', 'g', 's', 5, 6)",
                           "('w2', 't1', 'tt', 'note', 0, 3000, NULL, NULL, NULL, '[1,7]', 'g', 's', 7, 8)",
                           "('w3', 't2', 'tt', 'autre', 0, 4000, NULL, NULL, NULL, '[1]', 'g2', NULL, 9, 9)",
                           "('w4', 't1', 'ty', 'note', 1, 5000, 6000, NULL, NULL, '[1,7]', 'g', 's', 1, 1)"}
            << all << false;
        QTest::newRow("nulls and a done work without its date")
            << QStringList{"('w1', NULL, NULL, NULL, 1, 1000, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL)",
                           "('w2', 't1', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL)"}
            << all << false;
        QTest::newRow("empty texts are values")
            << QStringList{"('', '', '', '', 0, 0, NULL, '', '', '', '', '', 0, 0)"} << all << false;
        QTest::newRow("numbers as text, reals and blobs where numbers belong")
            << QStringList{"('w1', 't1', NULL, NULL, '1', ' 0x10 ', '12abc', NULL, NULL, NULL, NULL, NULL, '-7', 'x')",
                           "('w2', 't1', NULL, NULL, 1.0, 2.5, 3.5, NULL, NULL, NULL, NULL, NULL, x'3432', 4.0)",
                           "('w3', 't1', NULL, NULL, 1, '9223372036854775808', '', NULL, NULL, NULL, NULL, NULL, "
                           "'+0x7fffffffffffffff', NULL)"}
            << all << false;
        QTest::newRow("a number where a text belongs")
            << QStringList{"('w1', 't1', 'tt', 'ok', 0, 1, NULL, NULL, NULL, NULL, NULL, NULL, 0, 0)",
                           "('w2', 't1', 'tt', 42, 0, 2, NULL, NULL, NULL, NULL, NULL, NULL, 0, 0)"}
            << all << true;
        QTest::newRow("a blob where a text belongs")
            << QStringList{"('w1', 't1', 'tt', 'ok', 0, 1, NULL, NULL, NULL, x'5b315d', NULL, NULL, 0, 0)"} << all << true;
        QTest::newRow("a real as a uuid")
            << QStringList{"(1.5, 't1', NULL, NULL, 0, 1, NULL, NULL, NULL, NULL, NULL, NULL, 0, 0)"} << all << true;
        QTest::newRow("some columns only: the others are missing")
            << QStringList{"('w1', 't1', 'tt', 'note', 1, 1000, 2000, 'p', 'c', '[1]', 'g', 's', 5, 6)",
                           "('w2', 't1', 'tt', 'note', 0, 3000, 4000, 'p', 'c', '[1]', 'g', 's', 5, 6)"}
            << QStringLiteral("SELECT planned_date, uuid, done FROM travail ORDER BY rowid") << false;
        QTest::newRow("a column named twice: the last one counts")
            << QStringList{"('w1', 't1', 'tt', 'note', 1, 1000, 2000, 'p', 'c', '[1]', 'g', 's', 5, 6)"}
            << QStringLiteral("SELECT *, 'autre' AS commentaire, NULL AS done_date FROM travail") << false;
    }
    void worksReadAsByName()
    {
        QFETCH(QStringList, rows);
        QFETCH(QString, select);
        QFETCH(bool, refused);
        QTemporaryDir dir;
        SqliteDatabase db(dir.filePath("loose.db"));
        // Columns without a declared type keep whatever kind they are given,
        // as a damaged or hand-edited file may.
        db.execute(QStringLiteral("CREATE TABLE travail (%1)").arg(QLatin1String(kColumns)));
        for (const QString &values : rows)
            db.execute(QStringLiteral("INSERT INTO travail (%1) VALUES %2").arg(QLatin1String(kColumns), values));

        const QStringList found = byPosition(db, select);
        QCOMPARE(found, byName(db, select));
        QCOMPARE(found.last().startsWith(QStringLiteral("❌ Donnée invalide dans travail.")), refused);
    }
};

QTEST_GUILESS_MAIN(TestPositionalRowReader)
#include "test_positional_row_reader.moc"
