// Collection reads, the tree grid's search, the substrate look-up and a tree
// deletion on a large generated collection, through the program's
// repositories and services on a database that was never analysed, against
// the same statements run through the bare SQLite C API on a copy of the
// file where ANALYZE has run (so the reference has the plans the statistics
// give). Each side runs in its own process, interleaved, several times;
// every figure is a median.
//
//   bench_collection_queries [rounds=3]
#include "bench_home.h"
#include "collection_generator.h"

#include "platform/sqlite_database.h"
#include "repositories/bonsai_repository.h"
#include "repositories/photo_repository.h"
#include "repositories/travail_repository.h"
#include "services/catalogue/bonsai_service.h"
#include "services/catalogue/substrat_service.h"
#include "storage/database_core.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <sqlite3.h>
#include <sys/stat.h>

namespace ormelune {

namespace {

// With five timings medianOf takes the third smallest, so one slow run, such as a first one on a
// cold cache, does not move the figure.
constexpr int kRepeats = 5; // runs of each statement inside one process

// Has no ORDER BY: runReference appends one, leading space included. The LEFT JOIN keeps trees
// whose species has no row, with a null espece_type.
const QString kList =
    QStringLiteral("SELECT b.*, e.type AS espece_type FROM bonsai b LEFT JOIN espece e ON e.uuid = b.espece_uuid");
// SQLite sorts nulls first in ascending order, so the IS NULL term (0 for a date, 1 for none)
// comes first to put trees without planned work at the end.
const QString kByAge = QStringLiteral(
    "SELECT b.*, e.type AS espece_type, (SELECT MIN(t.planned_date) FROM travail t WHERE t.bonsai_uuid = b.uuid) "
    "AS _min_planned FROM bonsai b LEFT JOIN espece e ON e.uuid = b.espece_uuid "
    "ORDER BY (_min_planned IS NULL) ASC, _min_planned ASC");
// The tree grid's list in its first order, with what its search's keys are
// made of.
const QString kGridList = QStringLiteral("SELECT b.*, e.type AS espece_type, e.nom AS _e_nom FROM bonsai b "
                                         "LEFT JOIN espece e ON e.uuid = b.espece_uuid ORDER BY b.created_at DESC");
// A keystroke of search: the grid compares the keys it read with its list;
// the reference reads the trees again narrowed by LIKE (which folds ASCII
// letters only, so it is the easier task).
const QString kSearchLike = QStringLiteral(
    "SELECT b.*, e.nom AS _e_nom, e.type AS espece_type FROM bonsai b LEFT JOIN espece e ON e.uuid = b.espece_uuid "
    "WHERE b.nom LIKE ?1 OR b.espece LIKE ?1 OR e.nom LIKE ?1 ORDER BY b.nom COLLATE NOCASE");
const QString kWorks =
    QStringLiteral("SELECT tr.uuid AS travail_uuid, tr.bonsai_uuid, tr.tache_type_uuid, tr.planned_date, tr.done_date, "
                   "tr.commentaire, tr.done, tr.cover_photo_path, tr.cover_photo_uuid, tr.reminders_json, "
                   "tr.created_at, tr.updated_at, tt.uuid AS tache_type_uuid_join, tt.libelle AS tache_libelle, "
                   "tt.categorie AS tache_categorie, tt.couleur AS tache_couleur "
                   "FROM travail tr LEFT JOIN tache_type tt ON tt.uuid = tr.tache_type_uuid "
                   "WHERE tr.bonsai_uuid = ? ORDER BY tr.planned_date DESC");
const QString kTreePhotos = QStringLiteral("SELECT * FROM photo WHERE bonsai_uuid = ? ORDER BY created_at DESC");
// runReference takes the second column of this SELECT * as the picture's path relative to the
// root, so the column order of the photo table matters here.
const QString kWorkPhotos = QStringLiteral("SELECT * FROM photo WHERE travail_uuid = ? ORDER BY created_at ASC");
// A finished work without a done_date is ranked by its planned_date. The uuid has to stay the
// first column: it is what Bare::run returns and what lookUp feeds to kMix.
const QString kLastAuto = QStringLiteral(
    "SELECT t.uuid, t.done_date, t.planned_date FROM travail t JOIN tache_type tt ON tt.uuid = t.tache_type_uuid "
    "WHERE t.bonsai_uuid = ? AND tt.substrat_mode = 'auto' AND t.done = 1 "
    "ORDER BY COALESCE(t.done_date, t.planned_date) DESC LIMIT 1");
// The LEFT JOIN keeps an ingredient whose substrat row is gone, with null current_nom and
// current_description.
const QString kMix = QStringLiteral("SELECT ts.*, s.nom AS current_nom, s.description AS current_description "
                                    "FROM travaux_substrat ts LEFT JOIN substrat s ON s.uuid = ts.substrat_uuid "
                                    "WHERE ts.travail_uuid = ? ORDER BY ts.rowid");

// Takes the list by value, so sorting leaves the caller's order alone. An even count gives the
// upper of the two middle values (of 1, 2, 3, 4 it returns 3), and an empty list gives -1.
double medianOf(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? -1 : v.at(v.size() / 2);
}

// Each call of `fn` is timed on its own, in milliseconds. Whatever must stay out of the figure,
// such as preparing a statement, has to be done by the caller beforehand.
double medianMs(const std::function<void()> &fn, int runs = kRepeats)
{
    QList<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        fn();
        times.append(double(t.nsecsElapsed()) / 1e6);
    }
    return medianOf(times);
}

// One name=value line on standard output is how a child hands a figure to runChild. Both sides
// must print exactly the same name for a measure, since main pairs them by it.
void print(const char *name, double ms)
{
    std::printf("%s=%.4f\n", name, ms);
}

// ---- the reference: bare C API, every column of every row read

struct Bare
{
    sqlite3 *db = nullptr;
    volatile qint64 m_sink = 0; // keeps the column reads from being optimised away
    explicit Bare(const QString &path)
    {
        // Without SQLITE_OPEN_CREATE a wrong path stops the process instead of measuring a new,
        // empty database. Write access is needed for ANALYZE and for the deletion.
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            qFatal("cannot open %s", qPrintable(path));
    }
    // sqlite3_close refuses to close while a statement is still alive, so users of prepare()
    // finalize theirs before this object goes.
    ~Bare() { sqlite3_close(db); }

