// The page of the busiest tree of the generated large collection (2,000
// trees, 100,000 works, 200,000 photo rows; the first tree takes `works` of
// the works, as the one tree with hundreds of works a grower keeps): its
// reads alone through the repositories, against the same statements run by
// the sqlite3 shell (its ".timer" figures) and through the SQLite C API with
// prepared statements; the time until the page shows its content; then the
// list scrolled to its end with the mouse wheel, a notch every 16 ms, while
// its pictures decode in the background: the longest time the interface
// thread's event loop went without turning (over 100 ms, a freeze a grower
// feels). `seed` is the generator's (its own by default), so that figures
// can come from a collection the benchmark was not tuned on.
//
//   bench_tree_page [works=303] [seed]
#include "bench_home.h"
#include "collection_generator.h"
#include "freeze_probe.h"
#include "sqlite_shell.h"

#include "platform/sqlite_database.h"
#include "repositories/bonsai_repository.h"
#include "repositories/photo_repository.h"
#include "repositories/tache_type_repository.h"
#include "repositories/travail_repository.h"
#include "screens/collection/bonsai_detail_screen.h"
#include "services/catalogue/substrat_service.h"
#include "services/photos/app_image_provider.h"
#include "storage/app_paths.h"
#include "storage/database_core.h"
#include "widgets/app_theme.h"
#include "widgets/navigator.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <sqlite3.h>

namespace ormelune {

namespace {

constexpr int kRuns = 5;
QString g_tree;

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
    return times.at(times.size() / 2);
}

// Total "Run Time: real" of the statements of `sql` in one sqlite3 shell
// session, median over `runs` sessions; -1 when the shell is missing.
double shellMedianMs(const QString &dbPath, const QString &sql, int runs = 3)
{
    QList<double> totals;
    for (int r = 0; r < runs; ++r) {
        const double total = shellMs(dbPath, sql);
        if (total < 0)
            return -1;
        totals.append(total);
    }
    std::sort(totals.begin(), totals.end());
    return totals.at(totals.size() / 2);
}

QString quoted(const QString &s)
{
    return QLatin1Char('\'') + QString(s).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
}

QByteArray picture(int index)
{
    QImage image(640, 480, QImage::Format_RGB32);
    QPainter p(&image);
    p.fillRect(image.rect(), QColor::fromHsv((index * 47) % 360, 80, 220));
    p.setBrush(QColor(0x55, 0x8B, 0x2F));
    p.drawEllipse(QPoint(320, 200), 180 - index * 5, 120);
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 85);
    return bytes;
}

// Every picture of the tree on disk: its cover, and its works' photos.
int writePictures(SqliteDatabase &db, const QString &root)
{
    QList<QByteArray> pictures;
    for (int i = 0; i < 12; ++i)
        pictures.append(picture(i));
    int n = 0;
    for (const Row &r : db.query(QStringLiteral("SELECT path FROM photo WHERE bonsai_uuid = ?"), {g_tree})) {
        const QString path = root + QLatin1Char('/') + r.value(QStringLiteral("path")).toString();
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(pictures.at(n++ % pictures.size()));
    }
    return n;
}

// The page's reads, as the page runs them.
void pageReads()
{
    PhotoRepository::instance().fetchBonsaiPhotosWithFaces(g_tree);
    TacheTypeRepository::instance().fetchAllTacheTypes();
    const QList<Travail> works = TravailRepository::instance().fetchTravauxForBonsai(g_tree);
    for (const Travail &t : works)
        PhotoRepository::instance().fetchPhotosForTravailUuid(t.uuid());
    SubstratService::getLastAutoSubstrat(g_tree);
    BonsaiRepository::instance().fetchBonsaiByUuid(g_tree);
}

const char *kLastAuto =
    "SELECT t.uuid FROM travail t JOIN tache_type tt ON tt.uuid = t.tache_type_uuid WHERE t.bonsai_uuid = ?1 "
    "AND t.done = 1 AND tt.substrat_mode = 'auto' ORDER BY COALESCE(t.done_date, t.planned_date) DESC LIMIT 1";

