// Collection reads and a tree deletion on a large generated collection, each
// through the repositories and, as a reference, the same SQL run by the
// sqlite3 shell on the same file (its ".timer" figure, so process start-up is
// not counted). Median of several runs.
#include "collection_generator.h"

#include "platform/sqlite_database.h"
#include "repositories/bonsai_repository.h"
#include "repositories/photo_repository.h"
#include "repositories/travail_repository.h"
#include "services/database_core.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <numeric>

namespace {

constexpr int kRuns = 7;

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

// Median "Run Time: real" of the sqlite3 shell for `sql` (run `runs` times
// in one shell session), in milliseconds; with one run, the total of its
// statements; -1 when the shell is missing.
double shellMs(const QString &dbPath, const QString &sql, int runs = kRuns)
{
    QString script = QStringLiteral(".output /dev/null\n.timer on\n");
    for (int i = 0; i < runs; ++i)
        script += sql + QStringLiteral(";\n");
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {dbPath});
    if (!p.waitForStarted())
        return -1;
    p.write(script.toUtf8());
    p.closeWriteChannel();
    p.waitForFinished(-1);
    const QString out = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
    static const QRegularExpression re(QStringLiteral("Run Time: real ([0-9.]+)"));
    QList<double> times;
    for (auto it = re.globalMatch(out); it.hasNext();)
        times.append(it.next().captured(1).toDouble() * 1000);
    if (times.isEmpty())
        return -1;
    if (runs == 1)   // one run of several statements: their total
        return std::accumulate(times.begin(), times.end(), 0.0);
    std::sort(times.begin(), times.end());
    return times.at(times.size() / 2);
}

void report(const char *label, double ours, double shell)
{
    std::printf("%-34s %9.2f ms   sqlite3 %9.2f ms   ratio %5.2f\n", label, ours, shell, shell > 0 ? ours / shell : 0.0);
}