    // The caller owns the statement returned and must finalize it. An SQL error ends the process,
    // which the parent sees as a failed child.
    sqlite3_stmt *prepare(const QString &sql)
    {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK)
            qFatal("%s: %s", qPrintable(sql), sqlite3_errmsg(db));
        return st;
    }
    // Runs `st` with one text parameter (or none); returns the rows' first
    // column texts, every column read as its own type.
    QList<QByteArray> run(sqlite3_stmt *st, const QByteArray &param = {})
    {
        // Makes a statement that has already run ready to run again. It has to come before the
        // bind, which SQLite rejects on a statement in the middle of its rows.
        sqlite3_reset(st);
        // A null array means no parameter, while an empty but non-null one is bound as empty text.
        // SQLITE_TRANSIENT has SQLite take its own copy of the bytes.
        if (!param.isNull())
            sqlite3_bind_text(st, 1, param.constData(), int(param.size()), SQLITE_TRANSIENT);
        QList<QByteArray> first;
        // An INSERT or DELETE gives no row: its first step does the whole work and the body is
        // skipped, which is how runDeleteReference uses this method.
        while (sqlite3_step(st) == SQLITE_ROW) {
            const int n = sqlite3_column_count(st);
            qint64 sink = 0;
            for (int c = 0; c < n; ++c) {
                // The type is asked before any value is read, because a read that converts a
                // column leaves its reported type undefined. The text read of column 0 therefore
                // comes after this loop.
                switch (sqlite3_column_type(st, c)) {
                case SQLITE_INTEGER: sink += sqlite3_column_int64(st, c); break;
                case SQLITE_FLOAT: sink += qint64(sqlite3_column_double(st, c)); break;
                case SQLITE_TEXT: sink += sqlite3_column_bytes(st, c); break;
                default: break;
                }
            }
            // Copied at once: SQLite's pointer is valid only until the next step. A null first
            // column gives a null array.
            first.append(QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(st, 0))));
            // One volatile write per row is enough to keep the sums alive. It is spelled out
            // because += on a volatile is deprecated since C++20.
            m_sink = m_sink + sink;
        }
        return first;
    }
    void exec(const char *sql)
    {
        if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            qFatal("%s: %s", sql, sqlite3_errmsg(db));
    }
};