// The same statements with the SQLite C API, each prepared once.
double cApiMs(const QString &dbPath, const QStringList &works)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(dbPath.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    auto prepare = [db](const char *sql) {
        sqlite3_stmt *s = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
        return s;
    };
    sqlite3_stmt *photos = prepare("SELECT * FROM photo WHERE bonsai_uuid = ?1 ORDER BY created_at DESC");
    sqlite3_stmt *types = prepare("SELECT * FROM tache_type ORDER BY libelle");
    sqlite3_stmt *travaux = prepare("SELECT * FROM travail WHERE bonsai_uuid = ?1 ORDER BY planned_date DESC");
    sqlite3_stmt *workPhotos = prepare("SELECT * FROM photo WHERE travail_uuid = ?1 ORDER BY created_at ASC");
    sqlite3_stmt *lastAuto = prepare(kLastAuto);
    sqlite3_stmt *mix = prepare("SELECT * FROM travaux_substrat WHERE travail_uuid = ?1");
    sqlite3_stmt *tree = prepare("SELECT * FROM bonsai WHERE uuid = ?1");
    const QByteArray treeId = g_tree.toUtf8();
    auto run = [](sqlite3_stmt *s, const QByteArray &arg) {
        sqlite3_reset(s);
        if (!arg.isNull())
            sqlite3_bind_text(s, 1, arg.constData(), int(arg.size()), SQLITE_TRANSIENT);
        while (sqlite3_step(s) == SQLITE_ROW)
            for (int c = 0; c < sqlite3_column_count(s); ++c)
                (void)sqlite3_column_value(s, c);
    };
    QList<QByteArray> ids;
    for (const QString &w : works)
        ids.append(w.toUtf8());
    const double ms = medianMs([&] {
        run(photos, treeId);
        run(types, QByteArray());
        run(travaux, treeId);
        for (const QByteArray &id : ids)
            run(workPhotos, id);
        run(lastAuto, treeId);
        run(mix, ids.first());
        run(tree, treeId);
    });
    for (sqlite3_stmt *s : {photos, types, travaux, workPhotos, lastAuto, mix, tree})
        sqlite3_finalize(s);
    sqlite3_close(db);
    return ms;
}

} // namespace

} // namespace ormelune

