#include "services/transfer/collection_mover.h"
#include "services/transfer/interrupted_move.h"
#include "services/transfer/old_root_emptying.h"
#include "storage/collection_lock.h"
#include "support/test_env.h"

#include <QDir>
#include <QDirIterator>
#include <QLockFile>
#include <QtTest>

namespace ormelune {

namespace {

// What a start says, read once or kept in view, nothing being asked.
std::optional<QString> settled()
{
    const InterruptedMove::Settled settled = InterruptedMove::settle({});
    const QStringList said = settled.told + settled.notices;
    if (said.isEmpty())
        return std::nullopt;
    return said.join("\n\n");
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

// A root whose collection was being copied into `target` when the program
// was killed: the pointer in the root, the mark and part of the copy in the
// target.
struct KilledMove
{
    TestEnv env;
    QString root = env.initRoot();
    QString target = env.home() + "/Disque externe/Ma collection";

    KilledMove(const QStringList &entries, bool targetCreated)
    {
        TestEnv::writeFile(root + "/ormelune.db", "whole database");
        TestEnv::writeFile(root + "/photos/bonsai_b1_Pin/p1.jpg", "p1");
        TestEnv::writeFile(root + "/photos/bonsai_b1_Pin/p2.jpg", "p2");
        QDir().mkpath(target);
        InterruptedMove::pointTo(root, target, entries, targetCreated);
        InterruptedMove::markUnfinished(target, root, entries, targetCreated);
        TestEnv::writeFile(target + "/ormelune.db", "whole database");
        TestEnv::writeFile(target + "/photos/bonsai_b1_Pin/p1.jpg", "p1");
    }
    ~KilledMove() { CollectionLock::release(); }
};

} // namespace

class TestInterruptedMove : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { CollectionMover::setStepHookForTesting({}); }

    // The half copy goes from its target, with its mark and the stale lock;
    // a target the move made goes too, one that was there stays with what
    // else it held. The collection, untouched, is told to be whole.
    void halfCopyIsTakenAwayAndTold_data()
    {
        QTest::addColumn<bool>("targetCreated");
        QTest::newRow("a folder the move made") << true;
        QTest::newRow("a folder that was there") << false;
    }
    void halfCopyIsTakenAwayAndTold()
    {
        QFETCH(bool, targetCreated);
        KilledMove m({"ormelune.db", "photos"}, targetCreated);
        if (!targetCreated)
            TestEnv::writeFile(m.target + "/mes notes.txt", "à garder");
        const QStringList rootBefore = filesUnder(m.root);

        const std::optional<QString> told = settled();

        QVERIFY(told);
        QVERIFY2(told->startsWith("Le déplacement de votre collection vers « " + m.target
                                  + " », commencé le 15/03/2026 à 10:00, a été interrompu avant la fin de la copie"),
                 qPrintable(*told));
        QVERIFY2(told->contains("La copie inachevée a été retirée de ce dossier. Votre collection est complète et "
                                "toujours dans « "
                                + m.root + " »"),
                 qPrintable(*told));
        QCOMPARE(QFileInfo::exists(m.target), !targetCreated);
        if (!targetCreated)
            QCOMPARE(filesUnder(m.target), QStringList{"mes notes.txt"});
        QStringList rootAfter = rootBefore;
        rootAfter.removeAll(InterruptedMove::pointerName());
        QCOMPARE(filesUnder(m.root), rootAfter);
        QVERIFY(!CollectionLock::holds(m.target));

        // Nothing is left to say at the next start.
        QVERIFY(!settled());
    }

    // What the mark does not name stays, and a name that steps out of the
    // target is never followed.
    void onlyTheEntriesTheMarkNamesGo()
    {
        KilledMove m({"photos", "../Disque externe", "/", ".."}, false);
        TestEnv::writeFile(m.env.home() + "/Disque externe/voisin.txt", "à garder");

        QVERIFY(settled());

        QCOMPARE(filesUnder(m.target), QStringList{"ormelune.db"});
        QVERIFY(QFileInfo::exists(m.env.home() + "/Disque externe/voisin.txt"));
    }

