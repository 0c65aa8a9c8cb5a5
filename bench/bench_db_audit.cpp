// The full audit of a large collection against what it cannot do with less:
// `find photos -type f`, then "PRAGMA integrity_check" and the summary's four
// counts through the sqlite3 shell, in the same run.
//
//   bench_db_audit [photo rows=200000] [base folder] [rounds=3] [works=100000] [seed]
//
// Generates the collection (`works` / 50 trees, `works` works, `photo rows`
// photo rows; the generator's own seed unless `seed` is given) under `base
// folder` (default: the system temporary folder), with
// every cover naming its photo row's path and a picture of its own at the
// path of every photo row (hard links to a few seed files), plus a folder of
// 500 pictures that nothing names. Then two cases:
//   - present: every file in place (a sound collection);
//   - missing: four files in five removed, their folders left in place (each
//     removed file a finding, and a search of its owner's folders).
// Each figure is the median of `rounds` runs, ours and the reference
// alternating, ours each in a process of its own (timed around the audit
// alone, the database already open; its peak memory, VmHWM, is its own), the
// reference timed as a whole, its peak memory that of its largest process.
// The reference without the integrity check is printed too: the check alone
// takes most of the reference's time.
//
// With ORMELUNE_BENCH_REPORTS=<prefix>, every finding of each case, with all
// its fields, goes to <prefix>.<case>.txt, so that two builds can be shown
// to report the same.
#include "collection_generator.h"

#include "peak_memory.h"
#include "platform/sqlite_database.h"
#include "services/audit/db_audit_service.h"
#include "storage/app_paths.h"
#include "storage/database_core.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

namespace ormelune {

namespace {

void useHome(const QString &home)
{
    qputenv("HOME", QFile::encodeName(home));
    qunsetenv("USERPROFILE");
    qunsetenv("BONSAI_DATA_PATH");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + "/.config"));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home + "/.local/share"));
    QDir().mkpath(home + "/Documents");
}

// A small real JPEG for the seeds of the hard links.
QByteArray seedPicture(int n)
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(QColor::fromHsv((n * 47) % 360, 120, 200));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 85);
    return bytes;
}

class Linker
{
public:
    explicit Linker(const QString &root) : m_seeds(root + "/.bench_seeds") { QDir().mkpath(m_seeds); }

    void link(const QString &path)
    {
        // ext4 caps the links of one file: each seed serves a bounded number.
        if (m_count % 30000 == 0) {
            m_seed = QFile::encodeName(m_seeds + QStringLiteral("/seed_%1.jpg").arg(m_count / 30000));
            QFile f(QFile::decodeName(m_seed));
            if (!f.open(QIODevice::WriteOnly) || f.write(seedPicture(m_count / 30000)) < 0)
                qFatal("cannot write %s", m_seed.constData());
        }
        const QString folder = path.left(path.lastIndexOf(QLatin1Char('/')));
        if (!m_folders.contains(folder)) {
            QDir().mkpath(folder);
            m_folders.insert(folder);
        }
        if (::link(m_seed.constData(), QFile::encodeName(path).constData()) != 0) {
            if (errno != EEXIST)
                qFatal("cannot link %s", qPrintable(path));
            return;
        }
        ++m_count;
    }
    int count() const { return m_count; }

private:
    QString m_seeds;
    QByteArray m_seed;
    QSet<QString> m_folders;
    int m_count = 0;
};