// `dbPath` is the analysed copy, whereas `root` is the folder of the generated collection, where
// the pictures to check are.
int runReference(const QString &dbPath, const QString &root, const QByteArray &tree, const QByteArray &work,
                 const QByteArrayList &trees)
{
    Bare b(dbPath);
    // Prepares once outside the clock, so the figure covers binding, stepping and reading the
    // columns, not parsing and planning.
    const auto timed = [&](const char *name, const QString &sql, const QByteArray &param = {}) {
        sqlite3_stmt *st = b.prepare(sql);
        print(name, medianMs([&] { b.run(st, param); }));
        sqlite3_finalize(st);
    };
    timed("trees, newest first", kList + QStringLiteral(" ORDER BY b.created_at DESC"));
    timed("trees by name", kList + QStringLiteral(" ORDER BY b.nom COLLATE NOCASE ASC"));
    timed("trees by age of first work", kByAge);
    timed("the grid's list read with its search keys", kGridList);
    // A first keystroke prepares its statement.
    print("search, the grid's first keystroke", medianMs([&] {
              // Here preparing and finalizing are inside the clock, unlike in `timed`, so that
              // every run counts as a first keystroke.
              sqlite3_stmt *st = b.prepare(kSearchLike);
              b.run(st, QByteArrayLiteral("%erable%"));
              sqlite3_finalize(st);
          }));
    timed("search, next keystroke", kSearchLike, QByteArrayLiteral("%erable%"));
    timed("a tree's works with their type", kWorks, tree);
    timed("a tree's photos", kTreePhotos, tree);
    {
        sqlite3_stmt *st = b.prepare(kWorkPhotos);
        print("a work's photos (+ file checks)", medianMs([&] {
                  sqlite3_reset(st);
                  sqlite3_bind_text(st, 1, work.constData(), int(work.size()), SQLITE_TRANSIENT);
                  while (sqlite3_step(st) == SQLITE_ROW) {
                      struct stat sb
                      { };
                      // Builds the full path for each row and asks the system about it. The result
                      // of stat is ignored, since only the cost of the call is wanted.
                      const QByteArray path =
                          QFile::encodeName(root) + '/' + reinterpret_cast<const char *>(sqlite3_column_text(st, 1));
                      ::stat(path.constData(), &sb);
                  }
              }));
        sqlite3_finalize(st);
    }
    // Both statements are prepared once and reused by the two measures below, then finalized
    // before `b` closes the database.
    sqlite3_stmt *last = b.prepare(kLastAuto);
    sqlite3_stmt *mix = b.prepare(kMix);
    // Two steps: find the tree's latest finished work of automatic mode, then read its mix. A tree
    // without such a work costs the first query alone.
    const auto lookUp = [&](const QByteArray &uuid) {
        const QList<QByteArray> found = b.run(last, uuid);
        if (!found.isEmpty())
            b.run(mix, found.first());
    };
    print("last auto substrate of a tree", medianMs([&] { lookUp(tree); }));
    // One run goes through the whole list of trees, hence three runs instead of five.
    print("last auto substrate, every tree",
          medianMs(
              [&] {
                  for (const QByteArray &t : trees)
                      lookUp(t);
              },
              3));
    sqlite3_finalize(last);
    sqlite3_finalize(mix);
    return 0;
}