    // Cases where nothing is taken away. A copy that had not begun is told,
    // and a missing target is told in view until the grower closes it.
    void nothingIsTakenAway_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<bool>("pointerStays");
        QTest::newRow("no mark: nothing was copied yet") << "unmarked" << false;
        QTest::newRow("a mark of a move from another folder") << "other source" << true;
        QTest::newRow("the target's disk not plugged in") << "missing" << true;
        QTest::newRow("the target open in another program") << "in use" << true;
        QTest::newRow("no database at the root") << "no database" << true;
        QTest::newRow("a pointer naming the collection itself") << "itself" << false;
    }
    void nothingIsTakenAway()
    {
        QFETCH(QString, situation);
        QFETCH(bool, pointerStays);
        const bool noticed = situation == "missing";
        const bool told = situation == "unmarked";
        KilledMove m({"ormelune.db", "photos"}, true);
        std::unique_ptr<QLockFile> other;
        if (situation == "unmarked") {
            InterruptedMove::pointTo(m.root, m.target); // before the copy began
            QFile::remove(m.target + "/" + InterruptedMove::markName());
        } else if (situation == "other source") {
            InterruptedMove::markUnfinished(m.target, m.env.home() + "/autre", {"ormelune.db", "photos"}, true);
        } else if (situation == "missing") {
            QVERIFY(QDir(m.env.home() + "/Disque externe").removeRecursively());
        } else if (situation == "in use") {
            other = std::make_unique<QLockFile>(CollectionLock::lockPath(m.target));
            other->setStaleLockTime(0);
            QVERIFY(other->tryLock(0));
        } else if (situation == "itself") {
            InterruptedMove::pointTo(m.root, m.root);
            InterruptedMove::markUnfinished(m.root, m.root, {"ormelune.db", "photos"}, false);
        } else {
            QFile::remove(m.root + "/ormelune.db");
        }
        const QStringList targetBefore = filesUnder(m.target);
        QStringList rootBefore = filesUnder(m.root);

        const InterruptedMove::Settled said = InterruptedMove::settle({});
        QCOMPARE(said.told.size(), told ? 1 : 0);
        if (told)
            QVERIFY2(said.told.first().contains("Rien n’a été copié."), qPrintable(said.told.first()));
        QCOMPARE(said.notices.size(), noticed ? 1 : 0);

        QCOMPARE(filesUnder(m.target), targetBefore);
        QCOMPARE(QFileInfo::exists(m.root + "/" + InterruptedMove::pointerName()), pointerStays);
        if (!pointerStays)
            rootBefore.removeAll(InterruptedMove::pointerName());
        QCOMPARE(filesUnder(m.root), rootBefore);
    }

    // While the copy runs its target is marked with its source and the
    // source names the target; the mark goes with the copy's last file on
    // the disk (the pointer with the switch), both with a copy that failed
    // and was taken back.
    void theCopyIsMarkedUntilItIsWhole_data()
    {
        QTest::addColumn<bool>("fails");
        QTest::newRow("copy that goes through") << false;
        QTest::newRow("copy that fails") << true;
    }
    void theCopyIsMarkedUntilItIsWhole()
    {
        QFETCH(bool, fails);
        TestEnv env;
        env.initRoot();
        const QString source = env.home() + "/ancien";
        const QString target = env.home() + "/nouveau";
        TestEnv::writeFile(source + "/ormelune.db", "base");
        TestEnv::writeFile(source + "/photos/a/1.jpg", "1");
        TestEnv::writeFile(source + "/photos/a/2.jpg", "2");
        QStringList seen;
        CollectionMover::setStepHookForTesting([&](const char *step) {
            seen << QString("%1: %2, %3")
                        .arg(QString::fromUtf8(step), InterruptedMove::unfinishedSource(target).value_or("-"),
                             QFileInfo::exists(source + "/" + InterruptedMove::pointerName()) ? "pointé" : "-");
        });
        CollectionMover::setBeforeFileHookForTesting([&](int index, const std::atomic_bool &) {
            if (fails && index == 2)
                throw AppError::forGrower("Écriture impossible : disque plein");
        });
        auto plan = CollectionMover::planCollectionCopy(source, target);
        plan.targetCreated = true;
        CollectionMover::Created created;
        std::atomic_bool cancelled{false};
        if (fails)
            QVERIFY_THROWS_EXCEPTION(AppError, CollectionMover::copyAndVerify(plan, created, {}, cancelled));
        else
            CollectionMover::copyAndVerify(plan, created, {}, cancelled);
        CollectionMover::setBeforeFileHookForTesting({});

        QStringList expected{"source marquée: -, pointé", "cible marquée: " + source + ", pointé"};
        if (!fails)
            expected << "copie écrite: " + source + ", pointé"
                     << "cible terminée: -, pointé";
        QCOMPARE(seen, expected);
        // A whole copy stays pointed at until the caller switches to it.
        QCOMPARE(QFileInfo::exists(source + "/" + InterruptedMove::pointerName()), !fails);
        QVERIFY(!InterruptedMove::unfinishedSource(target));
        QCOMPARE(QFileInfo::exists(target), !fails);
        if (!fails)
            QCOMPARE(filesUnder(target), QStringList({"ormelune.db", "photos/a/1.jpg", "photos/a/2.jpg"}));
    }
};

} // namespace ormelune

QTEST_GUILESS_MAIN(ormelune::TestInterruptedMove)
#include "test_interrupted_move.moc"
