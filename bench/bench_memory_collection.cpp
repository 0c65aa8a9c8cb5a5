// The collection the program's memory runs start on (bench/run_memory_limit.sh):
// a grower's collection of `trees` trees (a twentieth of the large
// generated one for every other count: species, pots, works, photos), with
// a picture file at every photo path, written where the program looks when
// HOME is `home` (<home>/Documents/Ormelune).
//
//   bench_memory_collection <home> [trees=100] [seed]
#include "collection_generator.h"

#include "storage/database_core.h"

#include <QCoreApplication>
#include <QDir>
#include <algorithm>
#include <cstdio>

int main(int argc, char **argv)
{
    using namespace ormelune;
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "bench_memory_collection <home> [trees=100] [seed]\n");
        return 2;
    }
    const QString root = QDir(QString::fromLocal8Bit(argv[1])).absoluteFilePath(QStringLiteral("Documents/Ormelune"));
    if (QDir(root).exists(QStringLiteral("ormelune.db"))) {
        std::fprintf(stderr, "%s already holds a collection\n", qPrintable(root));
        return 2;
    }
    qputenv("QT_LOGGING_RULES", "ormelune.info=false");
    qputenv("BONSAI_DATA_PATH", root.toUtf8());
    CollectionGenerator::Sizes sizes;
    const int trees = argc > 2 ? std::max(1, QByteArray(argv[2]).toInt()) : 100;
    sizes.especes = std::max(1, sizes.especes * trees / sizes.bonsais);
    sizes.pots = std::max(1, sizes.pots * trees / sizes.bonsais);
    sizes.travaux = sizes.travaux * trees / sizes.bonsais;
    sizes.photos = sizes.photos * trees / sizes.bonsais;
    sizes.bonsais = trees;
    if (argc > 3)
        sizes.seed = QByteArray(argv[3]).toUInt();
    int files = 0;
    {
        auto db = DatabaseCore::instance().database();
        CollectionGenerator::generate(*db, sizes);
        files = CollectionGenerator::writePictureFiles(*db, root);
    }
    DatabaseCore::instance().close();
    std::printf("%d trees, %d species, %d pots, %d works, %d photo rows (%d picture files) in %s\n", sizes.bonsais,
                sizes.especes, sizes.pots, sizes.travaux, sizes.photos, files, qPrintable(root));
    return 0;
}