QString quoted(const QString &s)
{
    return QLatin1Char('\'') + QString(s).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_LOGGING_RULES", "ormelune.info=false");
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString root = dir.path() + QStringLiteral("/Ormelune");
    qputenv("BONSAI_DATA_PATH", root.toUtf8());

    CollectionGenerator::Sizes sizes;
    {
        auto db = DatabaseCore::instance().database();
        CollectionGenerator::generate(*db, sizes);
    }
    DatabaseCore::instance().close();
    const QString dbPath = root + QStringLiteral("/ormelune.db");
    std::printf("\n%d trees, %d works, %d photo rows; file %.1f MiB\n\n", sizes.bonsais, sizes.travaux, sizes.photos,
                QFileInfo(dbPath).size() / 1048576.0);

    auto db = DatabaseCore::instance().database();
    const QString tree = db->scalar(QStringLiteral(
        "SELECT bonsai_uuid FROM travail GROUP BY bonsai_uuid ORDER BY COUNT(*) DESC LIMIT 1")).toString();
    const QString work = db->scalar(QStringLiteral(
        "SELECT travail_uuid FROM photo WHERE travail_uuid IS NOT NULL GROUP BY travail_uuid ORDER BY COUNT(*) DESC LIMIT 1")).toString();
    const qint64 works = db->scalar(QStringLiteral("SELECT COUNT(*) FROM travail WHERE bonsai_uuid = ?"), {tree}).toLongLong();
    const qint64 photos = db->scalar(QStringLiteral("SELECT COUNT(*) FROM photo WHERE bonsai_uuid = ?"), {tree}).toLongLong();
    std::printf("Sample tree: %lld works, %lld photos\n\n", works, photos);
    db.reset();

    auto &trees = BonsaiRepository::instance();
    auto &travaux = TravailRepository::instance();
    auto &photosRepo = PhotoRepository::instance();
    const QString list = QStringLiteral("SELECT b.*, e.type AS espece_type FROM bonsai b LEFT JOIN espece e ON e.uuid = b.espece_uuid");

    report("trees, newest first", medianMs([&] { trees.fetchAllBonsais(); }),
           shellMs(dbPath, list + " ORDER BY b.created_at DESC"));
    report("trees by name", medianMs([&] { trees.fetchAllBonsaisByName(true); }),
           shellMs(dbPath, list + " ORDER BY b.nom COLLATE NOCASE ASC"));
    report("trees by age of first work", medianMs([&] { trees.fetchAllBonsaisByAnciennete(true); }),
           shellMs(dbPath, list + " LEFT JOIN (SELECT bonsai_uuid, MIN(planned_date) AS m FROM travail GROUP BY bonsai_uuid) t"
                                  " ON t.bonsai_uuid = b.uuid ORDER BY (t.bonsai_uuid IS NULL), t.m ASC"));
    report("  same statement as ours in sqlite3", 0,
           shellMs(dbPath, "SELECT b.*, e.type AS espece_type, (SELECT MIN(t.planned_date) FROM travail t WHERE "
                           "t.bonsai_uuid = b.uuid) AS m FROM bonsai b LEFT JOIN espece e ON e.uuid = b.espece_uuid "
                           "ORDER BY (m IS NULL), m ASC"));
    // The shell runs only the read; the ranking in memory is the difference.
    report("search \"erable\"", medianMs([&] { trees.searchBonsais(QStringLiteral("erable")); }),
           shellMs(dbPath, "SELECT b.*, e.nom AS _e_nom, e.type AS espece_type FROM bonsai b LEFT JOIN espece e "
                           "ON e.uuid = b.espece_uuid ORDER BY b.nom COLLATE NOCASE"));
    report("a tree's works with their type", medianMs([&] { travaux.fetchTravauxForBonsaiUuidWithType(tree, "tr.planned_date DESC"); }),
           shellMs(dbPath, "SELECT tr.*, tt.libelle FROM travail tr LEFT JOIN tache_type tt ON tt.uuid = tr.tache_type_uuid "
                           "WHERE tr.bonsai_uuid = " + quoted(tree) + " ORDER BY tr.planned_date DESC"));
    report("a tree's photos", medianMs([&] { photosRepo.fetchBonsaiPhotosWithFaces(tree); }),
           shellMs(dbPath, "SELECT * FROM photo WHERE bonsai_uuid = " + quoted(tree) + " ORDER BY created_at DESC"));
    report("a work's photos (+ file checks)", medianMs([&] { photosRepo.fetchPhotosForTravailUuid(work); }),
           shellMs(dbPath, "SELECT * FROM photo WHERE travail_uuid = " + quoted(work) + " ORDER BY created_at ASC"));

    // Deletion: once through the repository, once by the shell on a copy of
    // the same file, with the same statements in one transaction.
    DatabaseCore::instance().close();
    const QString copy = dir.path() + QStringLiteral("/copy.db");
    QFile::copy(dbPath, copy);
    DatabaseCore::instance().database();   // the open and its checks are not part of the deletion
    const double oursDelete = medianMs([&] { trees.deleteBonsai(tree); }, 1);
    const QString t = quoted(tree);
    const double shellDelete = shellMs(copy,
        "BEGIN IMMEDIATE; INSERT OR IGNORE INTO deletion_log(uuid, type, deleted_at) VALUES (" + t + ", 'bonsai', 0);"
        "DELETE FROM bonsai_culture_template WHERE bonsai_uuid = " + t + "; DELETE FROM photo WHERE bonsai_uuid = " + t + ";"
        "DELETE FROM travaux_substrat WHERE travail_uuid IN (SELECT uuid FROM travail WHERE bonsai_uuid = " + t + ");"
        "DELETE FROM travail WHERE bonsai_uuid = " + t + "; DELETE FROM bonsai WHERE uuid = " + t + ";"
        "DELETE FROM notifications WHERE bonsai_uuid = " + t + "; COMMIT", 1);
    report("tree deletion with its cascade", oursDelete, shellDelete);
    DatabaseCore::instance().close();
    return 0;
}
