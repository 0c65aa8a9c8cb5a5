// Group entry on the large collection shaped as a grower's (see
// grower_collection.h: 2,000 trees, hundreds of pending programme days, the
// busiest of 1,300 works):
//   - opening the screen on every tree, then on the busiest programme day,
//     each timed from the click until the visible lines are drawn, with the
//     longest gap of the event loop meanwhile; against the sqlite3 shell as a
//     process of its own running the screen's reads (start to exit,
//     rows to /dev/null; the trees ordered by the shell's own collation, the
//     program's French one being its own), ours and the shell alternating;
//   - the memory the screen holds once open on that day, against open on
//     every tree (a day's works off screen cost no widget);
//   - one action saved for every tree, and the busiest day validated, each
//     from the click until the write is over, with the longest gap of the
//     event loop meanwhile (the write runs beside it): against the same rows
//     written in one transaction by the sqlite3 shell on a copy of the file
//     as it was before each step (the sum of its ".timer" figures, so
//     process start-up is not counted); validating (the busiest day, then the
//     busiest day of repottings): the works, the trees whose substrate text
//     it brings up to date and the programme's grouped reminders as it
//     leaves them.
//
//   QT_QPA_PLATFORM=offscreen bench_group_entry [runs=3] [seed=20260315] [order=random|date]
#include "bench_home.h"
#include "freeze_probe.h"
#include "grower_collection.h"
#include "paint_watch.h"
#include "platform/clock.h"
#include "platform/sqlite_database.h"
#include "repositories/bonsai_repository.h"
#include "repositories/tache_type_repository.h"
#include "repositories/travail_repository.h"
#include "screens/catalogue/group_entry_screen.h"
#include "screens/catalogue/pending_group_list.h"
#include "screens/catalogue/tree_check_list.h"
#include "sqlite_shell.h"
#include "storage/app_paths.h"
#include "storage/database_core.h"
#include "widgets/navigator.h"
#include "widgets/search_picker_sheet.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <malloc.h>

namespace ormelune {

namespace {

// Processor time the calling thread spends in `fn`.
double threadCpuMs(const std::function<void()> &fn)
{
    timespec a{}, b{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &a);
    fn();
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &b);
    return (b.tv_sec - a.tv_sec) * 1e3 + (b.tv_nsec - a.tv_nsec) / 1e6;
}

double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? -1 : v.at(v.size() / 2);
}

// Heap bytes in use, large blocks mapped on their own included.
qint64 heapInUse()
{
    const struct mallinfo2 m = mallinfo2();
    return qint64(m.uordblks + m.hblkhd);
}

QString literal(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return QStringLiteral("NULL");
    if (v.typeId() == QMetaType::LongLong)
        return QString::number(v.toLongLong());
    return QLatin1Char('\'') + v.toString().replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
}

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

struct Written
{
    double ms = 0;
    qint64 gapMs = 0;
};

// Clicks the save button from inside the event loop and turns it until
// the write is over.
Written written(GroupEntryScreen *screen)
{
    FreezeProbe probe;
    QPointer<GroupEntryScreen> shown(screen);
    probe.run([&] { shown->findChild<QPushButton *>(QStringLiteral("groupEntrySave"))->click(); },
              [&] { return !shown || !shown->isSaving(); });
    return {double(probe.elapsedMs()), probe.longestMs()};
}

void report(const char *label, const Written &ours, double shell, qint64 rows)
{
    std::printf("%-40s %9.1f ms   sqlite3 %8.1f ms   ratio %6.2f   longest gap %lld ms%s   (%lld rows)\n", label,
                ours.ms, shell, shell > 0 ? ours.ms / shell : 0.0, (long long)ours.gapMs,
                ours.gapMs > 100 ? "   ** over 100 ms **" : "", (long long)rows);
}

QString copyOf(const QString &dbPath, const QString &name)
{
    DatabaseCore::instance().close();
    const QString copy = QFileInfo(dbPath).dir().filePath(name);
    QFile::remove(copy);
    QFile::copy(dbPath, copy);
    DatabaseCore::instance().database();
    return copy;
}

