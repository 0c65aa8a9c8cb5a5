#include "storage/collection_lock.h"
#include "support/test_env.h"
#include "utils/errors.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QSysInfo>
#include <QtTest>
#include <csignal>
#include <unistd.h>

namespace ormelune {

namespace {

const char *const kHolderVariable = "ORMELUNE_TEST_LOCK_HOLDER";

// The other program: takes the lock of the root it is given, says so, and
// waits to be killed.
int holdLockUntilKilled(const QString &root)
{
    try {
        CollectionLock::acquire(root);
    } catch (const std::exception &) {
        return 3;
    }
    std::fputs("verrouillé\n", stdout);
    std::fflush(stdout);
    for (;;)
        ::pause();
}

} // namespace

// One running program per collection, across processes: a live holder
// refuses the second, a holder killed in a crash is taken over.
class TestCollectionLock : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { CollectionLock::release(); }

    void heldByAnotherProcessThenTakenOverAfterItsCrash()
    {
        TestEnv env;
        const QString root = env.home() + "/Ma collection";
        QProcess holder;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(kHolderVariable, root);
        holder.setProcessEnvironment(environment);
        holder.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(holder.waitForStarted());
        QByteArray said;
        // A busy machine may take a while to start the holder.
        QTRY_VERIFY_WITH_TIMEOUT((said += holder.readAllStandardOutput()).contains("verrouillé")
                                     || holder.state() != QProcess::Running,
                                 60000);
        QCOMPARE(holder.state(), QProcess::Running);

        try {
            CollectionLock::acquire(root);
            QFAIL("a second program took the lock of a collection in use");
        } catch (const AppError &e) {
            QVERIFY2(e.message().startsWith("❌ La collection « " + root
                                            + " » est déjà ouverte dans une autre fenêtre "
                                              "d’Ormelune (processus "
                                            + QString::number(holder.processId())),
                     qPrintable(e.message()));
        }

        ::kill(pid_t(holder.processId()), SIGKILL);
        QVERIFY(holder.waitForFinished());
        QVERIFY(QFileInfo::exists(CollectionLock::lockPath(root))); // left by the crash
        CollectionLock::acquire(root);
        CollectionLock::acquire(root); // already ours: nothing to do

        // Let go, the lock file goes with it.
        CollectionLock::release();
        QVERIFY(!QFileInfo::exists(CollectionLock::lockPath(root)));
    }

    // A lock file no running Ormelune holds (cut by a crash, or naming a
    // process that is gone or runs another program) is taken over; one that
    // names another computer is that computer's and is refused, untouched.
    void lockNoOrmeluneHoldsIsTakenOver_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("taken");
        const QByteArray host = QSysInfo::machineHostName().toUtf8();
        QTest::newRow("empty") << QByteArray() << true;
        QTest::newRow("garbage") << QByteArray("\x01\xff verrou abîmé\n\n") << true;
        QTest::newRow("process gone") << "99999999\normelune\n" + host + "\n" << true;
        QTest::newRow("another program") << "1\nsysteme\n" + host + "\n" << true;
        QTest::newRow("this very process, left before") << QByteArray::number(QCoreApplication::applicationPid()) + "\n"
                + QFileInfo(QCoreApplication::applicationFilePath()).fileName().toUtf8() + "\n" + host
                + "\n" << true;
        QTest::newRow("another computer") << QByteArray("99999999\normelune\nautre-ordinateur\n") << false;
    }
    void lockNoOrmeluneHoldsIsTakenOver()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, taken);
        TestEnv env;
        const QString root = env.home() + "/Ma collection";
        TestEnv::writeFile(CollectionLock::lockPath(root), content);
        try {
            CollectionLock::acquire(root);
            QVERIFY2(taken, "a lock held on another computer was taken over");
        } catch (const CollectionInUseError &e) {
            QVERIFY2(!taken, qPrintable(e.message()));
            QVERIFY2(e.message().contains("sur l’ordinateur « autre-ordinateur »"), qPrintable(e.message()));
            QFile kept(CollectionLock::lockPath(root));
            QVERIFY(kept.open(QIODevice::ReadOnly));
            QCOMPARE(kept.readAll(), content);
            return;
        }
        QVERIFY(CollectionLock::holds(root));
        QFile now(CollectionLock::lockPath(root));
        QVERIFY(now.open(QIODevice::ReadOnly));
        QVERIFY(now.readLine().startsWith(QByteArray::number(QCoreApplication::applicationPid()) + "\n"));
    }
};

} // namespace ormelune

int main(int argc, char **argv)
{
    using namespace ormelune;
    if (qEnvironmentVariableIsSet(kHolderVariable))
        return holdLockUntilKilled(qEnvironmentVariable(kHolderVariable));
    QCoreApplication app(argc, argv);
    TestCollectionLock test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_collection_lock.moc"