QString generate(const QString &home, int rows, int works, quint32 seed)
{
    useHome(home);
    AppPaths::init();
    AppPaths::ensureAllFoldersExist();
    const QString root = AppPaths::getRoot();
    auto db = DatabaseCore::instance().database();
    CollectionGenerator::Sizes sizes;
    sizes.photos = rows;
    sizes.travaux = works;
    sizes.bonsais = std::max(1, works / 50);
    sizes.seed = seed;
    CollectionGenerator::generate(*db, sizes);
    // Every cover names its photo row's path, as the program writes it.
    db->transaction([&] {
        for (const char *sql :
             {"UPDATE bonsai SET cover_photo_path = (SELECT path FROM photo WHERE uuid = bonsai.cover_photo_uuid) "
              "WHERE cover_photo_uuid IN (SELECT uuid FROM photo)",
              "UPDATE pot SET cover_photo_path = (SELECT path FROM photo WHERE uuid = pot.cover_photo_uuid) "
              "WHERE cover_photo_uuid IN (SELECT uuid FROM photo)",
              "UPDATE espece SET photo_path = (SELECT path FROM photo WHERE uuid = espece.cover_photo_uuid) "
              "WHERE cover_photo_uuid IN (SELECT uuid FROM photo)",
              "UPDATE travail SET cover_photo_path = (SELECT path FROM photo WHERE uuid = travail.cover_photo_uuid) "
              "WHERE cover_photo_uuid IN (SELECT uuid FROM photo)"})
            db->execute(QString::fromLatin1(sql));
    });

    Linker linker(root);
    for (const Row &r : db->query(QStringLiteral("SELECT path FROM photo ORDER BY rowid")))
        linker.link(root + QLatin1Char('/') + r.value(QStringLiteral("path")).toString());
    const int named = linker.count();
    for (int i = 0; i < 500; ++i)
        linker.link(root + QStringLiteral("/photos/ancien_import/photo_%1.jpg").arg(i));
    std::printf("collection: %lld trees, %lld works, %lld photo rows, %d files at their paths + 500 in a folder "
                "nothing names\n",
                (long long)db->scalar(QStringLiteral("SELECT COUNT(*) FROM bonsai")).toLongLong(),
                (long long)db->scalar(QStringLiteral("SELECT COUNT(*) FROM travail")).toLongLong(),
                (long long)db->scalar(QStringLiteral("SELECT COUNT(*) FROM photo")).toLongLong(), named);
    db.reset();
    DatabaseCore::instance().close();
    return root;
}

// Four files in five removed, their folders kept.
void removeFiles(const QString &home)
{
    useHome(home);
    AppPaths::init();
    const QString root = AppPaths::getRoot();
    auto db = DatabaseCore::instance().database();
    int removed = 0;
    for (const Row &r : db->query(QStringLiteral("SELECT path FROM photo WHERE (rowid - 1) % 5 <> 0 ORDER BY rowid")))
        removed += QFile::remove(root + QLatin1Char('/') + r.value(QStringLiteral("path")).toString()) ? 1 : 0;
    std::printf("removed %d files, folders left in place\n", removed);
    db.reset();
    DatabaseCore::instance().close();
}

void dump(const AuditReport &report, const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    QTextStream out(&f);
    const auto opt = [](const std::optional<QString> &v) {
        return v ? QStringLiteral("<%1>").arg(*v) : QStringLiteral("-");
    };
    for (const AuditIssue &i : report.issues) {
        QStringList photos;
        for (const AuditPhoto &m : i.photos().value_or(QList<AuditPhoto>()))
            photos << m.uuid + QLatin1Char('=') + m.path;
        out << int(i.severity) << " | " << i.category << " | "
            << QString(i.message()).replace(QLatin1Char('\n'), QLatin1String("\\n")) << " | " << opt(i.photoUuid())
            << ' ' << opt(i.filePath()) << ' ' << opt(i.folderPath()) << ' ' << opt(i.notificationUuid()) << ' '
            << opt(i.travailUuid()) << ' ' << opt(i.linkUuid()) << ' ' << opt(i.especeUuid()) << ' '
            << opt(i.relinkFolder()) << ' ' << int(i.coverRepairable()) << ' '
            << (i.photos() ? photos.join(QLatin1Char(',')) : QStringLiteral("-")) << '\n';
    }
}

