// How long the window goes without answering while the screens of a large
// collection open, on data shaped as a grower's (grower_collection.h): the
// generated 2,000 trees, 100,000 works and 200,000 photo rows, one tree with
// 303 works, 43 care programmes on 1,090 links and one programme followed by
// 1,300 trees, applied a year ago and refreshed month by month with no day
// ever validated (so hundreds of programme days are pending, the widest with
// 1,300 works). The longest interval without the interface
// thread's event loop turning, measured by a timer that fires every 2 ms,
// from the click that opens a screen until it shows what it read; its
// reference is 100 ms, a freeze a grower feels.
//
//   - the global calendar, opened;
//   - group entry, opened on every tree, then on the programme day with the
//     most pending works, each until its visible lines are drawn (goal: 300
//     ms); in it, "Valider un programme" chosen with every pending day
//     listed, the busiest day chosen among them, "Nouvelle action" chosen
//     again, each until drawn;
//   - the tree grid, opened, then sorted oldest first as in its dialog;
//   - the page of the tree with the most works, opened;
//   - the planned works (every work not done), opened until drawn, then run
//     to the end of the list, narrowed to the programmes' works with its
//     chip and back to all;
//   - the works of the busiest task type, opened until its first cards
//     are drawn (and until the whole list is in), then run to the end;
//   - a programme applied to trees, opened on every tree until its lines
//     are drawn, a search typed, then the page run to its end.
// Each is opened `runs` times; the worst gap and the median time until the
// screen shows its data are reported, with their ratios to the references
// (the three lists above: 500 ms until drawn). For those three, the memory
// the open screen holds and its number of widgets are printed too.
//
//   bench_freeze [runs=3] [seed=20260315] [order=random|date]
//
// `order`: the works stored in random order (each one's date drawn apart
// from its row) or in the order of their dates (as a grower enters them).
//
// BENCH_ONLY=lists runs the three long lists alone; BENCH_ONLY=apply runs
// alone a programme applied to every tree ("Tout sélectionner", then
// "Appliquer"), from the click until the page has gone, with the longest
// gap and whether the "Application…" indicator was painted.
#include "bench_home.h"
#include "freeze_probe.h"
#include "grower_collection.h"
#include "paint_watch.h"
#include "peak_memory.h"

#include "platform/clock.h"
#include "platform/sqlite_database.h"
#include "repositories/bonsai_repository.h"
#include "repositories/culture_template_repository.h"
#include "repositories/tache_type_repository.h"
#include "screens/care/calendar/calendrier_global_screen.h"
#include "screens/care/planned_works/travaux_planifies_screen.h"
#include "screens/care/programmes/apply_template_screen.h"
#include "screens/care/programmes/apply_tree_list.h"
#include "screens/catalogue/group_entry_screen.h"
#include "screens/catalogue/pending_group_list.h"
#include "screens/catalogue/travaux_par_tache_type_screen.h"
#include "screens/catalogue/tree_check_list.h"
#include "screens/collection/bonsai_detail_screen.h"
#include "screens/collection/collection_bonsai_screen.h"
#include "storage/app_paths.h"
#include "storage/database_core.h"
#include "widgets/collection_grid_view.h"
#include "widgets/navigator.h"
#include "widgets/screen_page.h"
#include "widgets/search_bar_field.h"
#include "widgets/work_card_list.h"
#include "widgets/work_card_model.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <algorithm>
#include <cstdio>
#include <functional>