// The sqlite3 shell as a process of its own running `sql` on `dbPath`, its
// rows to /dev/null: milliseconds from start to exit.
double shellProcessMs(const QString &dbPath, const QString &sql)
{
    QElapsedTimer t;
    t.start();
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {dbPath});
    if (!p.waitForStarted())
        return -1;
    p.write((QStringLiteral(".output /dev/null\n") + sql).toUtf8());
    p.closeWriteChannel();
    p.waitForFinished(-1);
    return t.nsecsElapsed() / 1e6;
}

struct Opened
{
    double ms = 0;
    qint64 gapMs = 0;
};

// Pushes group entry (on `group` when given) from inside the event loop, as
// a click does, until the lines it shows first are drawn.
Opened open(Navigator &nav, PaintWatch &watch, const QString &group, GroupEntryScreen **kept = nullptr)
{
    GroupEntryScreen *screen = nullptr;
    watch.clear();
    FreezeProbe probe;
    probe.run([&] { nav.push(screen = new GroupEntryScreen(group)); },
              [&] {
                  if (!screen || !screen->isLoaded())
                      return false;
                  QListView *list = group.isEmpty() ? static_cast<QListView *>(screen->treeList())
                                                    : static_cast<QListView *>(screen->programmeList());
                  return list->isVisible() && watch.painted(list->viewport());
              });
    if (kept) {
        *kept = screen;
    } else {
        nav.pop();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
    return {double(probe.elapsedMs()), probe.longestMs()};
}

void measureOpen(const char *label, Navigator &nav, PaintWatch &watch, const QString &group, const QString &dbPath,
                 const QString &reads, int runs)
{
    QList<double> opens, shells;
    qint64 worstGap = 0;
    for (int r = 0; r < runs; ++r) {
        const Opened o = open(nav, watch, group);
        opens.append(o.ms);
        worstGap = std::max(worstGap, o.gapMs);
        shells.append(shellProcessMs(dbPath, reads));
    }
    const double ours = median(opens);
    const double shell = median(shells);
    std::printf("%s\n  until drawn %8.1f ms (runs:", label, ours);
    for (const double v : std::as_const(opens))
        std::printf(" %.0f", v);
    std::printf(")   sqlite3 process, the same reads %7.1f ms   ratio %5.2f   longest gap %lld ms%s\n", shell,
                shell > 0 ? ours / shell : 0.0, (long long)worstGap, worstGap > 100 ? "   ** over 100 ms **" : "");
}

} // namespace

} // namespace ormelune

