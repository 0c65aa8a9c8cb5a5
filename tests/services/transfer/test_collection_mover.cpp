#include "services/transfer/collection_mover.h"
#include "support/test_env.h"
#include "utils/errors.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QtTest>

namespace ormelune {

namespace {

QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList filesUnder(const QString &root)
{
    QStringList out;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(root).relativeFilePath(it.next());
    out.sort();
    return out;
}

} // namespace

class TestCollectionMover : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { CollectionMover::setBeforeFileHookForTesting({}); }

    // New files are created under their own names, files already in the
    // target are replaced whole, and only what the copy created is listed
    // for taking back.
    void copiesIntoNewAndExistingFolders()
    {
        TestEnv env;
        env.initRoot(); // the confined deletion works only once the program knows its root
        const QString source = env.home() + "/ancien";
        const QString target = env.home() + "/nouveau d'été";
        TestEnv::writeFile(source + "/ormelune.db", "base");
        TestEnv::writeFile(source + "/photos/arbre/x.jpg", "nouvelle x");
        TestEnv::writeFile(source + "/photos/arbre/travaux/y.jpg", "y");
        TestEnv::writeFile(target + "/photos/arbre/x.jpg", "ancienne x, plus longue");
        TestEnv::writeFile(target + "/photos/arbre/garder.txt", "à garder");

        const auto plan = CollectionMover::planCollectionCopy(source, target);
        CollectionMover::Created created;
        std::atomic_bool cancelled{false};
        CollectionMover::copyAndVerify(plan, created, {}, cancelled);

        QCOMPARE(bytesOf(target + "/photos/arbre/x.jpg"), QByteArray("nouvelle x"));
        QCOMPARE(bytesOf(target + "/photos/arbre/travaux/y.jpg"), QByteArray("y"));
        QCOMPARE(filesUnder(target),
                 QStringList(
                     {"ormelune.db", "photos/arbre/garder.txt", "photos/arbre/travaux/y.jpg", "photos/arbre/x.jpg"}));
        QStringList listed = created.files;
        listed.sort();
        QCOMPARE(listed, QStringList({target + "/ormelune.db", target + "/photos/arbre/travaux/y.jpg"}));
        QCOMPARE(created.folders, QStringList{target + "/photos/arbre/travaux"});

        CollectionMover::removeCreated(created, target);
        QCOMPARE(filesUnder(target), QStringList({"photos/arbre/garder.txt", "photos/arbre/x.jpg"}));
    }

    // A failing disk in the middle of the copy takes back the new files and
    // folders and nothing else.
    void failureTakesBackOnlyWhatTheCopyMade()
    {
        TestEnv env;
        env.initRoot(); // the confined deletion works only once the program knows its root
        const QString source = env.home() + "/ancien";
        const QString target = env.home() + "/cible";
        for (int i = 0; i < 5; ++i)
            TestEnv::writeFile(source + QStringLiteral("/photos/arbre_%1/p.jpg").arg(i), "p");
        TestEnv::writeFile(target + "/photos/arbre_0/p.jpg", "déjà là");
        CollectionMover::setBeforeFileHookForTesting([](int index, const std::atomic_bool &) {
            if (index == 3)
                throw AppError::forGrower("Écriture impossible : disque plein");
        });
        const auto plan = CollectionMover::planCollectionCopy(source, target);
        CollectionMover::Created created;
        std::atomic_bool cancelled{false};
        QVERIFY_THROWS_EXCEPTION(AppError, CollectionMover::copyAndVerify(plan, created, {}, cancelled));
        QVERIFY(created.files.isEmpty());
        QCOMPARE(filesUnder(target), QStringList{"photos/arbre_0/p.jpg"});
        QCOMPARE(QDir(target + "/photos").entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{"arbre_0"});
    }
};

} // namespace ormelune

QTEST_GUILESS_MAIN(ormelune::TestCollectionMover)
#include "test_collection_mover.moc"
