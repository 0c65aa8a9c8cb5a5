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
//   - the page of the tree with the most works, opened.
// Each is opened `runs` times; the worst gap and the median time until the
// screen shows its data are reported, with their ratios to the references.
//
//   bench_freeze [runs=3] [seed=20260315] [order=random|date]
//
// `order`: the works stored in random order (each one's date drawn apart
// from its row) or in the order of their dates (as a grower enters them).
#include "bench_home.h"
#include "freeze_probe.h"
#include "grower_collection.h"
#include "paint_watch.h"

#include "platform/clock.h"
#include "platform/sqlite_database.h"
#include "repositories/bonsai_repository.h"
#include "screens/care/calendar/calendrier_global_screen.h"
#include "screens/catalogue/group_entry_screen.h"
#include "screens/catalogue/pending_group_list.h"
#include "screens/catalogue/tree_check_list.h"
#include "screens/collection/bonsai_detail_screen.h"
#include "screens/collection/collection_bonsai_screen.h"
#include "storage/database_core.h"
#include "widgets/collection_grid_view.h"
#include "widgets/navigator.h"
#include "widgets/screen_page.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QMouseEvent>
#include <QRadioButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QToolButton>
#include <algorithm>
#include <cstdio>
#include <functional>

namespace ormelune {

namespace {

constexpr qint64 kFreezeMs = 100;
constexpr qint64 kUsableMs = 300;

struct Figures
{
    QList<qint64> gaps;
    QList<qint64> times;
    // The time the screen has to show it, when it has one.
    qint64 goalMs = 0;
};

void report(const char *label, Figures f)
{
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
    const int runs = countArg(argc, argv, 1, 3);
    const quint32 seed = seedArg(argc, argv, 2, 20260315);
    const auto order = orderArg(argc, argv, 3);
    if (!order)
        return 2;
    QTemporaryDir dir;
    useBenchHome(dir.path());

    QString busiestTree, busiestGroup;
    {
        auto db = DatabaseCore::instance().database();
        GrowerCollection::make(*db, seed, *order);
        Clock::reset();
        const GrowerCollection::Shape shape = GrowerCollection::shapeOf(*db);
        GrowerCollection::print(shape, seed, *order);
        busiestTree = shape.busiestTree;
        busiestGroup = shape.busiestDay;
    }
    const Bonsai tree = *BonsaiRepository::instance().fetchBonsaiByUuid(busiestTree);

    Navigator nav;
    nav.resize(1280, 900);
    nav.show();
    nav.push(new ScreenPage(QStringLiteral("Accueil")));
    QCoreApplication::processEvents();

    PaintWatch watch;
    const auto drawn = [&](const QWidget *list) { return list && list->isVisible() && watch.painted(list); };
    Figures calendar, entry, entryDay, toProgramme, chooseDay, toSimple, grid, sort, page;
    for (Figures *f : {&entry, &entryDay, &toProgramme, &chooseDay, &toSimple})
        f->goalMs = kUsableMs;
    for (int r = 0; r < runs; ++r) {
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
    report("global calendar, opened", calendar);
    report("group entry, opened, trees drawn", entry);
    report("group entry, opened on the busiest day, drawn", entryDay);
    report("group entry, \"Valider un programme\", days drawn", toProgramme);
    report("group entry, the busiest day chosen, drawn", chooseDay);
    report("group entry, \"Nouvelle action\" again, drawn", toSimple);
    report("tree grid, opened", grid);
    report("tree grid, sorted oldest first", sort);
    report("tree page of the busiest tree, opened", page);
    DatabaseCore::instance().close();
    return 0;
}