int main(int argc, char **argv)
{
    using namespace ormelune;
    prepareBenchProcess();
    QApplication app(argc, argv);
    // The page as the program shows it: its theme's style sheet styles
    // every widget a card is made of.
    AppTheme::apply(app);
    const QStringList args = app.arguments();
    CollectionGenerator::Sizes sizes;
    sizes.worksOnFirstTree = std::max(1, args.value(1, QStringLiteral("303")).toInt());
    if (args.size() > 2)
        sizes.seed = args.value(2).toUInt();
    QTemporaryDir dir;
    const QString home = dir.path();
    useBenchHome(home);
    const QString root = AppPaths::getRoot();
    const QString dbPath = root + QStringLiteral("/ormelune.db");

    int pictures = 0;
    {
        auto db = DatabaseCore::instance().database();
        CollectionGenerator::generate(*db, sizes);
        g_tree = db->scalar(QStringLiteral("SELECT bonsai_uuid FROM travail GROUP BY bonsai_uuid "
                                           "ORDER BY COUNT(*) DESC LIMIT 1"))
                     .toString();
        pictures = writePictures(*db, root);
    }
    DatabaseCore::instance().close();
    QStringList works;
    {
        auto db = DatabaseCore::instance().database();
        for (const Row &r : db->query(
                 QStringLiteral("SELECT uuid FROM travail WHERE bonsai_uuid = ? ORDER BY planned_date DESC"), {g_tree}))
            works.append(r.value(QStringLiteral("uuid")).toString());
    }
    std::printf(
        "\n%d trees, %d works, %d photo rows in the collection (seed %u); the tree: %lld works, %d pictures\n\n",
        sizes.bonsais, sizes.travaux, sizes.photos, sizes.seed, (long long)works.size(), pictures);

    // The reads alone.
    const double ours = medianMs(pageReads);
    QString sql;
    const QString t = quoted(g_tree);
    sql += "SELECT * FROM photo WHERE bonsai_uuid = " + t + " ORDER BY created_at DESC;\n";
    sql += "SELECT * FROM tache_type ORDER BY libelle;\n";
    sql += "SELECT * FROM travail WHERE bonsai_uuid = " + t + " ORDER BY planned_date DESC;\n";
    for (const QString &w : works)
        sql += "SELECT * FROM photo WHERE travail_uuid = " + quoted(w) + " ORDER BY created_at ASC;\n";
    sql += QString::fromLatin1(kLastAuto).replace(QStringLiteral("?1"), t) + ";\n";
    sql += "SELECT * FROM travaux_substrat WHERE travail_uuid = " + quoted(works.first()) + ";\n";
    sql += "SELECT * FROM bonsai WHERE uuid = " + t + ";\n";
    const double shell = shellMedianMs(dbPath, sql);
    const double capi = cApiMs(dbPath, works);
    std::printf("page reads (repositories)      %8.2f ms\n", ours);
    std::printf("  same statements, sqlite3     %8.2f ms   ratio %5.2f\n", shell, shell > 0 ? ours / shell : 0.0);
    std::printf("  same statements, C API       %8.2f ms   ratio %5.2f\n", capi, capi > 0 ? ours / capi : 0.0);

    // The page itself.
    Navigator nav;
    nav.resize(1280, 800);
    nav.show();
    nav.push(new ScreenPage(QStringLiteral("Collection")));
    QCoreApplication::processEvents();
    const auto tree = BonsaiRepository::instance().fetchBonsaiByUuid(g_tree);
    QList<double> opens;
    BonsaiDetailScreen *screen = nullptr;
    for (int i = 0; i < kRuns; ++i) {
        AppImageProvider::instance().clear();
        if (screen) {
            nav.pop();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        FreezeProbe open;
        open.run([&] { nav.push(screen = new BonsaiDetailScreen(*tree)); },
                 [&] { return screen && !screen->isLoading(); });
        opens.append(double(open.elapsedMs()));
    }
    std::sort(opens.begin(), opens.end());
    std::printf("page shown (reads + first cards)   %8.0f ms (median of %d)\n", opens.at(opens.size() / 2), kRuns);

    // The wheel turned down a notch every 16 ms, as a grower runs down the
    // list, until every card is built and the end is on screen.
    const int decodesBefore = AppImageProvider::instance().decodeCount();
    auto *scroll = screen->findChild<QScrollArea *>(QStringLiteral("detailScroll"));
    QWidget *viewport = scroll->viewport();
    QTimer wheel;
    wheel.setInterval(16);
    int notches = 0;
    QObject::connect(&wheel, &QTimer::timeout, viewport, [&] {
        const QPointF at(viewport->width() / 2.0, viewport->height() / 2.0);
        QCoreApplication::postEvent(viewport,
                                    new QWheelEvent(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -120),
                                                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false));
        ++notches;
    });
    const qsizetype shown = screen->filteredSortedTravaux().size();
    FreezeProbe probe;
    const qint64 longest = probe.run([&] { wheel.start(); },
                                     [&] {
                                         const QScrollBar *bar = scroll->verticalScrollBar();
                                         return screen->cards().size() >= shown && bar->value() >= bar->maximum();
                                     },
                                     600000);
    wheel.stop();
    std::printf("wheel down to the end of %lld cards: %d notches in %lld ms, %d pictures decoded meanwhile%s\n",
                (long long)screen->cards().size(), notches, (long long)probe.elapsedMs(),
                AppImageProvider::instance().decodeCount() - decodesBefore, probe.timedOut() ? " (timed out)" : "");
    std::printf("longest time without the event loop turning   %5lld ms%s\n", (long long)longest,
                longest > 100 ? "   ** over 100 ms **" : "");
    nav.pop();
    DatabaseCore::instance().close();
    return 0;
}
