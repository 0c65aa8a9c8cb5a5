// The first keystroke of the tree grid's search on the generated large
// collection (2,000 trees): the grid opened afresh each round (its trees and
// the search's keys read in one pass on a worker), then one key typed into
// the search field, timed until the grid holds the trees found; then the
// redraw that shows them. Against it, the same search as SQL does it: the
// trees with their species read through the SQLite C API on another
// connection to the same file, narrowed by LIKE on the three texts the search
// looks in (LIKE folds ASCII letters only, so it is the easier task), every
// column read, the statement prepared each time as a first keystroke would.
// Ours and LIKE alternate round by round.
//
// Twice: the key typed once the grid has settled (every worker of the grid
// done), and the key typed as soon as the trees show. Before them, what the
// grid's read costs: the trees alone, and the trees with the search's keys
// made from the same rows, which is what the grid waits for before it shows
// the trees.
//
//   bench_tree_search [rounds=9] [seed=20260315]
#include "bench_home.h"
#include "collection_generator.h"

#include "repositories/bonsai_repository.h"
#include "screens/collection/collection_bonsai_screen.h"
#include "storage/database_core.h"
#include "utils/background_pools.h"
#include "widgets/collection_grid_view.h"
#include "widgets/navigator.h"
#include "widgets/screen_page.h"
#include "widgets/search_bar_field.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QThreadPool>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <sqlite3.h>

namespace ormelune {

namespace {

volatile qint64 g_sink = 0; // keeps the column reads from being optimised away

const char kLike[] =
    "SELECT b.*, e.nom AS _e_nom, e.type AS espece_type FROM bonsai b LEFT JOIN espece e ON e.uuid = b.espece_uuid "
    "WHERE b.nom LIKE ?1 OR b.espece LIKE ?1 OR e.nom LIKE ?1 ORDER BY b.nom COLLATE NOCASE";

double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? -1 : v.at(v.size() / 2);
}

// The LIKE search for `key` on a connection of its own: milliseconds, and
// the number of trees found in `found`.
double likeMs(sqlite3 *db, char key, int *found)
{
    QElapsedTimer t;
    t.start();
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, kLike, -1, &st, nullptr) != SQLITE_OK)
        qFatal("%s", sqlite3_errmsg(db));
    const QByteArray pattern = QByteArray("%") + key + '%';
    sqlite3_bind_text(st, 1, pattern.constData(), int(pattern.size()), SQLITE_TRANSIENT);
    qint64 sink = 0;
    int rows = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        for (int c = 0; c < sqlite3_column_count(st); ++c) {
            switch (sqlite3_column_type(st, c)) {
            case SQLITE_INTEGER: sink += sqlite3_column_int64(st, c); break;
            case SQLITE_FLOAT: sink += qint64(sqlite3_column_double(st, c)); break;
            case SQLITE_TEXT: sink += sqlite3_column_bytes(st, c); break;
            default: break;
            }
        }
        ++rows;
    }
    sqlite3_finalize(st);
    const double ms = t.nsecsElapsed() / 1e6;
    g_sink = g_sink + sink;
    *found = rows;
    return ms;
}

void turnUntil(const std::function<bool()> &done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
}

struct Key
{
    double shownMs = 0;  // grid pushed until its trees show
    double ms = 0;       // key to the trees found in the grid
    double redrawMs = 0; // the grid's redraw after it
    int found = 0;
};