namespace ormelune {

namespace {

constexpr qint64 kFreezeMs = 100;
constexpr qint64 kUsableMs = 300;
constexpr qint64 kListDrawnMs = 500;

struct Figures
{
    QList<qint64> gaps;
    QList<qint64> times;
    // The time the screen has to show it, when it has one.
    qint64 goalMs = 0;
};

void report(const char *label, Figures f)
{
    if (f.gaps.isEmpty())
        return;
    std::sort(f.gaps.begin(), f.gaps.end());
    std::sort(f.times.begin(), f.times.end());
    const qint64 worst = f.gaps.last();
    const qint64 time = f.times.at(f.times.size() / 2);
    std::printf("%-52s longest gap %5lld ms (runs:", label, (long long)worst);
    for (const qint64 g : std::as_const(f.gaps))
        std::printf(" %lld", (long long)g);
    std::printf("), /100 ms %5.2f, shown after %6lld ms", double(worst) / kFreezeMs, (long long)time);
    if (f.goalMs > 0)
        std::printf(", /%lld ms %5.2f", (long long)f.goalMs, double(time) / double(f.goalMs));
    std::printf("%s%s\n", worst > kFreezeMs ? "   ** gap over 100 ms **" : "",
                f.goalMs > 0 && time > f.goalMs ? "   ** over its goal **" : "");
}

// What an open list screen holds: the memory it added and its widgets.
struct Held
{
    QList<qint64> kb;
    QList<qsizetype> widgets;
};

void reportHeld(const char *label, Held h)
{
    std::sort(h.kb.begin(), h.kb.end());
    std::printf("%-52s holds %6.1f MiB (median of %lld), %lld widgets\n", label, h.kb.at(h.kb.size() / 2) / 1024.0,
                (long long)h.kb.size(), (long long)h.widgets.last());
}

// The sqlite3 shell as a process of its own running `sql` on `dbPath`, its
// rows to /dev/null: milliseconds from start to exit. The reference of the
// three lists: the same reads, at the machine's load of the moment.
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

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

void reportAgainstShell(const char *label, const Figures &f, const QList<double> &shell)
{
    QList<double> ours;
    for (const qint64 t : f.times)
        ours.append(double(t));
    const double a = median(ours);
    const double b = median(shell);
    std::printf("%-52s shown after %6.0f ms, sqlite3 process with the same reads %6.0f ms, ratio %5.2f\n", label, a, b,
                b > 0 ? a / b : 0.0);
}

// `act` run from inside the event loop until `done` holds, into `f`.
void measure(const char *what, Figures &f, const std::function<void()> &act, const std::function<bool()> &done)
{
    FreezeProbe p;
    p.run(act, done);
    f.gaps.append(p.longestMs());
    f.times.append(p.elapsedMs());
    if (p.timedOut())
        std::fprintf(stderr, "%s: timed out\n", what);
}

// A left click at `at`, as the pointer gives it.
void leftClick(QWidget *target, const QPoint &at)
{
    QMouseEvent press(QEvent::MouseButtonPress, at, target->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(target, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, target->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(target, &release);
}

// Pushes the screen `make` gives from inside the event loop, as a click
// does, until `shown` holds; then pops it.
template <typename Screen>
void probe(Navigator &nav, Figures &f, const std::function<Screen *()> &make,
           const std::function<bool(Screen *)> &shown)
{
    Screen *screen = nullptr;
    FreezeProbe p;
    p.run([&] { nav.push(screen = make()); }, [&] { return screen && shown(screen); });
    f.gaps.append(p.longestMs());
    f.times.append(p.elapsedMs());
    nav.pop();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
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
    const QString busiestTree = bench->shape.busiestTree;
    const QString busiestGroup = bench->shape.busiestDay;
    const Bonsai tree = *BonsaiRepository::instance().fetchBonsaiByUuid(busiestTree);
    // The busiest task type, and a programme with steps to apply.
    TacheType busiestType(QStringLiteral("?"));
    std::optional<CultureTemplate> programme;
    {
        auto db = DatabaseCore::instance().database();
        const QString typeUuid =
            db->scalar(QStringLiteral("SELECT tache_type_uuid FROM travail GROUP BY tache_type_uuid "
                                      "ORDER BY COUNT(*) DESC LIMIT 1"))
                .toString();
        for (const TacheType &t : TacheTypeRepository::instance().fetchAllTacheTypes())
            if (t.uuid() == typeUuid)
                busiestType = t;
        const qint64 works =
            db->scalar(QStringLiteral("SELECT COUNT(*) FROM travail WHERE tache_type_uuid = ?"), {typeUuid})
                .toLongLong();
        const qint64 planned = db->scalar(QStringLiteral("SELECT COUNT(*) FROM travail WHERE done != 1")).toLongLong();
        for (const CultureTemplate &c : CultureTemplateRepository::instance().fetchAllTemplates())
            if (!programme && !CultureTemplateRepository::instance().fetchStepsForTemplate(c.uuid()).isEmpty())
                programme = c;
        std::printf("works not done %lld; the busiest task type \"%s\" has %lld works\n\n", (long long)planned,
                    qPrintable(busiestType.libelle()), (long long)works);
    }

    Navigator nav;
    nav.resize(1280, 900);
    nav.show();
    nav.push(new ScreenPage(QStringLiteral("Accueil")));
    QCoreApplication::processEvents();

    PaintWatch watch;
    const auto drawn = [&](const QWidget *list) { return list && list->isVisible() && watch.painted(list); };
    Figures calendar, entry, entryDay, toProgramme, chooseDay, toSimple, grid, sort, page;
    Figures planned, plannedEnd, plannedProgrammes, plannedAll, ofType, ofTypeWhole, ofTypeEnd, apply, applySearch,
        applyEnd;
    Held plannedHeld, ofTypeHeld, applyHeld;
    QList<double> plannedShell, ofTypeShell, applyShell;
    const QString dbPath = AppPaths::getRoot() + QStringLiteral("/ormelune.db");
    // What each list reads before it shows (the cards on screen read their
    // photos afterwards).
    const QString plannedReads = QStringLiteral("SELECT * FROM travail WHERE done IS NOT 1;\n"
                                                "SELECT * FROM tache_type;\nSELECT * FROM bonsai;\n");
    const QString ofTypeReads = QStringLiteral("SELECT * FROM travail WHERE tache_type_uuid = '%1';\n"
                                               "SELECT * FROM tache_type;\nSELECT * FROM bonsai;\n")
                                    .arg(busiestType.uuid());
    const QString applyReads = QStringLiteral("SELECT * FROM bonsai ORDER BY nom COLLATE NOCASE;\n"
                                              "SELECT * FROM culture_template ORDER BY nom;\n"
                                              "SELECT * FROM culture_template_step WHERE template_uuid = '%1' "
                                              "ORDER BY mois, jour, ordre;\n")
                                   .arg(programme ? programme->uuid() : QString());
    for (Figures *f : {&entry, &entryDay, &toProgramme, &chooseDay, &toSimple})
        f->goalMs = kUsableMs;
    for (Figures *f : {&planned, &ofType, &apply})
        f->goalMs = kListDrawnMs;
    // BENCH_ONLY=lists: only the three long lists; BENCH_ONLY=apply: only
    // the programme applied to every tree.
    const bool listsOnly = qgetenv("BENCH_ONLY") == "lists";
    const bool applyOnly = qgetenv("BENCH_ONLY") == "apply";
    Figures applyWrite;
    int indicatorPainted = 0;
    for (int r = 0; r < runs; ++r) {
        if (applyOnly) {
            // "Tout sélectionner", a year of its own for each run (so that
            // each writes its works), "Appliquer": until the page has gone.
            auto *screen = new ApplyTemplateScreen(programme, std::nullopt);
            nav.push(screen);
            while (!screen->isLoaded())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
            QCoreApplication::processEvents();
            screen->findChild<QPushButton *>(QStringLiteral("selectAllButton"))->click();
            screen->findChild<QPushButton *>(QStringLiteral("yearChip_%1").arg(screen->year() + 1 + r))->click();
            QCoreApplication::processEvents();
            const QPointer<QWidget> indicator = screen->findChild<QWidget *>(QStringLiteral("applyingIndicator"));
            const QPointer<ApplyTemplateScreen> alive(screen);
            bool painted = false;
            watch.clear();
            measure(
                "programme applied to every tree", applyWrite,
                [&] { screen->findChild<QPushButton *>(QStringLiteral("applyButton"))->click(); },
                [&] {
                    painted = painted || (indicator && watch.painted(indicator));
                    return !alive || nav.currentPage() != screen;
                });
            indicatorPainted += painted ? 1 : 0;
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
            continue;
        }
        if (!listsOnly) {
            probe<CalendrierGlobalScreen>(
                nav, calendar, [] { return new CalendrierGlobalScreen; },
                [](CalendrierGlobalScreen *s) { return !s->isLoading(); });
            watch.clear();
            probe<GroupEntryScreen>(
                nav, entry, [] { return new GroupEntryScreen; },
                [&](GroupEntryScreen *s) { return s->isLoaded() && drawn(s->treeList()->viewport()); });
            watch.clear();
            probe<GroupEntryScreen>(
                nav, entryDay, [&] { return new GroupEntryScreen(busiestGroup); },
                [&](GroupEntryScreen *s) { return s->isLoaded() && drawn(s->programmeList()->viewport()); });

            // Inside group entry, as a grower goes: every pending day listed, the
            // busiest one opened, then back to a new action.
            auto *group = new GroupEntryScreen;
            nav.push(group);
            while (!group->isLoaded())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
            QCoreApplication::processEvents();
            const auto step = [&](Figures &f, const std::function<void()> &click,
                                  const std::function<QAbstractScrollArea *()> &list) {
                watch.clear();
                FreezeProbe p;
                p.run(click, [&] { return drawn(list()->viewport()); });
                f.gaps.append(p.longestMs());
                f.times.append(p.elapsedMs());
            };
            step(
                toProgramme, [&] { group->findChild<QToolButton *>(QStringLiteral("programmeSegment"))->click(); },
                [&] { return group->programmeList(); });
            PendingGroupList *days = group->programmeList();
            int busiest = -1;
            for (int i = 0; i < group->pendingGroups().size(); ++i)
                if (group->pendingGroups().at(i).groupUuid == busiestGroup)
                    busiest = i;
            // Its head brought into view, then clicked.
            const QRect head = days->lineRect(std::max(busiest, 0));
            auto *scroll = group->findChild<QScrollArea *>(QStringLiteral("groupEntryScroll"));
            const QPoint at = days->mapTo(scroll->widget(), head.center());
            scroll->ensureVisible(at.x(), at.y(), 0, head.height());
            QCoreApplication::processEvents();
            step(
                chooseDay, [&] { leftClick(days->viewport(), head.center() - days->viewport()->pos()); },
                [&] { return days; });
            if (group->chosenGroupIndex() != busiest)
                std::fprintf(stderr, "the busiest day was not chosen\n");
            step(
                toSimple, [&] { group->findChild<QToolButton *>(QStringLiteral("simpleSegment"))->click(); },
                [&] { return group->treeList(); });
            nav.pop();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

            probe<CollectionBonsaiScreen>(
                nav, grid, [] { return new CollectionBonsaiScreen; },
                [](CollectionBonsaiScreen *s) { return !s->isLoading(); });
            probe<BonsaiDetailScreen>(
                nav, page, [&] { return new BonsaiDetailScreen(tree); },
                [](BonsaiDetailScreen *s) { return !s->isLoading(); });

            // The sort as a grower makes it: the dialog, then "Plus ancien en premier".
            auto *trees = new CollectionBonsaiScreen;
            nav.push(trees);
            while (trees->isLoading())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
            trees->findChild<QToolButton *>(QStringLiteral("sortButton"))->click();
            QCoreApplication::processEvents();
            auto *option = nav.window()->findChild<QRadioButton *>(QStringLiteral("sortOption_ancienAsc"));
            FreezeProbe p;
            p.run([&] { option->click(); },
                  [&] { return trees->sortOrder() == QLatin1String("ancienAsc") && !trees->isLoading(); });
            sort.gaps.append(p.longestMs());
            sort.times.append(p.elapsedMs());
            // Back to the order the grid opens with.
            trees->findChild<QToolButton *>(QStringLiteral("sortButton"))->click();
            QCoreApplication::processEvents();
            nav.window()->findChild<QRadioButton *>(QStringLiteral("sortOption_insertion"))->click();
            while (trees->isLoading() || trees->sortOrder() != QLatin1String("insertion"))
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
            nav.pop();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }

        // The three long lists, each opened until drawn, then run to its end
        // and narrowed as a grower would.
        const auto popped = [&] {
            nav.pop();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        };
        // Run to the end until `drawn` (the list's own viewport) is painted.
        const auto toEnd = [&](Figures &f, QAbstractScrollArea *area, const QWidget *drawnPart) {
            watch.clear();
            measure(
                "to the end", f, [&] { area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum()); },
                [&] { return watch.painted(drawnPart); });
        };
        qint64 before = rssKb();
        TravauxPlanifiesScreen *plannedScreen = nullptr;
        watch.clear();
        measure(
            "planned works", planned, [&] { nav.push(plannedScreen = new TravauxPlanifiesScreen); },
            [&] {
                return plannedScreen && !plannedScreen->isLoading() && drawn(plannedScreen->workList()->viewport());
            });
        plannedHeld.kb.append(rssKb() - before);
        plannedHeld.widgets.append(plannedScreen->findChildren<QWidget *>().size());
        plannedShell.append(shellProcessMs(dbPath, plannedReads));
        toEnd(plannedEnd, plannedScreen->workList(), plannedScreen->workList()->viewport());
        const auto chip = [&](Figures &f, const char *name) {
            watch.clear();
            measure(
                name, f, [&] { plannedScreen->findChild<QPushButton *>(QLatin1String(name))->click(); },
                [&] { return drawn(plannedScreen->workList()->viewport()); });
        };
        chip(plannedProgrammes, "originChip_Programmes");
        chip(plannedAll, "originChip_Tous");
        popped();

        before = rssKb();
        TravauxParTacheTypeScreen *typeScreen = nullptr;
        watch.clear();
        // Shown once its first cards are drawn (the latest works, read before
        // the whole list); the longest gap runs until the whole list is in.
        QElapsedTimer sincePush;
        qint64 typeDrawnMs = -1;
        measure(
            "works of a type", ofType,
            [&] {
                sincePush.start();
                nav.push(typeScreen = new TravauxParTacheTypeScreen(busiestType));
            },
            [&] {
                if (typeDrawnMs < 0 && typeScreen && typeScreen->workModel()->shownCount() > 0
                    && drawn(typeScreen->workList()->viewport()))
                    typeDrawnMs = sincePush.elapsed();
                return typeDrawnMs >= 0 && !typeScreen->isLoading();
            });
        ofTypeWhole.times.append(ofType.times.takeLast());
        ofTypeWhole.gaps.append(ofType.gaps.last());
        ofType.times.append(typeDrawnMs);
        ofTypeHeld.kb.append(rssKb() - before);
        ofTypeHeld.widgets.append(typeScreen->findChildren<QWidget *>().size());
        ofTypeShell.append(shellProcessMs(dbPath, ofTypeReads));
        toEnd(ofTypeEnd, typeScreen->workList(), typeScreen->workList()->viewport());
        popped();

        before = rssKb();
        ApplyTemplateScreen *applyScreen = nullptr;
        watch.clear();
        measure(
            "programme applied", apply,
            [&] { nav.push(applyScreen = new ApplyTemplateScreen(programme, std::nullopt)); },
            [&] { return applyScreen && applyScreen->isLoaded() && drawn(applyScreen->treeList()->viewport()); });
        applyHeld.kb.append(rssKb() - before);
        applyHeld.widgets.append(applyScreen->findChildren<QWidget *>().size());
        applyShell.append(shellProcessMs(dbPath, applyReads));
        watch.clear();
        measure(
            "search", applySearch,
            [&] {
                // A key typed, as the grower types it.
                QLineEdit *field = applyScreen->findChild<SearchBarField *>(QStringLiteral("bonsaiSearch"))->lineEdit();
                field->setFocus();
                QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
                QCoreApplication::sendEvent(field, &key);
            },
            [&] { return drawn(applyScreen->treeList()->viewport()); });
        toEnd(applyEnd, applyScreen->findChild<QAbstractScrollArea *>(QStringLiteral("applyScroll")),
              applyScreen->treeList()->viewport());
        popped();
    }
    if (applyOnly) {
        const qsizetype steps = CultureTemplateRepository::instance().fetchStepsForTemplate(programme->uuid()).size();
        const qint64 trees =
            DatabaseCore::instance().database()->scalar(QStringLiteral("SELECT COUNT(*) FROM bonsai")).toLongLong();
        std::printf("a programme of %lld steps applied to %lld trees, its indicator painted in %d of %d runs\n",
                    (long long)steps, (long long)trees, indicatorPainted, runs);
        report("programme applied to every tree, written", applyWrite);
        DatabaseCore::instance().close();
        return 0;
    }
    report("global calendar, opened", calendar);
    report("group entry, opened, trees drawn", entry);
    report("group entry, opened on the busiest day, drawn", entryDay);
    report("group entry, \"Valider un programme\", days drawn", toProgramme);
    report("group entry, the busiest day chosen, drawn", chooseDay);
    report("group entry, \"Nouvelle action\" again, drawn", toSimple);
    report("tree grid, opened", grid);
    report("tree grid, sorted oldest first", sort);
    report("tree page of the busiest tree, opened", page);
    report("planned works, opened, drawn", planned);
    report("planned works, run to the end, drawn", plannedEnd);
    report("planned works, \"Programmes\" chosen, drawn", plannedProgrammes);
    report("planned works, \"Tous\" again, drawn", plannedAll);
    reportHeld("planned works, open", plannedHeld);
    reportAgainstShell("planned works, opened", planned, plannedShell);
    report("works of the busiest type, opened, drawn", ofType);
    report("works of the busiest type, opened, whole list in", ofTypeWhole);
    report("works of the busiest type, run to the end, drawn", ofTypeEnd);
    reportHeld("works of the busiest type, open", ofTypeHeld);
    reportAgainstShell("works of the busiest type, opened", ofType, ofTypeShell);
    report("programme applied, opened on every tree, drawn", apply);
    report("programme applied, a search typed, drawn", applySearch);
    report("programme applied, page run to its end, drawn", applyEnd);
    reportHeld("programme applied, open", applyHeld);
    reportAgainstShell("programme applied, opened", apply, applyShell);
    DatabaseCore::instance().close();
    return 0;
}