int runOurs(const QString &root, const QString &tree, const QString &work, const QStringList &trees)
{
    // Set before the first use of DatabaseCore in this process, so that the path is in place when
    // init() opens the collection.
    qputenv("BONSAI_DATA_PATH", QFile::encodeName(root));
    DatabaseCore::instance().init(); // the open and its checks are not part of the reads
    auto &bonsais = BonsaiRepository::instance();
    auto &travaux = TravailRepository::instance();
    auto &photos = PhotoRepository::instance();
    print("trees, newest first", medianMs([&] { bonsais.fetchAllBonsais(); }));
    print("trees by name", medianMs([&] { bonsais.fetchAllBonsaisByName(true); }));
    print("trees by age of first work", medianMs([&] { bonsais.fetchAllBonsaisByAnciennete(true); }));
    // The grid reads its list and its search's keys in one pass when it
    // opens; a keystroke then compares the keys, the first as any other.
    print("the grid's list read with its search keys", medianMs([&] { bonsais.loadSearchIndex(); }));
    // Loaded once outside the clock: the two search figures below measure the comparison of keys
    // alone, and the loading has its own figure above.
    const BonsaiSearchIndex index = bonsais.loadSearchIndex();
    // A single run, because a second call on the same index would no longer be a first keystroke.
    print("search, the grid's first keystroke", medianMs([&] { index.search(QStringLiteral("erable")); }, 1));
    print("search, next keystroke", medianMs([&] { index.search(QStringLiteral("erable")); }));
    print("a tree's works with their type",
          medianMs([&] { travaux.fetchTravauxForBonsaiUuidWithType(tree, QStringLiteral("tr.planned_date DESC")); }));
    print("a tree's photos", medianMs([&] { photos.fetchBonsaiPhotosWithFaces(tree); }));
    print("a work's photos (+ file checks)", medianMs([&] { photos.fetchPhotosForTravailUuid(work); }));
    print("last auto substrate of a tree", medianMs([&] { SubstratService::getLastAutoSubstrat(tree); }));
    print("last auto substrate, every tree",
          medianMs(
              [&] {
                  for (const QString &t : trees)
                      SubstratService::getLastAutoSubstrat(t);
              },
              3));
    DatabaseCore::instance().close();
    return 0;
}

// The deletion of one tree with its cascade, on a fresh copy of the
// collection (database and the tree's picture folder) each time.
int runDeleteOurs(const QString &root, const QString &tree)
{
    qputenv("BONSAI_DATA_PATH", QFile::encodeName(root));
    // Opened before the clock starts, as runDeleteReference does with its own connection, so
    // neither side counts the opening.
    DatabaseCore::instance().init();
    QElapsedTimer t;
    t.start();
    BonsaiService::deleteBonsai(tree);
    print("tree deletion with its cascade and folder", t.nsecsElapsed() / 1e6);
    DatabaseCore::instance().close();
    return 0;
}

int runDeleteReference(const QString &root, const QString &tree, const QString &folder)
{
    Bare b(root + QStringLiteral("/ormelune.db"));
    const QByteArray u = tree.toUtf8();
    QElapsedTimer t;
    t.start();
    // Takes the write lock at once and puts the statements up to COMMIT in one transaction, so
    // they share a single commit to disk rather than paying for one each.
    b.exec("BEGIN IMMEDIATE");
    // The order matters: the travaux_substrat rows are found through travail, so they must go
    // before the works do. Each statement names its parameter ?1 because run() binds the tree's
    // uuid there.
    for (const char *sql :
         {"INSERT OR IGNORE INTO deletion_log(uuid, type, deleted_at) VALUES (?1, 'bonsai', 0)",
          "DELETE FROM bonsai_culture_template WHERE bonsai_uuid = ?1", "DELETE FROM photo WHERE bonsai_uuid = ?1",
          "DELETE FROM travaux_substrat WHERE travail_uuid IN (SELECT uuid FROM travail WHERE bonsai_uuid = ?1)",
          "DELETE FROM travail WHERE bonsai_uuid = ?1", "DELETE FROM bonsai WHERE uuid = ?1"}) {
        sqlite3_stmt *st = b.prepare(QString::fromUtf8(sql));
        b.run(st, u);
        sqlite3_finalize(st);
    }
    b.exec("COMMIT");
    // Runs after COMMIT and so in a transaction of its own, still inside the measured time.
    sqlite3_stmt *st = b.prepare(QStringLiteral("DELETE FROM notifications WHERE bonsai_uuid = ?1"));
    b.run(st, u);
    sqlite3_finalize(st);
    // The pictures in the scratch folder are hard links, so removing them leaves the generated
    // collection's files intact for the next round.
    QDir(root + QLatin1Char('/') + folder).removeRecursively();
    print("tree deletion with its cascade and folder", t.nsecsElapsed() / 1e6);
    return 0;
}

