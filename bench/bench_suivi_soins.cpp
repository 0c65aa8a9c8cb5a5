// Opening the yearly care follow-up of one busy tree: 2,000 works spread over
// thirty years (some of task types since deleted), and a programme of twelve
// steps (one with a month no calendar has) linked for every year. Reports the
// reads alone, the groupings of every year, the time until the page shows
// its thirty year blocks (the reads are the reference the page is compared
// with), and the longest redraw while the page is scrolled to its end.
//
//   bench_suivi_soins
#include "bench_home.h"
#include "platform/clock.h"
#include "platform/sqlite_database.h"
#include "repositories/bonsai_repository.h"
#include "screens/care/follow_up/suivi_soins_screen.h"
#include "services/care/suivi_soins_model.h"
#include "storage/app_paths.h"
#include "storage/database_core.h"
#include "widgets/navigator.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>

namespace ormelune {

namespace {

constexpr int kWorks = 2000;
constexpr int kYears = 30;
// Odd, so that a sorted list of timings has one true middle value.
constexpr int kRuns = 5;
const QString kTree = QStringLiteral("bench-tree");

// Median wall time of `fn` in milliseconds, so one slow run, such as the first on cold caches,
// doesn't set the figure. `runs` must be at least 1: with none, the list is empty and has no
// middle to take.
double medianMs(const std::function<void()> &fn, int runs = kRuns)
{
    QList<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        fn();
        times.append(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    // With five runs this is index 2, the third smallest; an even count would give the upper of
    // the two middle values.
    return times.at(times.size() / 2);
}

// Fills the database with rows that depend only on the current date, with no random numbers, so
// two runs on the same day read the same data.
void addTree(SqliteDatabase &db)
{
    static const char *const categories[] = {"sante",         "divers",    "entretien",
                                             "mise_en_forme", "rempotage", "acquisition"};
    // The current year counts as one of the thirty: in 2026 the first day is 1 January 1997.
    const QDate first(Clock::today().year() - kYears + 1, 1, 1);
    constexpr qint64 kDay = 24LL * 3600 * 1000;
    // Nine in the morning, local time. Works are placed by adding whole 24-hour days to it, so a
    // daylight saving shift of an hour moves the time but not the date.
    const qint64 start = first.startOfDay().addSecs(9 * 3600).toMSecsSinceEpoch();
    // In days, running 60 past today so that some works are still to come.
    const qint64 span = Clock::today().toJulianDay() + 60 - first.toJulianDay();
    // One transaction for all 2,062 rows; SQLite would otherwise commit each insert by itself.
    db.transaction([&] {
        db.insert(QStringLiteral("bonsai"), Row{{"uuid", kTree}, {"nom", "Érable du banc"}});
        // Eighteen types over six categories make three of each, and hues 20 degrees apart end at
        // 340, within the range of a colour wheel.
        for (int t = 0; t < 18; ++t)
            db.insert(QStringLiteral("tache_type"),
                      Row{{"uuid", QStringLiteral("bench-tt%1").arg(t)},
                          {"libelle", QStringLiteral("Soin n° %1").arg(t)},
                          {"couleur", QColor::fromHsv(t * 20, 160, 200).name()},
                          {"categorie", QString::fromLatin1(categories[t % 6])}});
        db.insert(QStringLiteral("culture_template"),
                  Row{{"uuid", "bench-tpl"},
                      {"nom", "Programme du banc"},
                      {"couleur", "#607D8B"},
                      {"notif_enabled", 0},
                      {"notif_delai_jours", 1},
                      {"created_at", start},
                      {"updated_at", start}});
        // Steps 0 to 10 fall on the 10th of January to November; step 11 takes month 13, so the
        // programme has nothing valid in December.
        for (int s = 0; s < 12; ++s)
            db.insert(QStringLiteral("culture_template_step"),
                      Row{{"uuid", QStringLiteral("bench-s%1").arg(s)},
                          {"template_uuid", "bench-tpl"},
                          {"ordre", s},
                          {"mois", s == 11 ? 13 : s + 1},
                          {"jour", 10},
                          {"tache_type_uuid", QStringLiteral("bench-tt%1").arg(s % 18)},
                          {"created_at", start},
                          {"updated_at", start}});
        // One link for each year from the first to the current one, created a millisecond apart so
        // that no two share a creation time.
        for (int y = 0; y < kYears; ++y)
            db.insert(QStringLiteral("bonsai_culture_template"),
                      Row{{"uuid", QStringLiteral("bench-l%1").arg(y)},
                          {"bonsai_uuid", kTree},
                          {"template_uuid", "bench-tpl"},
                          {"annee", first.year() + y},
                          {"is_active", 1},
                          {"created_at", start + y},
                          {"updated_at", start + y}});
        for (int w = 0; w < kWorks; ++w) {
            // The division comes before the product by `kDay`, which keeps whole days. With a span
            // of 10,800 days, work 1 lands on day 5 and work 1,999 on day 10,794.
            const qint64 planned = start + (qint64(w) * span / kWorks) * kDay;
            // Past works are done a day after their planned date; the others keep a null done
            // date.
            const bool done = planned < Clock::nowMs();
            // One work in fifty has a type that was deleted since.
            const QString type = w % 50 == 0 ? QStringLiteral("bench-gone%1").arg(w % 3)
                                             : QStringLiteral("bench-tt%1").arg((w * 7) % 18);
            // The deleted types are `bench-gone0` to `bench-gone2`, which get no `tache_type` row:
            // 40 works point to them. For the rest, 7 and 18 share no factor, so the works are
            // spread over all eighteen types.
            db.insert(QStringLiteral("travail"),
                      Row{{"uuid", QStringLiteral("bench-w%1").arg(w)},
                          {"bonsai_uuid", kTree},
                          {"tache_type_uuid", type},
                          {"planned_date", planned},
                          {"done_date", done ? QVariant(planned + kDay) : QVariant()},
                          {"done", done ? 1 : 0},
                          {"commentaire", QStringLiteral("Intervention %1").arg(w)},
                          {"created_at", planned},
                          {"updated_at", planned}});
        }
    });
}

} // namespace

} // namespace ormelune

int main(int argc, char **argv)
{
    using namespace ormelune;
    prepareBenchProcess();
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString home = dir.path();
    // Must come before the first use of `DatabaseCore`, so that the database is opened in the
    // temporary folder.
    useBenchHome(home);
    addTree(*DatabaseCore::instance().database());

    const double reads = medianMs([] { SuiviSoinsModel::load(kTree); });
    // Loaded once more outside the timing, as the groupings below need a model that stays.
    const SuiviSoinsModel model = SuiviSoinsModel::load(kTree);
    const QList<int> years = model.availableYearsDesc();
    const double grouping = medianMs([&] {
        for (int y : years) {
            model.doneGroupedForYear(y);
            model.manualPlannedGroupedForYear(y);
            model.plannedGroupedForYear(y);
        }
    });
    std::printf("\n%d works over %lld years, 12 programme steps linked every year\n\n", kWorks,
                (long long)years.size());
    std::printf("reads (reference)               %8.2f ms\n", reads);
    std::printf("groupings of every year         %8.2f ms   ratio %5.2f\n", grouping, grouping / reads);

    Navigator nav;
    nav.resize(1280, 800);
    nav.show();
    nav.push(new ScreenPage(QStringLiteral("Arbre")));
    // Lets the window and its first page settle before any opening is timed.
    QCoreApplication::processEvents();
    const Bonsai tree = *BonsaiRepository::instance().fetchBonsaiByUuid(kTree);
    QList<double> opens;
    SuiviSoinsScreen *screen = nullptr;
    for (int i = 0; i < kRuns; ++i) {
        // The previous page is closed before the timer starts. The last one stays open for the
        // reload and the scrolling below.
        if (screen)
            nav.pop();
        QElapsedTimer t;
        t.start();
        screen = new SuiviSoinsScreen(tree);
        nav.push(screen);
        while (!screen->isLoaded())
            QCoreApplication::processEvents();
        // `repaint` draws at once where `update` would only queue it, so the drawing falls inside
        // the measured time.
        nav.repaint();
        opens.append(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(opens.begin(), opens.end());
    const double open = opens.at(opens.size() / 2);
    std::printf("page open, %lld year blocks      %8.2f ms   ratio %5.2f\n", (long long)screen->visibleYears().size(),
                open, open / reads);

    const double reload = medianMs([&] {
        screen->loadData();
        nav.repaint();
    });
    std::printf("reload (reads, redraw)          %8.2f ms   ratio %5.2f\n", reload, reload / reads);

    // Found by object name: if the screen renames its scroll area, this returns null and the next
    // line fails.
    auto *scroll = screen->findChild<QScrollArea *>(QStringLiteral("suiviScroll"));
    QScrollBar *bar = scroll->verticalScrollBar();
    double longest = 0;
    int frames = 0;
    // The maximum is read again at each step, so the loop follows a page whose height changes
    // while it scrolls. A page that fits the window gives a single step, at 0.
    for (int v = 0; v <= bar->maximum(); v += 120) {
        QElapsedTimer t;
        t.start();
        bar->setValue(v);
        nav.repaint();
        // The worst redraw is kept rather than a median, which would hide a single stutter.
        longest = std::max(longest, double(t.nsecsElapsed()) / 1e6);
        ++frames;
    }
    std::printf("scroll to the end, %d steps    longest redraw %6.2f ms\n\n", frames, longest);

    // With ORMELUNE_SCREENSHOTS set, the top of the page is saved there at both widths.
    const QString shots = qEnvironmentVariable("ORMELUNE_SCREENSHOTS");
    // The folder has to exist already, as saving an image doesn't create it.
    if (!shots.isEmpty()) {
        bar->setValue(0);
        for (int width : {1280, 600}) {
            nav.resize(width, 800);
            // The new width must reach the layout before the window is grabbed.
            QCoreApplication::processEvents();
            nav.grab().save(QStringLiteral("%1/suivi-bench-%2.png").arg(shots).arg(width));
        }
    }
    return 0;
}
