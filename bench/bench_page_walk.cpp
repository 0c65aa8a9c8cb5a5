// A walk through every main page of a large collection, as a grower goes
// from one to the next: how long the window goes without answering on each.
// The collection is the one of the freeze benchmark (grower_collection.h:
// 2,000 trees, 100,000 works, 200,000 photo rows, 43 care programmes, one
// followed by 1,300 trees), with 300 reminders (the works' reminders of 120
// trees, programme days and custom series) and 151 deletions made elsewhere
// whose objects are still here. Each page is pushed from inside the event
// loop, as a click does, and followed until it has read what it shows and
// has been drawn; then popped. The longest interval without the interface
// thread's event loop turning (a 2 ms timer's longest gap) is the freeze a
// grower feels; its reference is 100 ms.
//
//   bench_page_walk [runs=3] [seed=20260315] [order=random|date]
//
// Prints, per page, the longest gap of each run, the worst, its ratio to
// 100 ms and the median time until drawn, with the load average before and
// after the walk. The audit's page is measured by bench_audit_screen.
#include "bench_home.h"
#include "freeze_probe.h"
#include "grower_collection.h"
#include "paint_watch.h"

#include "platform/clock.h"
#include "platform/sqlite_database.h"
#include "repositories/bonsai_repository.h"
#include "repositories/espece_repository.h"
#include "repositories/pot_repository.h"
#include "repositories/tache_type_repository.h"
#include "screens/care/calendar/calendrier_global_screen.h"
#include "screens/care/follow_up/suivi_soins_screen.h"
#include "screens/care/planned_works/travaux_planifies_screen.h"
#include "screens/care/programmes/culture_templates_screen.h"
#include "screens/care/reminders/notifications_screen.h"
#include "screens/catalogue/espece_detail_screen.h"
#include "screens/catalogue/especes_screen.h"
#include "screens/catalogue/group_entry_screen.h"
#include "screens/catalogue/substrats_screen.h"
#include "screens/catalogue/tache_types_screen.h"
#include "screens/catalogue/travaux_par_tache_type_screen.h"
#include "screens/collection/bonsai_detail_screen.h"
#include "screens/collection/collection_bonsai_screen.h"
#include "screens/collection/collection_pot_screen.h"
#include "screens/collection/home_screen.h"
#include "screens/collection/pot_detail_screen.h"
#include "screens/library/bibliotheque_screen.h"
#include "screens/settings/reglages_screen.h"
#include "screens/transfer/deletion_log_screen.h"
#include "screens/transfer/import_reports_screen.h"
#include "storage/database_core.h"
#include "utils/row.h"
#include "widgets/navigator.h"
#include "widgets/screen_page.h"

#include <QApplication>
#include <QFile>
#include <QRandomGenerator>
#include <QUuid>
#include <algorithm>
#include <cstdio>
#include <functional>

