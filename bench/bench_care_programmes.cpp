// Care programmes on the generated collection (2,000 trees, 100,000 works)
// with 43 programmes of 12 steps applied to 25 or 26 trees each (1,090 links,
// many trees on several programmes):
// - the start-up refresh 62 days later, when every link is due: the next
//   weeks' works of every link, and every programme's reminders rebuilt;
// - a 24-step programme applied to 500 trees of that collection.
// Each is measured from the same saved file every run, ours and the reference
// alternating, and the median of the runs is reported. Reference: the rows
// that our run wrote (inserted works, links and reminders, updated links,
// the reminders it replaced) written again in one transaction by the sqlite3
// shell on a copy of the same saved file (its ".timer" figure, so the
// shell's start-up is not counted). Also shown: applying the programme again
// (nothing to add) and a refresh with nothing due.
//
//   bench_care_programmes [runs=5]
#include "bench_home.h"
#include "care_fixture.h"
#include "collection_generator.h"
#include "sqlite_shell.h"

#include "models/bonsai.h"
#include "models/culture_template.h"
#include "models/culture_template_step.h"
#include "platform/clock.h"
#include "platform/sqlite_database.h"
#include "repositories/bonsai_repository.h"
#include "repositories/culture_template_repository.h"
#include "services/care/culture_template_service.h"
#include "storage/app_paths.h"
#include "storage/database_core.h"
#include "storage/settings_service.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <unistd.h>

