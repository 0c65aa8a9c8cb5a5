// Care programmes on a collection of 500 trees: applying a 24-step programme
// to every tree, applying it again (nothing to add), and the start-up refresh
// of the 500 active links once their window is due. Reference: the same rows
// written in one transaction by the sqlite3 shell on a copy of the file as it
// was before each step (the sum of its ".timer" figures, so process start-up
// is not counted).
#include "models/bonsai.h"
#include "models/culture_template.h"
#include "models/culture_template_step.h"
#include "platform/clock.h"
#include "platform/sqlite_database.h"
#include "repositories/bonsai_repository.h"
#include "repositories/culture_template_repository.h"
#include "services/care/culture_template_service.h"
#include "storage/database_core.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>

namespace {

constexpr int kTrees = 500;

double elapsedMs(const std::function<void()> &fn)
{
    QElapsedTimer t;
    t.start();
    fn();
    return double(t.nsecsElapsed()) / 1e6;
}

// Total "Run Time: real" of the sqlite3 shell running `sql` on `dbPath`, in
// milliseconds; -1 when the shell is missing.
double shellMs(const QString &dbPath, const QString &sql)
{
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {dbPath});
    if (!p.waitForStarted())
        return -1;
    p.write((QStringLiteral(".output /dev/null\n.timer on\n") + sql).toUtf8());
    p.closeWriteChannel();
    p.waitForFinished(-1);
    const QString out = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
    static const QRegularExpression re(QStringLiteral("Run Time: real ([0-9.]+)"));
    double total = 0;
    bool any = false;
    for (auto it = re.globalMatch(out); it.hasNext();) {
        total += it.next().captured(1).toDouble() * 1000;
        any = true;
    }
    return any ? total : -1;
}

QString literal(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return QStringLiteral("NULL");
    if (v.typeId() == QMetaType::LongLong)
        return QString::number(v.toLongLong());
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

void report(const char *label, double ours, double shell, qint64 rows)
{
    std::printf("%-44s %9.1f ms   sqlite3 %8.1f ms   ratio %6.2f   (%lld rows)\n", label, ours, shell,
                shell > 0 ? ours / shell : 0.0, rows);
}

QString copyOf(const QString &dbPath, const QString &name)
{
    DatabaseCore::instance().close();
    const QString copy = QFileInfo(dbPath).dir().filePath(name);
    QFile::remove(copy);
    QFile::copy(dbPath, copy);
    DatabaseCore::instance().database();   // reopening and its checks are not measured
    return copy;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_LOGGING_RULES", "ormelune.info=false");
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString root = dir.path() + QStringLiteral("/Ormelune");
    qputenv("BONSAI_DATA_PATH", root.toUtf8());
    Clock::setNow(QDateTime(QDate(2026, 3, 15), QTime(10, 0)));

    const QString programme = QStringLiteral("0a1b2c3d-1111-4111-8111-111111111111");
    QList<CultureTemplateStep> steps;
    {
        auto db = DatabaseCore::instance().database();
        db->transaction([&] {
            for (int i = 0; i < kTrees; ++i)
                db->insert(QStringLiteral("bonsai"), Row{{"uuid", QStringLiteral("tree-%1").arg(i, 4, 10, QLatin1Char('0'))},
                                                        {"nom", QStringLiteral("Arbre %1").arg(i)}});
        });
        for (int month = 1; month <= 12; ++month) {
            steps.append(CultureTemplateStep(programme, month, {.tacheTypeSlug = QStringLiteral("engrais"), .jour = 5}));
            steps.append(CultureTemplateStep(programme, month,
                                             {.tacheTypeSlug = QStringLiteral("taille"),
                                              .commentaire = QStringLiteral("pincer les pousses"),
                                              .anchorMode = QStringLiteral("weekday"), .weekday = 7, .weekdayNth = -1}));
        }
        CultureTemplateRepository::instance().insertTemplate(
            CultureTemplate(QStringLiteral("Feuillus"), std::nullopt, QStringLiteral("#607D8B"), true, 1, {.uuid = programme}));
        CultureTemplateRepository::instance().replaceStepsForTemplate(programme, steps);
    }
    const QString dbPath = root + QStringLiteral("/ormelune.db");
    auto db = DatabaseCore::instance().database();
    const CultureTemplate tpl = *CultureTemplateRepository::instance().fetchTemplateByUuid(programme);
    steps = CultureTemplateRepository::instance().fetchStepsForTemplate(programme);
    const QList<Bonsai> trees = BonsaiRepository::instance().fetchAllBonsais();
    auto &service = CultureTemplateService::instance();

    std::printf("\n%d trees, one programme of %lld steps, 90-day window from 2026-03-15\n\n", kTrees,
                qint64(steps.size()));

    // Application.
    const QString beforeApply = copyOf(dbPath, QStringLiteral("before_apply.db"));
    db = DatabaseCore::instance().database();
    const double apply = elapsedMs([&] { service.applyTemplateToBonsais(2026, trees, steps, tpl); });
    const auto works = db->query(QStringLiteral("SELECT * FROM travail"));
    const auto links = db->query(QStringLiteral("SELECT * FROM bonsai_culture_template"));
    const auto reminders = db->query(QStringLiteral("SELECT * FROM notifications"));
    report("apply 24 steps to 500 trees", apply,
           shellMs(beforeApply, QStringLiteral("BEGIN IMMEDIATE;\n") + inserts("bonsai_culture_template", links)
                                    + inserts("travail", works) + inserts("notifications", reminders)
                                    + QStringLiteral("COMMIT;\n")),
           works.size() + links.size() + reminders.size());
    report("apply again (nothing to add)", elapsedMs([&] { service.applyTemplateToBonsais(2026, trees, steps, tpl); }),
           0, 0);

    // Start-up refresh 62 days later: every link is due, the next weeks come in.
    Clock::advanceMs(62LL * 24 * 3600 * 1000);
    const QString beforeRefresh = copyOf(dbPath, QStringLiteral("before_refresh.db"));
    db = DatabaseCore::instance().database();
    const qint64 since = Clock::nowMs();
    const double refresh = elapsedMs([&] { service.refreshActiveLinks(); });
    const auto newWorks = db->query(QStringLiteral("SELECT * FROM travail WHERE created_at >= ?"), {since});
    const auto newReminders = db->query(QStringLiteral("SELECT * FROM notifications"));
    QString sql = QStringLiteral("BEGIN IMMEDIATE;\n") + inserts("travail", newWorks);
    for (const Row &link : db->query(QStringLiteral("SELECT uuid, generated_until, updated_at FROM bonsai_culture_template")))
        sql += QStringLiteral("UPDATE bonsai_culture_template SET generated_until = %1, updated_at = %2 WHERE uuid = %3;\n")
                   .arg(literal(link.value("generated_until")), literal(link.value("updated_at")),
                        literal(link.value("uuid")));
    sql += QStringLiteral("DELETE FROM notifications WHERE groupUuid = ") + literal(programme) + QStringLiteral(";\n")
           + inserts("notifications", newReminders) + QStringLiteral("COMMIT;\n");
    report("start-up refresh of 500 due links", refresh, shellMs(beforeRefresh, sql),
           newWorks.size() + kTrees + newReminders.size());
    report("start-up refresh, nothing due", elapsedMs([&] { service.refreshActiveLinks(); }), 0, 0);

    db.reset();
    DatabaseCore::instance().close();
    return 0;
}