// A grid opened afresh; `settle` waits for every read of its workers before
// the key, else the key comes as soon as the trees show.
Key firstKey(Navigator &nav, char key, bool settle)
{
    QElapsedTimer shown;
    shown.start();
    auto *screen = new CollectionBonsaiScreen;
    nav.push(screen);
    turnUntil([&] { return !screen->isLoading(); });
    const double shownMs = shown.nsecsElapsed() / 1e6;
    if (settle) {
        BackgroundPools::waitForDone();
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
    }
    QCoreApplication::processEvents();
    QLineEdit *edit = screen->findChild<SearchBarField *>(QStringLiteral("bonsaiSearch"))->lineEdit();
    edit->setFocus();
    Key k;
    k.shownMs = shownMs;
    QElapsedTimer t;
    t.start();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A + (key - 'a'), Qt::NoModifier, QString(QLatin1Char(key)));
    QCoreApplication::sendEvent(edit, &press);
    turnUntil([&] { return !screen->isLoading(); });
    k.ms = t.nsecsElapsed() / 1e6;
    t.restart();
    screen->grid()->viewport()->repaint();
    k.redrawMs = t.nsecsElapsed() / 1e6;
    k.found = screen->grid()->count();
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_A + (key - 'a'), Qt::NoModifier, QString(QLatin1Char(key)));
    QCoreApplication::sendEvent(edit, &release);
    BackgroundPools::waitForDone();
    QThreadPool::globalInstance()->waitForDone();
    nav.pop();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return k;
}

} // namespace

} // namespace ormelune

int main(int argc, char **argv)
{
    using namespace ormelune;
    prepareBenchProcess();
    QApplication app(argc, argv);
    const int rounds = countArg(argc, argv, 1, 9);
    QTemporaryDir dir;
    useBenchHome(dir.path());
    CollectionGenerator::Sizes sizes;
    sizes.seed = seedArg(argc, argv, 2, sizes.seed);
    CollectionGenerator::generate(*DatabaseCore::instance().database(), sizes);
    const QString dbPath = AppPaths::getRoot() + QStringLiteral("/ormelune.db");
    sqlite3 *bare = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(dbPath).constData(), &bare, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        qFatal("cannot open %s", qPrintable(dbPath));

    Navigator nav;
    nav.resize(1280, 900);
    nav.show();
    nav.push(new ScreenPage(QStringLiteral("Accueil")));
    QCoreApplication::processEvents();

    std::printf("seed %u, %d trees, %d rounds\n", sizes.seed, sizes.bonsais, rounds);
    // What the grid's read costs, alone on this thread.
    {
        QList<double> list, withKeys;
        for (int r = 0; r < rounds; ++r) {
            QElapsedTimer t;
            t.start();
            BonsaiRepository::instance().fetchAllBonsais();
            list.append(t.nsecsElapsed() / 1e6);
            t.restart();
            BonsaiRepository::instance().loadSearchIndex(BonsaiRepository::ListOrder::Insertion);
            withKeys.append(t.nsecsElapsed() / 1e6);
        }
        std::printf("the trees read alone %6.2f ms, with the search's keys made from the same rows %6.2f ms "
                    "(ratio %.2f)\n",
                    median(list), median(withKeys), median(withKeys) / median(list));
    }
    for (const bool settle : {true, false}) {
        std::printf("\nfirst key %s\n", settle ? "once the grid has settled" : "as soon as the trees show");
        for (const char key : {'e', 'p'}) {
            QList<double> ours, redraw, like, shown;
            int found = 0, likeFound = 0;
            for (int r = 0; r < rounds; ++r) {
                const Key k = firstKey(nav, key, settle);
                ours.append(k.ms);
                redraw.append(k.redrawMs);
                shown.append(k.shownMs);
                found = k.found;
                like.append(likeMs(bare, key, &likeFound));
            }
            const double o = median(ours), l = median(like), d = median(redraw);
            std::printf("  \"%c\": key to trees found %6.2f ms (%d trees; worst %.2f), redraw %6.2f ms\n", key, o,
                        found, *std::max_element(ours.begin(), ours.end()), d);
            std::printf("       LIKE over the collection %6.2f ms (%d trees)\n", l, likeFound);
            std::printf("       ratio %.2f, with the redraw %.2f; the grid opened until its trees show %6.2f ms\n",
                        o / l, (o + d) / l, median(shown));
        }
    }
    sqlite3_close(bare);
    DatabaseCore::instance().close();
    return 0;
}
