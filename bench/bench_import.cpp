// The merging import of a full archive of the generated large collection:
// into an empty installation and into a copy of itself (every row equal),
// against inserting the same rows in one transaction through the SQLite C
// API (the least any import has to do), in the same run.
//
//   bench_import [works=100000] [photos=20000] [base folder]
//   bench_import --entries N   an archive of N tiny entries and no rows
//                              (a flood of entries): time and peak memory
//
// The photo files are small (4 KiB): the figures are about rows, not bytes.

#include "collection_generator.h"

#include "platform/sqlite_database.h"
#include "storage/app_paths.h"
#include "storage/database_core.h"
#include "storage/database_schema.h"
#include "services/transfer/import_export_service.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <sqlite3.h>
#include <zip.h>

namespace {

void useHome(const QString &home)
{
    DatabaseCore::instance().close();
    AppPaths::resetForTesting();
    qputenv("HOME", QFile::encodeName(home));
    qunsetenv("USERPROFILE");
    qunsetenv("BONSAI_DATA_PATH");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + "/.config"));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home + "/.local/share"));
    QDir().mkpath(home + "/Documents");
    AppPaths::init();
    AppPaths::ensureAllFoldersExist();
}

QString generate(const QString &home, int works, int photos)
{
    useHome(home);
    const QString root = AppPaths::getRoot();
    auto db = DatabaseCore::instance().database();
    CollectionGenerator::Sizes sizes;
    sizes.travaux = works;
    sizes.photos = photos;
    CollectionGenerator::generate(*db, sizes);
    const QByteArray picture(4096, 'j');
    for (const Row &r : db->query(QStringLiteral("SELECT path FROM photo"))) {
        const QString path = root + QLatin1Char('/') + r.value(QStringLiteral("path")).toString();
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(picture);
    }
    db.reset();
    return ImportExportService().exportAll();
}

// The archive's database, taken out for the reference.
QString extractDb(const QString &zip, const QString &target)
{
    int err = 0;
    zip_t *za = zip_open(QFile::encodeName(zip).constData(), ZIP_RDONLY, &err);
    zip_stat_t st;
    zip_stat(za, "ormelune.db", 0, &st);
    QByteArray bytes(qsizetype(st.size), Qt::Uninitialized);
    zip_file_t *f = zip_fopen(za, "ormelune.db", 0);
    zip_fread(f, bytes.data(), st.size);
    zip_fclose(f);
    zip_discard(za);
    QFile out(target);
    out.open(QIODevice::WriteOnly);
    out.write(bytes);
    return target;
}

// Every row of every table of `source` inserted into a new database with
// the same tables, in one transaction, through prepared statements.
double referenceInsert(const QString &source, const QString &target)
{
    {
        SqliteDatabase db(target);
        for (const QString &table : DatabaseSchema::tables())
            db.execute(DatabaseSchema::createTableSql(table, false));
    }
    QElapsedTimer t;
    t.start();
    sqlite3 *in = nullptr, *out = nullptr;
    sqlite3_open_v2(QFile::encodeName(source).constData(), &in, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_open_v2(QFile::encodeName(target).constData(), &out, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_exec(out, "BEGIN", nullptr, nullptr, nullptr);
    qint64 rows = 0;
    for (const QString &table : DatabaseSchema::tables()) {
        sqlite3_stmt *select = nullptr;
        sqlite3_prepare_v2(in, ("SELECT * FROM " + table).toUtf8().constData(), -1, &select, nullptr);
        const int n = sqlite3_column_count(select);
        QStringList columns, marks;
        for (int i = 0; i < n; ++i) {
            columns << QString::fromUtf8(sqlite3_column_name(select, i));
            marks << QStringLiteral("?");
        }
        sqlite3_stmt *insert = nullptr;
        sqlite3_prepare_v2(out,
                           QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                               .arg(table, columns.join(','), marks.join(','))
                               .toUtf8()
                               .constData(),
                           -1, &insert, nullptr);
        while (sqlite3_step(select) == SQLITE_ROW) {
            for (int i = 0; i < n; ++i)
                sqlite3_bind_value(insert, i + 1, sqlite3_column_value(select, i));
            sqlite3_step(insert);
            sqlite3_reset(insert);
            ++rows;
        }
        sqlite3_finalize(insert);
        sqlite3_finalize(select);
    }
    sqlite3_exec(out, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(in);
    sqlite3_close(out);
    std::printf("  (reference: %lld rows)\n", (long long)rows);
    return t.nsecsElapsed() / 1e9;
}

double timedImport(const QString &home, const QString &zip)
{
    useHome(home);
    DatabaseCore::instance().database();
    QElapsedTimer t;
    t.start();
    ImportExportService().importFromZip(zip);
    return t.nsecsElapsed() / 1e9;
}

qint64 peakRssKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return -1;
}

int floodOfEntries(int n)
{
    QTemporaryDir dir;
    const QString zip = dir.path() + QStringLiteral("/flood.zip");
    int err = 0;
    zip_t *za = zip_open(QFile::encodeName(zip).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    static const char bytes[] = "x";
    for (int i = 0; i < n; ++i)
        zip_file_add(za, QStringLiteral("photos/f%1/p%2.jpg").arg(i / 1000).arg(i).toUtf8().constData(),
                     zip_source_buffer(za, bytes, 1, 0), 0);
    zip_close(za);
    useHome(dir.path() + QStringLiteral("/home"));
    DatabaseCore::instance().database();
    QElapsedTimer t;
    t.start();
    QString outcome = QStringLiteral("merged");
    try {
        ImportExportService().importFromZip(zip);
    } catch (const std::exception &e) {
        outcome = errorText(e);
    }
    std::printf("archive of %d entries: %.2f s, peak RSS %lld KiB, outcome: %s\n", n, t.nsecsElapsed() / 1e9,
                (long long)peakRssKb(), qPrintable(outcome));
    DatabaseCore::instance().close();
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.value(0) == QLatin1String("--entries"))
        return floodOfEntries(args.value(1, QStringLiteral("100000")).toInt());
    const int works = args.value(0, QStringLiteral("100000")).toInt();
    const int photos = args.value(1, QStringLiteral("20000")).toInt();
    QTemporaryDir dir(args.value(2, QDir::tempPath()) + QStringLiteral("/bench_import_XXXXXX"));

    const QString source = dir.path() + QStringLiteral("/source");
    const QString archive = generate(source, works, photos);
    const QString zip = dir.path() + QStringLiteral("/archive.zip");
    QFile::copy(archive, zip);

    const double intoEmpty = timedImport(dir.path() + QStringLiteral("/empty"), zip);
    const double intoItself = timedImport(source, zip);
    const QString rows = extractDb(zip, dir.path() + QStringLiteral("/rows.db"));
    const double reference = referenceInsert(rows, dir.path() + QStringLiteral("/reference.db"));
    DatabaseCore::instance().close();

    std::printf("import of a full archive: %d works, %d photos (%.1f MiB)\n", works, photos,
                QFileInfo(zip).size() / 1048576.0);
    std::printf("  into an empty installation : %8.2f s  (x%.1f of the reference)\n", intoEmpty, intoEmpty / reference);
    std::printf("  into a copy of itself      : %8.2f s  (x%.1f of the reference)\n", intoItself, intoItself / reference);
    std::printf("  same rows, one transaction, C API: %8.2f s\n", reference);
    return 0;
}