namespace ormelune {

namespace {

constexpr int kProgrammes = 43;
constexpr int kLinks = 1090;
constexpr int kAppliedTrees = 500;

// The figures; the program's own console lines go to /dev/null.
std::FILE *g_out = stdout;

double elapsedMs(const std::function<void()> &fn)
{
    QElapsedTimer t;
    t.start();
    fn();
    return double(t.nsecsElapsed()) / 1e6;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? -1 : values.at(values.size() / 2);
}

QString literal(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return QStringLiteral("NULL");
    if (v.typeId() == QMetaType::LongLong)
        return QString::number(v.toLongLong());
    if (v.typeId() == QMetaType::Double)
        return QString::number(v.toDouble(), 'g', 17);
    return QLatin1Char('\'') + v.toString().replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
}

// INSERT statements that write `rows` of `table` again.
QString inserts(const QString &table, const QList<Row> &rows)
{
    QString sql;
    for (const Row &row : rows) {
        QStringList values;
        for (const QVariant &v : row.values())
            values.append(literal(v));
        sql += QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") + row.keys().join(QLatin1Char(','))
            + QStringLiteral(") VALUES (") + values.join(QLatin1Char(',')) + QStringLiteral(");\n");
    }
    return sql;
}

// The statements that bring the saved file to what our run left, in one
// transaction: rows added to `added` tables, links whose window moved, and
// the reminders of the programmes whose reminders were replaced.
QString sameRowsSql(SqliteDatabase &db, const QString &savedPath, qint64 *rowCount)
{
    db.execute(QStringLiteral("ATTACH DATABASE ? AS saved"), {savedPath});
    QString sql = QStringLiteral("BEGIN IMMEDIATE;\n");
    qint64 rows = 0;
    const auto newRows = [&](const QString &table) {
        const auto found =
            db.query(QStringLiteral("SELECT * FROM main.%1 WHERE uuid NOT IN (SELECT uuid FROM saved.%1)").arg(table));
        rows += found.size();
        return found;
    };
    sql += inserts(QStringLiteral("bonsai_culture_template"), newRows(QStringLiteral("bonsai_culture_template")));
    sql += inserts(QStringLiteral("travail"), newRows(QStringLiteral("travail")));
    const auto moved = db.query(
        QStringLiteral("SELECT l.uuid, l.generated_until, l.updated_at FROM main.bonsai_culture_template l "
                       "JOIN saved.bonsai_culture_template s ON s.uuid = l.uuid "
                       "WHERE l.generated_until IS NOT s.generated_until OR l.updated_at IS NOT s.updated_at"));
    for (const Row &link : moved)
        sql += QStringLiteral(
                   "UPDATE bonsai_culture_template SET generated_until = %1, updated_at = %2 WHERE uuid = %3;\n")
                   .arg(literal(link.value("generated_until")), literal(link.value("updated_at")),
                        literal(link.value("uuid")));
    rows += moved.size();
    // A programme whose reminders differ in any way had them replaced.
    const QString changedGroups =
        QStringLiteral("SELECT groupUuid FROM (SELECT uuid, groupUuid, body, dateTime FROM main.notifications "
                       "EXCEPT SELECT uuid, groupUuid, body, dateTime FROM saved.notifications "
                       "UNION ALL SELECT uuid, groupUuid, body, dateTime FROM saved.notifications "
                       "EXCEPT SELECT uuid, groupUuid, body, dateTime FROM main.notifications)");
    const auto groups = db.query(QStringLiteral("SELECT DISTINCT groupUuid FROM (") + changedGroups
                                 + QStringLiteral(") WHERE groupUuid IS NOT NULL"));
    for (const Row &group : groups) {
        const QVariant uuid = group.value("groupUuid");
        sql += QStringLiteral("DELETE FROM notifications WHERE groupUuid = %1;\n").arg(literal(uuid));
        const auto reminders = db.query(QStringLiteral("SELECT * FROM main.notifications WHERE groupUuid = ?"), {uuid});
        sql += inserts(QStringLiteral("notifications"), reminders);
        rows += reminders.size();
    }
    db.execute(QStringLiteral("DETACH DATABASE saved"));
    *rowCount = rows;
    return sql + QStringLiteral("COMMIT;\n");
}

void copyFresh(const QString &from, const QString &to)
{
    for (const QString &suffix :
         {QString(), QStringLiteral("-journal"), QStringLiteral("-wal"), QStringLiteral("-shm")})
        QFile::remove(to + suffix);
    QFile::copy(from, to);
}

// Puts the saved file in place of the collection's database and reopens it
// (reopening and its checks are not measured).
void restore(const QString &saved, const QString &dbPath)
{
    DatabaseCore::instance().close();
    copyFresh(saved, dbPath);
    DatabaseCore::instance().database();
}

void report(const char *label, double ours, double shell, qint64 rows)
{
    std::fprintf(g_out, "%-48s %9.1f ms   sqlite3 %8.1f ms   ratio %6.2f   (%lld rows)\n", label, ours, shell,
                 shell > 0 ? ours / shell : 0.0, rows);
}

void reportAlone(const char *label, double ours)
{
    std::fprintf(g_out, "%-48s %9.1f ms\n", label, ours);
}

} // namespace

} // namespace ormelune