int main(int argc, char **argv)
{
    using namespace ormelune;
    prepareBenchProcess();
    QApplication app(argc, argv);
    const std::unique_ptr<GrowerBench> bench = startGrowerBench(argc, argv);
    if (!bench)
        return 2;
    const int runs = bench->runs;
    const GrowerCollection::Shape &shape = bench->shape;
    const QString dbPath = AppPaths::getRoot() + QStringLiteral("/ormelune.db");
    auto db = DatabaseCore::instance().database();

    Navigator nav;
    nav.resize(1280, 900);
    nav.push(new ScreenPage(QStringLiteral("Accueil")));
    nav.show();
    QApplication::processEvents();
    PaintWatch watch;

    // The reads the screen makes, as its repositories write them: the trees,
    // the task types, the pending days; on a day, that day's works too.
    const QString reads =
        QStringLiteral("SELECT b.*, e.type AS espece_type FROM bonsai b LEFT JOIN espece e ON e.uuid = b.espece_uuid "
                       "ORDER BY b.nom ASC;\n"
                       "SELECT * FROM tache_type ORDER BY libelle ASC;\n"
                       "SELECT d.group_uuid, d.first_date, s.template_uuid, ct.nom, ct.couleur, d.works "
                       "FROM (SELECT group_uuid, MIN(planned_date) AS first_date, template_step_uuid, "
                       "rowid AS first_row, COUNT(*) AS works FROM travail "
                       "WHERE +done = 0 AND template_step_uuid IS NOT NULL AND template_step_uuid != '' "
                       "AND group_uuid IS NOT NULL AND group_uuid != '' GROUP BY group_uuid) d "
                       "LEFT JOIN culture_template_step s ON s.uuid = d.template_step_uuid "
                       "LEFT JOIN culture_template ct ON ct.uuid = s.template_uuid "
                       "ORDER BY d.first_date ASC, d.first_row ASC;\n");
    const QString dayReads = reads
        + QStringLiteral("SELECT t.uuid, b.nom, b.espece, b.cover_photo_path, t.commentaire "
                         "FROM travail t LEFT JOIN bonsai b ON b.uuid = t.bonsai_uuid "
                         "WHERE t.group_uuid = %1 AND +t.done = 0 AND t.template_step_uuid IS NOT NULL "
                         "AND t.template_step_uuid != '' ORDER BY t.planned_date ASC, t.rowid ASC;\n")
              .arg(literal(shape.busiestDay));
    measureOpen("open on every tree", nav, watch, QString(), dbPath, reads, runs);
    measureOpen("open on the busiest programme day", nav, watch, shape.busiestDay, dbPath, dayReads, runs);

    // Where the open's time goes: the reads, as the worker makes them, here,
    // in processor time of this thread (the machine's load left out).
    QList<PendingTemplateTravail> pending;
    const auto quickest = [runs](const std::function<void()> &fn) {
        double best = -1;
        for (int r = 0; r < runs; ++r) {
            const double ms = threadCpuMs(fn);
            best = best < 0 ? ms : std::min(best, ms);
        }
        return best;
    };
    const double treesMs = quickest([] { BonsaiRepository::instance().fetchAllBonsaisByName(true); });
    const double typesMs = quickest([] { TacheTypeRepository::instance().fetchAllTacheTypes(); });
    QList<PendingTemplateDay> days;
    const double daysMs = quickest([&] { days = TravailRepository::instance().fetchPendingTemplateDays(); });
    const double dayMs =
        quickest([&] { pending = TravailRepository::instance().fetchPendingTemplateTravauxOfDay(shape.busiestDay); });
    std::printf("its reads here, processor time, least of %d: trees %.1f ms, task types %.1f ms, pending days %.1f ms "
                "(%lld), the busiest day's works %.1f ms (%lld)\n\n",
                runs, treesMs, typesMs, daysMs, (long long)days.size(), dayMs, (long long)pending.size());

    // Memory held once open: on every tree, then on the busiest day.
    const auto held = [&](const QString &group) {
        malloc_trim(0);
        const qint64 before = heapInUse();
        GroupEntryScreen *screen = nullptr;
        open(nav, watch, group, &screen);
        const qint64 bytes = heapInUse() - before;
        nav.pop();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        return bytes / 1048576.0;
    };
    const double heldTrees = held(QString());
    const double heldDay = held(shape.busiestDay);
    std::printf("memory held once open: on every tree %.1f MiB, on the busiest day %.1f MiB\n\n", heldTrees, heldDay);

    // Simple mode: every tree at once.
    GroupEntryScreen *screen = nullptr;
    open(nav, watch, QString(), &screen);
    screen->findChild<QPushButton *>(QStringLiteral("selectAllButton"))->click();
    // The type is picked as a user does: search, arrow down, return.
    screen->findChild<QPushButton *>(QStringLiteral("tacheTypeField"))->click();
    auto *picker = nav.window()->findChild<SearchPickerSheet *>();
    picker->applySearch(QStringLiteral("Traitement"));
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(picker->searchField(), &down);
    QKeyEvent ret(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(picker->listView(), &ret);
    QApplication::processEvents();
    db.reset();
    const QString beforeSave = copyOf(dbPath, QStringLiteral("before_save.db"));
    db = DatabaseCore::instance().database();
    const qint64 since = db->scalar(QStringLiteral("SELECT MAX(rowid) FROM travail")).toLongLong();
    const Written save = written(screen);
    const auto rows = db->query(QStringLiteral("SELECT * FROM travail WHERE rowid > ?"), {since});
    report("save one action for every tree", save,
           shellMs(beforeSave,
                   QStringLiteral("BEGIN IMMEDIATE;\n") + inserts("travail", rows) + QStringLiteral("COMMIT;\n")),
           rows.size());
    QApplication::processEvents();

    // Programme mode: a day validated whole, from its own copy of the file.
    const auto validateDay = [&](const char *label, const QString &day) {
        open(nav, watch, day, &screen);
        db.reset();
        const QString beforeValidate = copyOf(dbPath, QStringLiteral("before_validate.db"));
        db = DatabaseCore::instance().database();
        const qint64 validatedFrom = QDateTime::currentMSecsSinceEpoch();
        const Written validate = written(screen);
        QString sql = QStringLiteral("BEGIN IMMEDIATE;\n");
        const auto validated = db->query(QStringLiteral("SELECT uuid, done_date, planned_date, updated_at FROM travail "
                                                        "WHERE group_uuid = ? AND done = 1"),
                                         {day});
        for (const Row &w : validated)
            sql += QStringLiteral("UPDATE travail SET done = 1, done_date = %1, planned_date = %2, updated_at = %3 "
                                  "WHERE uuid = %4;\n")
                       .arg(literal(w.value("done_date")), literal(w.value("planned_date")),
                            literal(w.value("updated_at")), literal(w.value("uuid")));
        // The programme's grouped reminders as the validation leaves them:
        // its rows removed, those of its days still to do written again.
        const QVariant programme =
            db->scalar(QStringLiteral("SELECT s.template_uuid FROM travail t JOIN culture_template_step s "
                                      "ON s.uuid = t.template_step_uuid WHERE t.group_uuid = ? LIMIT 1"),
                       {day});
        const auto reminders =
            db->query(QStringLiteral("SELECT * FROM notifications WHERE groupUuid = ?"), {programme});
        sql += QStringLiteral("DELETE FROM notifications WHERE groupUuid = %1;\n").arg(literal(programme))
            + inserts(QStringLiteral("notifications"), reminders);
        const QString travauxOnly = sql + QStringLiteral("COMMIT;\n");
        // A repotting marked done brings its tree's substrate up to date: the
        // trees are written too, and the reference writes them as well.
        const auto trees = db->query(
            QStringLiteral("SELECT uuid, substrat, updated_at FROM bonsai WHERE updated_at >= ?"), {validatedFrom});
        for (const Row &b : trees)
            sql += QStringLiteral("UPDATE bonsai SET substrat = %1, updated_at = %2 WHERE uuid = %3;\n")
                       .arg(literal(b.value("substrat")), literal(b.value("updated_at")), literal(b.value("uuid")));
        sql += QStringLiteral("COMMIT;\n");
        report(label, validate, shellMs(beforeValidate, sql), validated.size() + trees.size() + reminders.size());
        std::printf("  (the works alone in the sqlite3 shell, without their trees: %.1f ms; trees written %lld)\n",
                    shellMs(beforeValidate, travauxOnly), (long long)trees.size());
    };
    validateDay("validate the busiest programme day", shape.busiestDay);
    // The worst case: a day of as many repottings, each tree's substrate
    // brought up to date. The busiest day left is made one, its task type
    // turned into one the substrate follows (every work of that type with it).
    const QString next =
        db->scalar(QStringLiteral("SELECT group_uuid FROM travail WHERE +done = 0 AND template_step_uuid IS NOT NULL "
                                  "AND group_uuid IS NOT NULL GROUP BY group_uuid ORDER BY COUNT(*) DESC LIMIT 1"))
            .toString();
    db->execute(QStringLiteral("UPDATE tache_type SET substrat_mode = 'auto' WHERE uuid IN "
                               "(SELECT tache_type_uuid FROM travail WHERE group_uuid = ?)"),
                {next});
    validateDay("validate a day of as many repottings", next);

    db.reset();
    DatabaseCore::instance().close();
    return 0;
}
