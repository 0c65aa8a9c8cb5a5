// How long the window goes without answering while the screens of a large
// collection open (the generated 2,000 trees, 100,000 works, 200,000 photo
// rows, 43 care programmes applied to 1,090 trees): the longest interval
// without the interface thread's event loop turning, measured by a timer
// that fires every 2 ms, from the click that opens a screen until it shows
// what it read. A freeze over 100 ms is one a grower feels.
//
//   - the global calendar, opened;
//   - group entry, opened on every tree, then on the programme day with the
//     most pending works;
//   - the tree grid, opened, then sorted oldest first as in its dialog;
//   - the page of the tree with the most works, opened.
// Each is opened `runs` times; the worst gap and the median time until the
// screen shows its data are reported.
//
//   bench_freeze [runs=3]
#include "bench_home.h"
#include "collection_generator.h"
#include "freeze_probe.h"
#include "care_fixture.h"

#include "platform/clock.h"
#include "platform/sqlite_database.h"
#include "repositories/bonsai_repository.h"
#include "screens/care/calendrier_global_screen.h"
#include "screens/catalogue/group_entry_screen.h"
#include "screens/collection/bonsai_detail_screen.h"
#include "screens/collection/collection_bonsai_screen.h"
#include "storage/database_core.h"
#include "widgets/collection_grid_view.h"
#include "widgets/navigator.h"
#include "widgets/screen_page.h"

#include <QApplication>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <algorithm>
#include <cstdio>
#include <functional>

namespace ormelune {

namespace {

struct Figures
{
    QList<qint64> gaps;
    QList<qint64> times;
};

void report(const char *label, Figures f)
{
    std::sort(f.gaps.begin(), f.gaps.end());
    std::sort(f.times.begin(), f.times.end());
    std::printf("%-44s longest gap %5lld ms (runs:", label, (long long)f.gaps.last());
    for (const qint64 g : std::as_const(f.gaps))
        std::printf(" %lld", (long long)g);
    std::printf("), shown after %6lld ms%s\n", (long long)f.times.at(f.times.size() / 2),
                f.gaps.last() > 100 ? "   ** over 100 ms **" : "");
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
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    qputenv("QT_LOGGING_RULES", "ormelune.info=false");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    QTemporaryDir dir;
    useBenchHome(dir.path());

    QString busiestTree, busiestGroup;
    {
        auto db = DatabaseCore::instance().database();
        CollectionGenerator::generate(*db, CollectionGenerator::Sizes());
        Clock::setNow(QDateTime::currentDateTime().addDays(-62));
        CareFixture::applyProgrammes(43, 1090);
        Clock::reset();
        busiestTree = db->scalar(QStringLiteral("SELECT bonsai_uuid FROM travail GROUP BY bonsai_uuid "
                                                "ORDER BY COUNT(*) DESC LIMIT 1")).toString();
        busiestGroup = db->scalar(QStringLiteral("SELECT group_uuid FROM travail WHERE done = 0 AND group_uuid IS NOT "
                                                 "NULL AND template_step_uuid IS NOT NULL GROUP BY group_uuid "
                                                 "ORDER BY COUNT(*) DESC LIMIT 1")).toString();
        std::printf("\n%lld trees, %lld works; the busiest tree has %lld works, the busiest programme day %lld "
                    "pending works\n\n",
                    db->scalar(QStringLiteral("SELECT COUNT(*) FROM bonsai")).toLongLong(),
                    db->scalar(QStringLiteral("SELECT COUNT(*) FROM travail")).toLongLong(),
                    db->scalar(QStringLiteral("SELECT COUNT(*) FROM travail WHERE bonsai_uuid = ?"), {busiestTree})
                        .toLongLong(),
                    db->scalar(QStringLiteral("SELECT COUNT(*) FROM travail WHERE group_uuid = ? AND done = 0"),
                               {busiestGroup})
                        .toLongLong());
    }
    const Bonsai tree = *BonsaiRepository::instance().fetchBonsaiByUuid(busiestTree);

    Navigator nav;
    nav.resize(1280, 900);
    nav.show();
    nav.push(new ScreenPage(QStringLiteral("Accueil")));
    QCoreApplication::processEvents();

    Figures calendar, entry, entryDay, grid, sort, page;
    for (int r = 0; r < runs; ++r) {
        probe<CalendrierGlobalScreen>(nav, calendar, [] { return new CalendrierGlobalScreen; },
                                      [](CalendrierGlobalScreen *s) { return !s->isLoading(); });
        probe<GroupEntryScreen>(nav, entry, [] { return new GroupEntryScreen; },
                                [](GroupEntryScreen *s) { return s->isLoaded(); });
        probe<GroupEntryScreen>(nav, entryDay, [&] { return new GroupEntryScreen(busiestGroup); },
                                [](GroupEntryScreen *s) { return s->isLoaded(); });
        probe<CollectionBonsaiScreen>(nav, grid, [] { return new CollectionBonsaiScreen; },
                                      [](CollectionBonsaiScreen *s) { return !s->isLoading(); });
        probe<BonsaiDetailScreen>(nav, page, [&] { return new BonsaiDetailScreen(tree); },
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
    report("group entry, opened", entry);
    report("group entry, opened on a programme day", entryDay);
    report("tree grid, opened", grid);
    report("tree grid, sorted oldest first", sort);
    report("tree page of the busiest tree, opened", page);
    DatabaseCore::instance().close();
    return 0;
}