namespace ormelune {

namespace {

// A page's worst gap is divided by this in the report, and only a gap strictly above it is marked:
// 100 ms prints 1.00 with no mark, 250 ms prints 2.50 with one.
constexpr qint64 kFreezeMs = 100;
// Bound to the subquery's LIMIT, so the reminders' works come from the first 120 trees in uuid
// order.
constexpr int kReminderTrees = 120;
// The total of the three kinds together. The bounds 200 and 260 in the loops below are running
// totals under it, so a full collection gives 200 work reminders, 60 programme days and 40 custom
// ones.
constexpr int kReminders = 300;
// The first 100 are trees and the remainder works, here 51. Keep it at 100 or more: the remainder
// is bound as a LIMIT, and SQLite reads a negative LIMIT as no limit.
constexpr int kDeletions = 151;

// These identifiers do not come from the seed, so they differ between two runs of the program even
// when the seed is the same.
QString newUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// 300 reminders as a grower's collection holds them: two reminders for each
// of 100 planned works of the first 120 trees, programme days, and custom
// series; 151 tombstones of objects still here (100 trees, 51 works).
void addRemindersAndDeletions(SqliteDatabase &db, quint32 seed)
{
    // The XOR gives these draws a stream of their own, apart from one started with the bare seed.
    // The same seed repeats the same day offsets, while the dates themselves move with the clock.
    QRandomGenerator random(seed ^ 0x5eed);
    const qint64 now = Clock::nowMs();
    const qint64 day = 24LL * 3600 * 1000;
    // The 400 rows leave a margin, since 100 works are enough at two reminders each. With fewer
    // works found, the loops further down make up the difference. A work whose done is NULL does
    // not match `done != 1` and is left out.
    const QList<Row> works = db.query(QStringLiteral("SELECT uuid, bonsai_uuid FROM travail "
                                                     "WHERE done != 1 AND bonsai_uuid IN (SELECT uuid FROM bonsai "
                                                     "ORDER BY uuid LIMIT ?) LIMIT 400"),
                                      {kReminderTrees});
    // The three loops below bind their ten values in this column order; a column added or moved
    // here has to be changed in each of them.
    const QString insert = QStringLiteral("INSERT INTO notifications (uuid, groupUuid, bonsai_uuid, travail_uuid, "
                                          "title, body, dateTime, payload, isCustom, repeatEveryMs) "
                                          "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    // Carried through all three loops, so each one starts from what the one before reached. It
    // counts inserts tried, not rows confirmed.
    int made = 0;
    // One transaction for all the rows up to the COMMIT; otherwise SQLite would commit each insert
    // separately, which is far slower.
    db.execute(QStringLiteral("BEGIN"));
    // The bound is tested between works, never between the two reminders of one, so a pair is
    // always complete: after 100 works `made` is exactly 200.
    for (int i = 0; i < works.size() && made < 200; ++i) {
        const Row &w = works.at(i);
        const QString group = newUuid();
        // The two reminders share a group but draw their days apart: the first falls 1 to 60 days
        // ahead, the second 2 to 61, so the second may come before the first.
        for (int k = 0; k < 2; ++k, ++made)
            db.execute(insert,
                       {newUuid(), group, w.value(QStringLiteral("bonsai_uuid")), w.value(QStringLiteral("uuid")),
                        QStringLiteral("Arrosage prévu"), QString(), now + (k + 1 + random.bounded(60)) * day,
                        QString(), 0, QVariant()});
    }
    const QList<Row> programmes =
        db.query(QStringLiteral("SELECT uuid, nom FROM culture_template ORDER BY nom LIMIT 20"));
    // The modulo goes round the programmes again when there are fewer than the reminders wanted:
    // 60 reminders over 20 programmes make three each. Without programmes the loop is skipped and
    // the custom series fill the gap.
    for (int i = 0; made < 260 && !programmes.isEmpty(); ++i, ++made) {
        const Row &p = programmes.at(i % programmes.size());
        db.execute(insert,
                   {newUuid(), newUuid(), QVariant(), QVariant(),
                    QStringLiteral("🌿 ") + p.value(QStringLiteral("nom")).toString(),
                    QStringLiteral("Programme du jour"), now + random.bounded(90) * day,
                    QStringLiteral("template:") + p.value(QStringLiteral("uuid")).toString(), 0, QVariant()});
    }
    // Fills whatever is left up to kReminders. With 40 left this makes ten series of four, due 1,
    // 8, 15 and 22 days ahead, which agrees with the seven-day repeat stored in each row. The
    // inner bound cuts the last series short when the rest is not a multiple of four.
    for (int series = 0; made < kReminders; ++series) {
        const QString group = newUuid();
        for (int k = 0; k < 4 && made < kReminders; ++k, ++made)
            db.execute(insert,
                       {newUuid(), group, QVariant(), QVariant(),
                        QStringLiteral("Vérifier les ligatures %1").arg(series + 1),
                        QStringLiteral("Desserrer si le fil marque l’écorce"), now + (k * 7 + 1) * day, QString(), 1,
                        7 * day});
    }
    // Taken from the opposite end of the uuid order to the reminders' trees, so the two sets stay
    // apart as long as there are at least 220 trees.
    const QList<Row> trees = db.query(QStringLiteral("SELECT uuid FROM bonsai ORDER BY uuid DESC LIMIT ?"), {100});
    // Only done works, whereas the reminders were given to works not done, so no work has both a
    // reminder of its own and a tombstone.
    const QList<Row> doneWorks =
        db.query(QStringLiteral("SELECT uuid FROM travail WHERE done = 1 ORDER BY uuid LIMIT ?"), {kDeletions - 100});
    // Goes up by one only when execute returns more than zero, unlike `made`, so the printed
    // number of deletions can be lower than kDeletions.
    int logged = 0;
    for (const Row &t : trees)
        logged += db.execute(QStringLiteral("INSERT OR IGNORE INTO deletion_log (uuid, type, deleted_at) "
                                            "VALUES (?, 'bonsai', ?)"),
                             {t.value(QStringLiteral("uuid")), now - random.bounded(30) * day})
            > 0;
    for (const Row &w : doneWorks)
        logged += db.execute(QStringLiteral("INSERT OR IGNORE INTO deletion_log (uuid, type, deleted_at) "
                                            "VALUES (?, 'travail', ?)"),
                             {w.value(QStringLiteral("uuid")), now - random.bounded(30) * day})
            > 0;
    db.execute(QStringLiteral("COMMIT"));
    std::printf("%d reminders, %d deletions made elsewhere\n", made, logged);
}

struct Page
{
    const char *name;
    // Called again in every run, so each measure is of a newly built page and not of one that has
    // already read its data.
    std::function<ScreenPage *()> make;
    // The page has read what it shows (a page that reads on the interface
    // thread has done so once made).
    std::function<bool(ScreenPage *)> loaded;
    // One entry a run, in the order of the runs, a run that timed out included.
    QList<qint64> gaps;
    QList<qint64> times;
};

// Whether a page of type S has read what it shows, by what it tells.
template <typename S>
std::function<bool(ScreenPage *)> loadedOf()
{
    return [](ScreenPage *page) {
        // The cast is unchecked, so the page has to be an S. pageOf takes S and the factory
        // separately, and nothing compares the two.
        auto *s = static_cast<S *>(page);
        // The choice is made at compile time for each S: isLoading is preferred, then isLoaded,
        // and a page with neither counts as loaded once made, leaving the paint to decide.
        // Renaming such a method in a screen raises no error here; the page just moves to the last
        // case and may be timed too short.
        if constexpr (requires { s->isLoading(); })
            return !s->isLoading();
        else if constexpr (requires { s->isLoaded(); })
            return s->isLoaded();
        else
            return true;
    };
}

// S cannot be deduced from the arguments and must be written at each call, naming the same class
// that the factory creates.
template <typename S>
Page pageOf(const char *name, std::function<ScreenPage *()> make)
{
    return Page{name, std::move(make), loadedOf<S>(), {}, {}};
}

} // namespace

} // namespace ormelune

int main(int argc, char **argv)
{
    using namespace ormelune;
    prepareBenchProcess();
    QApplication app(argc, argv);
    const std::unique_ptr<GrowerBench> bench = startGrowerBench(argc, argv);
    // Exit code 2 means the bench did not start; 1, further down, means the collection has no pot
    // or species to show.
    if (!bench)
        return 2;
    const int runs = bench->runs;

    const QString busiestTree = bench->shape.busiestTree;
    QString busiestPot, busiestEspece, busiestType;
    {
        auto db = DatabaseCore::instance().database();
        addRemindersAndDeletions(*db, bench->seed);
        // Trees without a pot are left out, since GROUP BY would gather them into a NULL group
        // that could come first.
        busiestPot = db->scalar(QStringLiteral("SELECT pot_uuid FROM bonsai WHERE pot_uuid IS NOT NULL "
                                               "GROUP BY pot_uuid ORDER BY COUNT(*) DESC LIMIT 1"))
                         .toString();
        busiestEspece = db->scalar(QStringLiteral("SELECT espece_uuid FROM bonsai WHERE espece_uuid IS NOT NULL "
                                                  "GROUP BY espece_uuid ORDER BY COUNT(*) DESC LIMIT 1"))
                            .toString();
        busiestType = db->scalar(QStringLiteral("SELECT tache_type_uuid FROM travail GROUP BY tache_type_uuid "
                                                "ORDER BY COUNT(*) DESC LIMIT 1"))
                          .toString();
    }
    const Bonsai tree = *BonsaiRepository::instance().fetchBonsaiByUuid(busiestTree);
    const std::optional<Pot> pot = PotRepository::instance().fetchPotByUuid(busiestPot);
    const std::optional<Espece> espece = EspeceRepository::instance().fetchEspeceByUuid(busiestEspece);
    // Stays in place if no type has the uuid looked for. The page of its works is then still
    // walked, whereas a missing pot or species ends the program.
    TacheType type(QStringLiteral("?"));
    for (const TacheType &t : TacheTypeRepository::instance().fetchAllTacheTypes())
        if (t.uuid() == busiestType)
            type = t;
    if (!pot || !espece) {
        std::fprintf(stderr, "no pot or species with trees\n");
        return 1;
    }

    // The factories that capture by reference use `tree`, `pot`, `espece` and `type`, which live
    // in main until after the last run.
    QList<Page> pages = {
        pageOf<HomeScreen>("home", [] { return new HomeScreen; }),
        pageOf<CollectionBonsaiScreen>("tree grid", [] { return new CollectionBonsaiScreen; }),
        pageOf<BonsaiDetailScreen>("tree page (busiest tree)", [&] { return new BonsaiDetailScreen(tree); }),
        pageOf<SuiviSoinsScreen>("yearly follow-up (busiest tree)", [&] { return new SuiviSoinsScreen(tree); }),
        pageOf<CollectionPotScreen>("pot grid", [] { return new CollectionPotScreen; }),
        pageOf<PotDetailScreen>("pot page (pot of most trees)", [&] { return new PotDetailScreen(*pot); }),
        pageOf<EspecesScreen>("species list", [] { return new EspecesScreen; }),
        pageOf<EspeceDetailScreen>("species page (most trees)", [&] { return new EspeceDetailScreen(*espece); }),
        pageOf<SubstratsScreen>("\"Substrats\"", [] { return new SubstratsScreen; }),
        pageOf<TacheTypesScreen>("\"Types d'intervention\"", [] { return new TacheTypesScreen; }),
        pageOf<TravauxParTacheTypeScreen>("works of the busiest type",
                                          [&] { return new TravauxParTacheTypeScreen(type); }),
        pageOf<CultureTemplatesScreen>("\"Programmes de soins\"", [] { return new CultureTemplatesScreen; }),
        pageOf<TravauxPlanifiesScreen>("planned works", [] { return new TravauxPlanifiesScreen; }),
        pageOf<CalendrierGlobalScreen>("global calendar", [] { return new CalendrierGlobalScreen; }),
        pageOf<GroupEntryScreen>("group entry", [] { return new GroupEntryScreen; }),
        pageOf<NotificationsScreen>("\"Gérer les rappels\"", [] { return new NotificationsScreen; }),
        pageOf<BibliothequeScreen>("library", [] { return new BibliothequeScreen; }),
        pageOf<ReglagesScreen>("settings", [] { return new ReglagesScreen; }),
        pageOf<DeletionLogScreen>("\"Suppressions suggérées\"", [] { return new DeletionLogScreen; }),
        pageOf<ImportReportsScreen>("import reports", [] { return new ImportReportsScreen; }),
    };

    Navigator nav;
    nav.resize(1280, 900);
    nav.show();
    // A page that stays at the bottom of the stack, so each pop in the walk has one to return to.
    nav.push(new HomeScreen);
    // Handles the window's first events now, so that they do not weigh on the first page measured.
    QCoreApplication::processEvents();
    PaintWatch watch;

    const QString loadBefore = loadAverage();
    // The whole list is walked once per run, so the measures of one page lie far apart and a
    // passing load on the machine is less likely to touch them all.
    for (int r = 0; r < runs; ++r) {
        for (Page &page : pages) {
            // Null until the first callback has made the page; the second callback tests it before
            // anything else for that reason.
            ScreenPage *screen = nullptr;
            // Forgets earlier paints, so that only drawing done from here on can end the wait.
            watch.clear();
            FreezeProbe p;
            // The page is built inside the probe, so its constructor counts in the gap. `screen`
            // is set before push is entered, because the argument is evaluated first.
            p.run([&] { nav.push(screen = page.make()); },
                  [&] { return screen && page.loaded(screen) && watch.painted(screen->body()); });
            // Only reported: the gap and time of the page cut short are still added below and
            // enter its figures.
            if (p.timedOut())
                std::fprintf(stderr, "%s: timed out\n", page.name);
            page.gaps.append(p.longestMs());
            page.times.append(p.elapsedMs());
            // Popped after the figures are read, so taking the page down is not part of them.
            nav.pop();
            // processEvents does not carry out deferred deletions at this level, so they are sent
            // by hand; a page released with deleteLater would otherwise live on through the next
            // measures.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
    }
    std::printf("\nload average before the walk %s, after %s; %d runs\n", qPrintable(loadBefore),
                qPrintable(loadAverage()), runs);
    for (Page &page : pages) {
        // Sorted as a copy to find the median, at index size / 2: the middle one of three runs,
        // the upper middle one of four.
        QList<qint64> times = page.times;
        std::sort(times.begin(), times.end());
        // Needs at least one run, as the maximum of an empty list cannot be dereferenced.
        const qint64 worst = *std::max_element(page.gaps.cbegin(), page.gaps.cend());
        std::printf("%-40s longest gap %5lld ms (runs:", page.name, (long long)worst);
        for (const qint64 g : std::as_const(page.gaps))
            std::printf(" %lld", (long long)g);
        std::printf("), /100 ms %5.2f, drawn after %6lld ms%s\n", double(worst) / kFreezeMs,
                    (long long)times.at(times.size() / 2), worst > kFreezeMs ? "   ** gap over 100 ms **" : "");
    }
    DatabaseCore::instance().close();
    // Long gaps and time-outs do not change the exit code; they show only in the output.
    return 0;
}