// Child process: the audit alone, the database already open.
int runChild(const QString &home)
{
    useHome(home);
    AppPaths::init();
    DatabaseCore::instance().database();
    QElapsedTimer t;
    t.start();
    // With ORMELUNE_BENCH_STEPS set, the time of each check family goes to stderr.
    const bool steps = qEnvironmentVariableIsSet("ORMELUNE_BENCH_STEPS");
    if (steps)
        std::fprintf(stderr, "  before the audit: peak memory %6.1f MiB\n", peakRssKb() / 1024.0);
    QString current;
    qint64 last = 0;
    const auto lap = [&](const QString &next) {
        if (steps && !current.isEmpty())
            std::fprintf(stderr, "  %-24s %6lld ms, peak memory %6.1f MiB\n", qPrintable(current),
                         (long long)(t.elapsed() - last), peakRssKb() / 1024.0);
        current = next;
        last = t.elapsed();
    };
    const AuditReport report = DbAuditService::runFullAudit(lap);
    lap({});
    const qint64 ns = t.nsecsElapsed();
    // The audit's own peak, before anything here reads the report.
    const qint64 peak = peakRssKb();
    if (qEnvironmentVariableIsSet("ORMELUNE_BENCH_DUMP"))
        dump(report, qEnvironmentVariable("ORMELUNE_BENCH_DUMP"));
    qsizetype bySeverity[3] = {0, 0, 0};
    for (const AuditIssue &i : report.issues)
        ++bySeverity[int(i.severity)];
    std::printf("\n%lld %lld %lld %lld %lld\n", (long long)ns, (long long)bySeverity[0], (long long)bySeverity[1],
                (long long)bySeverity[2], (long long)peak);
    return 0;
}

struct Ours
{
    double seconds = 0;
    QString counts;
    qint64 peakKb = 0;
};

Ours ours(const QString &self, const QString &home, const QString &dumpTo = {})
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    if (!dumpTo.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ORMELUNE_BENCH_DUMP"), dumpTo);
        p.setProcessEnvironment(env);
    }
    p.start(self, {QStringLiteral("--audit"), home});
    p.waitForFinished(-1);
    if (p.exitCode() != 0)
        qFatal("audit failed");
    const QList<QByteArray> f = p.readAllStandardOutput().trimmed().split('\n').last().split(' ');
    return {f.value(0).toLongLong() / 1e9,
            QStringLiteral("%1 errors, %2 warnings, %3 infos")
                .arg(QString::fromUtf8(f.value(1)), QString::fromUtf8(f.value(2)), QString::fromUtf8(f.value(3))),
            f.value(4).toLongLong()};
}

struct Reference
{
    double seconds = 0;
    qint64 peakKb = 0; // the largest of its processes
};

Reference reference(const QString &root, bool integrity)
{
    const QString sql = (integrity ? QStringLiteral("PRAGMA integrity_check; ") : QString())
        + QStringLiteral("SELECT COUNT(*) FROM bonsai; SELECT COUNT(*) FROM travail; "
                         "SELECT COUNT(*) FROM photo; SELECT COUNT(*) FROM notifications;");
    QElapsedTimer t;
    t.start();
    QProcess p;
    p.setWorkingDirectory(root);
    p.start(
        QStringLiteral("sh"),
        {QStringLiteral("-c"), QStringLiteral("find photos -type f | wc -l && sqlite3 ormelune.db \"%1\"").arg(sql)});
    if (!p.waitForFinished(-1) || p.exitCode() != 0)
        qFatal("reference failed: %s", p.readAllStandardError().constData());
    const double seconds = t.nsecsElapsed() / 1e9;
    // The largest resident size among the processes of the reference (sh,
    // find, wc, sqlite3): this runs in a process of its own, whose other
    // children there are none (referenceAlone).
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return {seconds, qint64(usage.ru_maxrss)};
}