int main(int argc, char **argv)
{
    using namespace ormelune;
    prepareBenchProcess();
    g_out = fdopen(dup(STDOUT_FILENO), "w");
    if (!g_out || !std::freopen("/dev/null", "w", stdout))
        return 1;
    QCoreApplication app(argc, argv);
    const int runs = std::max(3, argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 5);
    QTemporaryDir dir;
    const QString home = dir.path();
    useBenchHome(home);
    const QString dbPath = AppPaths::getRoot() + QStringLiteral("/ormelune.db");
    // A grower's settings file exists: every read of the reminder time
    // parses it.
    SettingsService::setNotifTime(QTime(9, 0));

    Clock::setNow(QDateTime(QDate(2026, 1, 10), QTime(10, 0)));
    QList<Bonsai> trees;
    QStringList types;
    {
        auto db = DatabaseCore::instance().database();
        CollectionGenerator::Sizes sizes;
        sizes.photos = 5000; // pictures play no part here
        db->transaction([&] { CollectionGenerator::generate(*db, sizes); });
        for (const Row &row : db->query(QStringLiteral("SELECT uuid FROM tache_type ORDER BY uuid")))
            types.append(row.value("uuid").toString());
        trees = BonsaiRepository::instance().fetchAllBonsais();
        std::sort(trees.begin(), trees.end(), [](const Bonsai &a, const Bonsai &b) { return a.uuid() < b.uuid(); });
    }

    // The collection's programmes, applied on the day the clock starts from.
    const int linked = CareFixture::applyProgrammes(kProgrammes, kLinks);
    const QString newcomer = QStringLiteral("0a1b2c3d-1111-4111-8111-111111111111");
    const CultureTemplate applied = CareFixture::storeProgramme(newcomer, QStringLiteral("Feuillus"),
                                                                CareFixture::stepsFor(newcomer, 24, 0, types));
    const QList<CultureTemplateStep> appliedSteps =
        CultureTemplateRepository::instance().fetchStepsForTemplate(newcomer);
    const QList<Bonsai> appliedTrees = trees.mid(1000, kAppliedTrees);

    // 62 days later every link's window ends within 30 days: all are due.
    Clock::advanceMs(62LL * 24 * 3600 * 1000);
    const QString saved = QFileInfo(dbPath).dir().filePath(QStringLiteral("saved.db"));
    DatabaseCore::instance().close();
    copyFresh(dbPath, saved);
    const QString shellCopy = QFileInfo(dbPath).dir().filePath(QStringLiteral("shell.db"));
    {
        auto db = DatabaseCore::instance().database();
        std::fprintf(g_out, "\n%lld trees, %lld works, %d programmes of 12 steps, %d active links; refresh on %s\n\n",
                     db->scalar(QStringLiteral("SELECT COUNT(*) FROM bonsai")).toLongLong(),
                     db->scalar(QStringLiteral("SELECT COUNT(*) FROM travail")).toLongLong(), kProgrammes, linked,
                     qPrintable(Clock::today().toString(Qt::ISODate)));
    }

    // Start-up refresh.
    QList<double> ours, shell;
    QString sql;
    qint64 rows = 0;
    double nothingDue = -1;
    for (int r = 0; r < runs; ++r) {
        restore(saved, dbPath);
        ours.append(elapsedMs([&] { CultureTemplateService::refreshActiveLinks(); }));
        if (sql.isEmpty()) {
            sql = sameRowsSql(*DatabaseCore::instance().database(), saved, &rows);
            nothingDue = elapsedMs([&] { CultureTemplateService::refreshActiveLinks(); });
        }
        DatabaseCore::instance().close();
        copyFresh(saved, shellCopy);
        shell.append(shellMs(shellCopy, sql));
    }
    report("start-up refresh, every link due", median(ours), median(shell), rows);
    reportAlone("start-up refresh, nothing due", nothingDue);

    // A programme applied to 500 trees of the collection.
    ours.clear();
    shell.clear();
    sql.clear();
    double again = -1;
    for (int r = 0; r < runs; ++r) {
        restore(saved, dbPath);
        ours.append(elapsedMs(
            [&] { CultureTemplateService::applyTemplateToBonsais(2026, appliedTrees, appliedSteps, applied); }));
        if (sql.isEmpty()) {
            sql = sameRowsSql(*DatabaseCore::instance().database(), saved, &rows);
            again = elapsedMs(
                [&] { CultureTemplateService::applyTemplateToBonsais(2026, appliedTrees, appliedSteps, applied); });
        }
        DatabaseCore::instance().close();
        copyFresh(saved, shellCopy);
        shell.append(shellMs(shellCopy, sql));
    }
    report("24-step programme applied to 500 trees", median(ours), median(shell), rows);
    reportAlone("applied again (nothing to add)", again);
    std::fprintf(g_out, "\nmedians of %d runs\n", runs);

    DatabaseCore::instance().close();
    return 0;
}
