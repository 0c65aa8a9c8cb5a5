// Moving a collection of photos to another folder, against `cp -r` of the
// same tree in the same run.
//
//   bench_move_collection [pictures] [base folder] [rounds=5]
//
// Generates a collection of `pictures` (default 30000) small pictures (16 to
// 96 KiB, as reduced phone pictures are, in per-tree folders with one
// sub-folder per work) plus a database file under `base folder` (default:
// the system temporary folder), then alternates, for each round, each in a
// process of its own:
//   - the move's copy (plan, copy, flush to disk, verify sizes) to a new folder;
//   - `cp -r` of the same items to another folder, then `sync -f` on it;
// and the deletions: the move's deletion of the old items against `rm -rf`.
// Prints the times and the ratios (move / reference).
#include "services/transfer/collection_mover.h"
#include "storage/app_paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

namespace ormelune {

namespace {

qint64 generate(const QString &root, int pictures)
{
    QRandomGenerator rng(42);
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (int i = 0; i < block.size(); i += 4)
        *reinterpret_cast<quint32 *>(block.data() + i) = rng.generate();
    qint64 written = 0;
    int n = 0;
    auto write = [&](const QString &path, qint64 size) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(path));
        for (qint64 left = size; left > 0; left -= block.size())
            f.write(block.constData(), std::min<qint64>(left, block.size()));
        written += size;
    };
    write(root + "/ormelune.db", 64 << 20);
    for (; n < pictures; ++n) {
        // A tree has about 100 pictures: a few faces, the rest in its works'
        // folders, two or three per work.
        const int tree = n / 100;
        const QString folder = QStringLiteral("%1/photos/bonsai_%2_Arbre n°%2").arg(root).arg(tree);
        const qint64 size = (16 << 10) + qint64(rng.bounded(80 << 10));
        const QString file = n % 100 < 6
            ? QStringLiteral("%1/faces/photo_%2.jpg").arg(folder).arg(n)
            : QStringLiteral("%1/travaux/travail_%2_Taille/photo_%3.jpg").arg(folder).arg(n / 3).arg(n);
        write(file, size);
    }
    std::printf("collection: %d pictures, %.1f MB\n", n, written / 1048576.0);
    return written;
}

double runProcess(const QString &program, const QStringList &args)
{
    QElapsedTimer t;
    t.start();
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(-1) || p.exitCode() != 0)
        qFatal("%s failed: %s", qPrintable(program), p.readAllStandardError().constData());
    return t.nsecsElapsed() / 1e9;
}

void syncAll()
{
    runProcess(QStringLiteral("sync"), {});
}

} // namespace

// The move's copy in a process of its own, as `cp` runs in its own.
int runCopy(const QString &source, const QString &target)
{
    const auto plan = CollectionMover::planCollectionCopy(source, target);
    CollectionMover::Created created;
    std::atomic_bool cancelled{false};
    CollectionMover::copyAndVerify(plan, created, {}, cancelled);
    return 0;
}

} // namespace ormelune

int main(int argc, char **argv)
{
    using namespace ormelune;
    QCoreApplication app(argc, argv);
    if (argc == 4 && QByteArray(argv[1]) == "--copy")
        return runCopy(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    if (argc == 3 && QByteArray(argv[1]) == "--delete") {
        qputenv("BONSAI_DATA_PATH", argv[2]);
        AppPaths::getRoot();
        CollectionMover::deleteCollectionFiles(QString::fromLocal8Bit(argv[2]));
        return 0;
    }
    const int pictures = argc > 1 ? QByteArray(argv[1]).toInt() : 30000;
    const QString base = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QDir::tempPath();
    QTemporaryDir work(base + QStringLiteral("/ormelune-bench-XXXXXX"));
    if (!work.isValid())
        qFatal("no work folder under %s", qPrintable(base));
    const QString source = work.path() + QStringLiteral("/source collection d'été");
    generate(source, pictures);
    syncAll();

    const int rounds = argc > 3 ? std::max(3, QByteArray(argv[3]).toInt()) : 5;
    QList<double> ours, cp, cpSync;
    for (int round = 0; round < rounds; ++round) {
        const QString target = work.path() + QStringLiteral("/move_%1").arg(round);
        ours << runProcess(QCoreApplication::applicationFilePath(), {QStringLiteral("--copy"), source, target});
        QDir(target).removeRecursively();
        syncAll();

        const QString ref = work.path() + QStringLiteral("/cp_%1").arg(round);
        QDir().mkpath(ref);
        QStringList args{QStringLiteral("-r")};
        for (const QString &item : CollectionMover::collectionItems(source))
            if (QFileInfo::exists(source + "/" + item))
                args << source + "/" + item;
        args << ref + "/";
        QElapsedTimer c;
        c.start();
        runProcess(QStringLiteral("cp"), args);
        cp << c.nsecsElapsed() / 1e9;
        runProcess(QStringLiteral("sync"), {QStringLiteral("-f"), ref});
        cpSync << c.nsecsElapsed() / 1e9;
        QDir(ref).removeRecursively();
        syncAll();
        std::printf("round %d: move copy %.2f s | cp -r %.2f s | cp -r + sync -f %.2f s\n", round + 1, ours.last(),
                    cp.last(), cpSync.last());
    }
    auto median = [](QList<double> v) {
        std::sort(v.begin(), v.end());
        return v.at(v.size() / 2);
    };

    // Deletion of the old items, each side in its own process on its own
    // copy of the same tree.
    QList<double> del, rm;
    for (int round = 0; round < rounds; ++round) {
        const QString ours = work.path() + QStringLiteral("/delete_ours");
        const QString theirs = work.path() + QStringLiteral("/delete_rm");
        runProcess(QStringLiteral("cp"), {QStringLiteral("-r"), source, ours});
        runProcess(QStringLiteral("cp"), {QStringLiteral("-r"), source, theirs});
        syncAll();
        del << runProcess(QCoreApplication::applicationFilePath(), {QStringLiteral("--delete"), ours});
        rm << runProcess(QStringLiteral("rm"), {QStringLiteral("-rf"), theirs});
        QDir(ours).removeRecursively();
    }

    std::printf("median of %d: move copy %.2f s, cp -r %.2f s, cp -r + sync -f %.2f s\n", rounds, median(ours),
                median(cp), median(cpSync));
    std::printf("ratio move copy / cp -r: %.2f ; move copy / (cp -r + sync -f): %.2f\n", median(ours) / median(cp),
                median(ours) / median(cpSync));
    std::printf("median of %d: deletion of the old items %.2f s, rm -rf %.2f s, ratio %.2f\n", rounds, median(del),
                median(rm), median(del) / std::max(median(rm), 1e-6));
    return 0;
}