// The reference run from a fresh process of this program, so that the peak
// memory of its children is the reference's alone.
Reference referenceAlone(const QString &self, const QString &root, bool integrity)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(self, {QStringLiteral("--reference"), root, integrity ? QStringLiteral("1") : QStringLiteral("0")});
    p.waitForFinished(-1);
    if (p.exitCode() != 0)
        qFatal("reference failed");
    const QList<QByteArray> f = p.readAllStandardOutput().trimmed().split('\n').last().split(' ');
    return {f.value(0).toDouble(), f.value(1).toLongLong()};
}

double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v.at(v.size() / 2);
}

void measure(const char *name, const QString &self, const QString &home, const QString &root, int rounds)
{
    // One unmeasured run of each warms the page cache; with
    // ORMELUNE_BENCH_REPORTS=<prefix> ours writes its findings to
    // <prefix>.<case>.txt.
    const QString prefix = qEnvironmentVariable("ORMELUNE_BENCH_REPORTS");
    ours(self, home,
         prefix.isEmpty() ? QString() : prefix + QLatin1Char('.') + QLatin1String(name) + QStringLiteral(".txt"));
    referenceAlone(self, root, true);
    QList<double> a, b, c, mem, refMem;
    QString counts;
    for (int i = 0; i < rounds; ++i) {
        const Ours o = ours(self, home);
        a << o.seconds;
        mem << double(o.peakKb);
        counts = o.counts;
        const Reference full = referenceAlone(self, root, true);
        c << full.seconds;
        refMem << double(full.peakKb);
        b << referenceAlone(self, root, false).seconds;
    }
    std::printf("%-8s audit %7.3f s, peak memory %6.1f MiB (%s)\n", name, median(a), median(mem) / 1024,
                qPrintable(counts));
    std::printf("%-8s find + integrity_check + counts %7.3f s, peak memory %6.1f MiB -> ratio %.2f, memory x%.1f\n",
                name, median(c), median(refMem) / 1024, median(a) / median(c), median(mem) / qMax(1.0, median(refMem)));
    std::printf("%-8s (find + counts alone %7.3f s)\n", name, median(b));
    std::printf("%-8s ratio of each pair:", name);
    for (qsizetype i = 0; i < a.size(); ++i)
        std::printf(" %.2f", a.at(i) / c.at(i));
    std::printf("\n");
}

} // namespace

} // namespace ormelune

int main(int argc, char **argv)
{
    using namespace ormelune;
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.value(1) == QLatin1String("--audit"))
        return runChild(args.value(2));
    if (args.value(1) == QLatin1String("--reference")) {
        const Reference r = reference(args.value(2), args.value(3) == QLatin1String("1"));
        std::printf("\n%.6f %lld\n", r.seconds, (long long)r.peakKb);
        return 0;
    }

    const int rows = args.value(1, QStringLiteral("200000")).toInt();
    const QString base = args.value(2, QDir::tempPath());
    const int rounds = std::max(1, args.value(3, QStringLiteral("3")).toInt());
    const int works = std::max(1, args.value(4, QStringLiteral("100000")).toInt());
    const quint32 seed = args.size() > 5 ? args.value(5).toUInt() : CollectionGenerator::Sizes().seed;
    QTemporaryDir dir(base + QStringLiteral("/bench_db_audit-XXXXXX"));
    if (!dir.isValid())
        qFatal("cannot create a folder under %s", qPrintable(base));
    // ORMELUNE_BENCH_KEEP leaves the collection in place to profile one run:
    // bench_db_audit --audit <home>.
    dir.setAutoRemove(!qEnvironmentVariableIsSet("ORMELUNE_BENCH_KEEP"));
    const QString home = dir.path() + QStringLiteral("/home");
    std::printf("home: %s\n", qPrintable(home));
    const QString root = generate(home, rows, works, seed);
    measure("present", app.applicationFilePath(), home, root, rounds);
    removeFiles(home);
    measure("missing", app.applicationFilePath(), home, root, rounds);
    return 0;
}