// Runs this same executable in a child mode and waits for it without a time limit. A child that
// cannot start or exits with a non-zero code ends the whole benchmark.
QMap<QString, double> runChild(const QStringList &args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.setStandardErrorFile(QProcess::nullDevice());
    p.start(QCoreApplication::applicationFilePath(), args);
    if (!p.waitForFinished(-1) || p.exitCode() != 0)
        qFatal("child %s failed", qPrintable(args.first()));
    QMap<QString, double> out;
    for (const QByteArray &line : p.readAllStandardOutput().split('\n')) {
        // Splits at the last equals sign, so a name may hold one itself: "a tree's photos=1.2500"
        // gives 1.25 under "a tree's photos". Lines without a sign, or with nothing before it, are
        // skipped.
        const int eq = line.lastIndexOf('=');
        if (eq > 0)
            out.insert(QString::fromUtf8(line.left(eq)), line.mid(eq + 1).toDouble());
    }
    return out;
}

void runProcess(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(-1) || p.exitCode() != 0)
        qFatal("%s failed", qPrintable(program));
}

QStringList readLines(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    // Skipping empty parts drops the piece after the final newline, which would otherwise count as
    // a tree with an empty uuid.
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

} // namespace ormelune

// Plays two roles: started by hand it generates the collection, launches the children and reports;
// started with a first argument in "--" it runs one side's measures and exits.
int main(int argc, char **argv)
{
    using namespace ormelune;
    prepareBenchProcess();
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    // Children: mode, then their paths and uuids; the tree list is a file.
    if (!args.isEmpty() && args.first().startsWith(QLatin1String("--"))) {
        const QString mode = args.at(0);
        if (mode == QLatin1String("--ours"))
            return runOurs(args.at(1), args.at(2), args.at(3), readLines(args.at(4)));
        if (mode == QLatin1String("--reference")) {
            QByteArrayList trees;
            for (const QString &t : readLines(args.at(5)))
                trees << t.toUtf8();
            return runReference(args.at(1), args.at(2), args.at(3).toUtf8(), args.at(4).toUtf8(), trees);
        }
        if (mode == QLatin1String("--delete-ours"))
            return runDeleteOurs(args.at(1), args.at(2));
        if (mode == QLatin1String("--delete-reference"))
            return runDeleteReference(args.at(1), args.at(2), args.at(3));
        // An unknown mode exits non-zero, which runChild turns into a fatal error.
        return 2;
    }
    // Never fewer than three rounds: 5 stays 5, while 1 or a word that is not a number (read as 0)
    // becomes 3.
    const int rounds = args.isEmpty() ? 3 : std::max(3, args.first().toInt());

    QTemporaryDir dir;
    const QString root = dir.path() + QStringLiteral("/Ormelune");
    qputenv("BONSAI_DATA_PATH", root.toUtf8());
    CollectionGenerator::Sizes sizes;
    QString tree, work, folder;
    {
        // The block ends the life of this handle before close() below, and also flushes and closes
        // trees.txt before a child reads it.
        auto db = DatabaseCore::instance().database();
        CollectionGenerator::generate(*db, sizes);
        CollectionGenerator::writePictureFiles(*db, root);
        // The tree with the most works, as a heavy case for the per-tree reads and the deletion.
        // The uuid breaks ties, so the same data always gives the same tree.
        tree =
            db
                ->scalar(QStringLiteral(
                    "SELECT bonsai_uuid FROM travail GROUP BY bonsai_uuid ORDER BY COUNT(*) DESC, bonsai_uuid LIMIT 1"))
                .toString();
        work = db->scalar(QStringLiteral("SELECT travail_uuid FROM photo WHERE travail_uuid IS NOT NULL "
                                         "GROUP BY travail_uuid ORDER BY COUNT(*) DESC, travail_uuid LIMIT 1"))
                   .toString();
        const QString cover =
            db->scalar(QStringLiteral("SELECT cover_photo_path FROM bonsai WHERE uuid = ?"), {tree}).toString();
        // Keeps the first two parts of the path: photos/a/b.jpg gives photos/a, the folder that
        // the deletion removes.
        folder = cover.section(QLatin1Char('/'), 0, 1);
        QFile list(dir.path() + QStringLiteral("/trees.txt"));
        list.open(QIODevice::WriteOnly);
        for (const Row &r : db->query(QStringLiteral("SELECT uuid FROM bonsai ORDER BY rowid")))
            list.write(r.value(QStringLiteral("uuid")).toString().toUtf8() + '\n');
    }
    // The file is copied byte by byte below, so this process must not hold it open with writes
    // pending.
    DatabaseCore::instance().close();
    const QString dbPath = root + QStringLiteral("/ormelune.db");
    const QString treeList = dir.path() + QStringLiteral("/trees.txt");
    std::printf("\n%d trees, %d works, %d photo rows; file %.1f MiB\n", sizes.bonsais, sizes.travaux, sizes.photos,
                QFileInfo(dbPath).size() / 1048576.0);

    // The reference reads a copy where ANALYZE has run.
    const QString analysed = dir.path() + QStringLiteral("/analysed.db");
    QFile::copy(dbPath, analysed);
    // The temporary closes its connection at the end of this line, so the statistics are in the
    // copy before a child opens it. The original file gets none.
    Bare(analysed).exec("ANALYZE");

    // Figures by measure name, one per round on each side; the report takes the median of each
    // list.
    QMap<QString, QList<double>> ours, ref;
    QStringList order;
    for (int r = 0; r < rounds; ++r) {
        const auto o = runChild({QStringLiteral("--ours"), root, tree, work, treeList});
        const auto f = runChild({QStringLiteral("--reference"), analysed, root, tree, work, treeList});
        for (auto it = o.begin(); it != o.end(); ++it) {
            ours[it.key()] << it.value();
            // A name the reference did not print is recorded as -1, which keeps the two lists the
            // same length.
            ref[it.key()] << f.value(it.key(), -1);
        }
        if (order.isEmpty())
            order = o.keys();
    }

    // Deletion, each side on its own fresh copy of the database and the
    // tree's folder (hard-linked pictures).
    const QString scratch = dir.path() + QStringLiteral("/scratch");
    // The old folder has to go first, because QFile::copy does not overwrite a file. Both sides
    // get the database without statistics here. cp -al recreates the folder with hard links, which
    // avoids copying the pictures but needs both places on one file system, as they are under
    // `dir`.
    const auto freshCopy = [&] {
        QDir(scratch).removeRecursively();
        QDir().mkpath(scratch + QStringLiteral("/photos"));
        QFile::copy(dbPath, scratch + QStringLiteral("/ormelune.db"));
        runProcess(QStringLiteral("cp"),
                   {QStringLiteral("-al"), root + QLatin1Char('/') + folder, scratch + QStringLiteral("/photos/")});
    };
    // Must match the name printed by both deletion functions, since it is the key looked up in
    // their output.
    const QString deletion = QStringLiteral("tree deletion with its cascade and folder");
    for (int r = 0; r < rounds; ++r) {
        freshCopy();
        ours[deletion] << runChild({QStringLiteral("--delete-ours"), scratch, tree}).value(deletion, -1);
        // A second fresh copy, because the run just before has already deleted the tree from the
        // first.
        freshCopy();
        ref[deletion] << runChild({QStringLiteral("--delete-reference"), scratch, tree, folder}).value(deletion, -1);
    }
    order << deletion;

    std::printf("median of %d runs each (ours on a never-analysed file, reference: C API on an analysed copy)\n",
                rounds);
    for (const QString &name : order) {
        const double a = medianOf(ours.value(name));
        const double b = medianOf(ref.value(name));
        // Above 1 the program is slower: 6 ms against 4 ms shows 1.50. A reference of zero, or the
        // -1 of a missing figure, shows 0.00 instead of being divided by.
        std::printf("%-42s ours %9.2f ms   reference %9.2f ms   ratio %5.2f\n", qPrintable(name), a, b,
                    b > 0 ? a / b : 0.0);
    }
    return 0;
}
