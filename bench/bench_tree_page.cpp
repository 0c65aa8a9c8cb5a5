// Opening the page of one tree with 1,000 works and 3,000 pictures, inside
// the generated large collection: time until the page shows its content,
// the reads alone through the repositories, and the same statements run by
// the sqlite3 shell (its ".timer" figures) and through the SQLite C API with
// prepared statements. Then the list is scrolled to its end while pictures
// decode in the background, and the longest pause of the event loop is
// reported (what a grower would feel as a stutter).
//
//   bench_tree_page
#include "bench_home.h"
#include "sqlite_shell.h"
#include "collection_generator.h"

#include "platform/sqlite_database.h"
#include "repositories/bonsai_repository.h"
#include "repositories/photo_repository.h"
#include "repositories/pot_repository.h"
#include "repositories/tache_type_repository.h"
#include "repositories/travail_repository.h"
#include "screens/collection/bonsai_detail_screen.h"
#include "services/photos/app_image_provider.h"
#include "storage/app_paths.h"
#include "storage/database_core.h"
#include "services/catalogue/substrat_service.h"
#include "widgets/navigator.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <numeric>
#include <sqlite3.h>

namespace ormelune {

namespace {

constexpr int kWorks = 1000;
constexpr int kPicturesPerWork = 3;
constexpr int kRuns = 5;
const QString kTree = QStringLiteral("bench-tree");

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

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
}

// The tree of the benchmark: its works (a twentieth of them repottings with
// a mix), three pictures per work, a cover and four faces, all on disk.
void addTree(SqliteDatabase &db, const QString &root)
{
    QList<QByteArray> pictures;
    for (int i = 0; i < 12; ++i)
        pictures.append(picture(i));
    const QStringList types = [&] {
        QStringList out;
        for (const Row &r : db.query(QStringLiteral("SELECT uuid FROM tache_type ORDER BY libelle")))
            out.append(r.value(QStringLiteral("uuid")).toString());
        return out;
    }();
    db.insert(QStringLiteral("tache_type"), Row{{"uuid", "bench-rempotage"}, {"libelle", "Rempotage (banc)"},
                                                {"substrat_mode", "auto"}});
    const QString folder = QStringLiteral("photos/bonsai_bench-tree_Erable_du_banc");
    const qint64 start = QDateTime(QDate(2000, 1, 1), QTime(9, 0)).toMSecsSinceEpoch();
    constexpr qint64 kDay = 24LL * 3600 * 1000;
    int n = 0;
    auto photo = [&](const QString &rel, const QVariant &type, const QVariant &travail, qint64 at) {
        writeFile(root + QLatin1Char('/') + rel, pictures.at(n % pictures.size()));
        db.insert(QStringLiteral("photo"), Row{{"uuid", QStringLiteral("bench-p%1").arg(n++)}, {"path", rel},
                                               {"type", type}, {"bonsai_uuid", kTree}, {"travail_uuid", travail},
                                               {"created_at", at}, {"updated_at", at}});
    };
    db.transaction([&] {
        db.insert(QStringLiteral("bonsai"), Row{{"uuid", kTree}, {"nom", "Érable du banc"}, {"espece", "Acer"},
                                                {"age", 30}, {"hauteur", 55.0}, {"cover_photo_path", folder + "/photo_c.jpg"},
                                                {"created_at", start}, {"updated_at", start}});
        photo(folder + "/photo_c.jpg", "cover", {}, start);
        for (const char *face : {"nebari", "arriere", "gauche", "droite"})
            photo(folder + "/faces/" + face + ".jpg", face, {}, start);
        for (int w = 0; w < kWorks; ++w) {
            const QString uuid = QStringLiteral("bench-w%1").arg(w);
            const bool repot = w % 20 == 0;
            const qint64 planned = start + w * 7 * kDay;
            const bool done = w < kWorks - 40;
            db.insert(QStringLiteral("travail"),
                      Row{{"uuid", uuid}, {"bonsai_uuid", kTree},
                          {"tache_type_uuid", repot ? QStringLiteral("bench-rempotage") : types.value(w % qMax(1, int(types.size())))},
                          {"planned_date", planned}, {"done_date", done ? QVariant(planned) : QVariant()},
                          {"done", done ? 1 : 0},
                          {"commentaire", QStringLiteral("Intervention %1 : observations du jour, vigueur correcte, "
                                                         "à revoir dans trois semaines.").arg(w)},
                          {"created_at", planned}, {"updated_at", planned}});
            if (repot) {
                db.insert(QStringLiteral("travaux_substrat"), Row{{"uuid", uuid + "-s1"}, {"travail_uuid", uuid},
                                                                  {"substrat_nom", "Akadama"}, {"pourcentage", 70}});
                db.insert(QStringLiteral("travaux_substrat"), Row{{"uuid", uuid + "-s2"}, {"travail_uuid", uuid},
                                                                  {"substrat_nom", "Pouzzolane"}, {"pourcentage", 30}});
            }
            for (int p = 0; p < kPicturesPerWork; ++p)
                photo(folder + QStringLiteral("/travaux/travail_%1/photo_%2.jpg").arg(uuid).arg(p), "travail", uuid,
                      planned + p);
        }
    });
}

// The page's reads, as the page runs them.
void pageReads()
{
    PhotoRepository::instance().fetchBonsaiPhotosWithFaces(kTree);
    TacheTypeRepository::instance().fetchAllTacheTypes();
    const QList<Travail> works = TravailRepository::instance().fetchTravauxForBonsai(kTree);
    for (const Travail &t : works)
        PhotoRepository::instance().fetchPhotosForTravailUuid(t.uuid());
    SubstratService::instance().getLastAutoSubstrat(kTree);
    BonsaiRepository::instance().fetchBonsaiByUuid(kTree);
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
    const QByteArray treeId = kTree.toUtf8();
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
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    qputenv("QT_LOGGING_RULES", "ormelune.info=false");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString home = dir.path();
    useBenchHome(home);
    const QString root = AppPaths::getRoot();
    const QString dbPath = root + QStringLiteral("/ormelune.db");

    CollectionGenerator::Sizes sizes;
    {
        auto db = DatabaseCore::instance().database();
        CollectionGenerator::generate(*db, sizes);
        addTree(*db, root);
    }
    DatabaseCore::instance().close();
    QStringList works;
    {
        auto db = DatabaseCore::instance().database();
        for (const Row &r : db->query(QStringLiteral("SELECT uuid FROM travail WHERE bonsai_uuid = ? ORDER BY planned_date DESC"), {kTree}))
            works.append(r.value(QStringLiteral("uuid")).toString());
    }
    std::printf("\n%d trees, %d works, %d photo rows in the collection; the tree: %lld works, %lld pictures\n\n",
                sizes.bonsais + 1, sizes.travaux + kWorks, sizes.photos + kWorks * kPicturesPerWork + 5,
                (long long)works.size(), (long long)(kWorks * kPicturesPerWork + 5));

    // The reads alone.
    const double ours = medianMs(pageReads);
    QString sql;
    const QString t = quoted(kTree);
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
    const auto tree = BonsaiRepository::instance().fetchBonsaiByUuid(kTree);
    QList<double> opens;
    BonsaiDetailScreen *screen = nullptr;
    for (int i = 0; i < kRuns; ++i) {
        AppImageProvider::instance().clear();
        if (screen) {
            nav.pop();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        QElapsedTimer timer;
        timer.start();
        screen = new BonsaiDetailScreen(*tree);
        nav.push(screen);
        QCoreApplication::processEvents();   // laid out and painted once
        opens.append(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(opens.begin(), opens.end());
    std::printf("page shown (reads + first %d cards)   %8.2f ms (median of %d)\n", BonsaiDetailScreen::kCardPage,
                opens.at(opens.size() / 2), kRuns);

    // Scrolling to the end while the pictures decode.
    const int decodesBefore = AppImageProvider::instance().decodeCount();
    auto *scroll = screen->findChild<QScrollArea *>(QStringLiteral("detailScroll"));
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0, worst = 0;
    int stutters = 0;
    QTimer probe;
    probe.setInterval(5);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        worst = std::max(worst, now - last);
        if (now - last > 50)
            ++stutters;
        last = now;
    });
    probe.start();
    QEventLoop loop;
    QTimer step;
    step.setInterval(16);
    QObject::connect(&step, &QTimer::timeout, [&] {
        QScrollBar *bar = scroll->verticalScrollBar();
        if (screen->cards().size() >= screen->filteredSortedTravaux().size() && bar->value() >= bar->maximum()) {
            loop.quit();
            return;
        }
        bar->setValue(bar->value() + 400);
    });
    step.start();
    loop.exec();
    const qint64 scrolled = clock.elapsed();
    // Let the last pictures arrive.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 1500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    probe.stop();
    std::printf("scrolled through %lld cards in    %8lld ms, %d pictures decoded meanwhile\n",
                (long long)screen->cards().size(), (long long)scrolled,
                AppImageProvider::instance().decodeCount() - decodesBefore);
    std::printf("longest pause of the event loop   %8lld ms (a frame is 16 ms); %d pauses over 50 ms\n",
                (long long)worst, stutters);
    nav.pop();
    DatabaseCore::instance().close();
    return 0;
}
