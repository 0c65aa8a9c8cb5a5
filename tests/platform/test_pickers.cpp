#include "platform/pickers.h"
#include "support/test_env.h"

#include <QDir>
#include <QStandardPaths>
#include <QtTest>

namespace ormelune {

using Kind = Pickers::Request::Kind;

namespace {

QString lastStart()
{
    const auto seen = Pickers::requestsSeen();
    return seen.isEmpty() ? QString() : seen.last().startFolder;
}

void pick(Kind kind)
{
    switch (kind) {
    case Kind::Folder: Pickers::pickFolder("Choisir un dossier"); return;
    case Kind::Files: Pickers::pickFiles("Importer un PDF", {"pdf"}, true); return;
    case Kind::Images: Pickers::pickImages(false); return;
    }
}

} // namespace

class TestPickers : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { Pickers::clearQueuedAnswers(); }
    void cleanup()
    {
        Pickers::clearQueuedAnswers();
        Pickers::setFolderMemory({}, {});
    }

    // Each kind of pick opens where its last pick was made; a folder that
    // has gone since gives way to the usual one, else to the home folder,
    // never to a path the dialog would show as a file name.
    void startFolder_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("picked");    // under home; what the last pick of that kind gave
        QTest::addColumn<QString>("usual");     // the known folder of that kind, made under home when not empty
        QTest::addColumn<bool>("removePicked"); // the last folder is gone before the next pick
        QTest::addColumn<QString>("expected");  // under home

        QTest::newRow("picture, first time, no Pictures") << Kind::Images << ""
                                                          << "" << false << "";
        QTest::newRow("picture, first time") << Kind::Images << ""
                                             << "Pictures" << false << "Pictures";
        QTest::newRow("picture, last folder") << Kind::Images << "Photos/2024/a.jpg"
                                              << "Pictures" << false << "Photos/2024";
        QTest::newRow("picture, last folder gone") << Kind::Images << "Photos/2024/a.jpg"
                                                   << "Pictures" << true << "Pictures";
        QTest::newRow("picture, both gone") << Kind::Images << "Photos/2024/a.jpg"
                                            << "" << true << "";
        QTest::newRow("file, first time") << Kind::Files << ""
                                          << "Documents" << false << "Documents";
        QTest::newRow("file, last folder") << Kind::Files << "Revues/n1.pdf"
                                           << "Documents" << false << "Revues";
        QTest::newRow("folder, first time") << Kind::Folder << ""
                                            << "" << false << "";
        QTest::newRow("folder, last one") << Kind::Folder << "Sauvegardes"
                                          << "" << false << "Sauvegardes";
    }

    void startFolder()
    {
        QFETCH(Kind, kind);
        QFETCH(QString, picked);
        QFETCH(QString, usual);
        QFETCH(bool, removePicked);
        QFETCH(QString, expected);
        TestEnv env;
        const QDir home(env.home());
        // The test world's home holds Documents/ already; only what a row names stays.
        for (const QString &known : {QStringLiteral("Documents"), QStringLiteral("Pictures")})
            if (known != usual)
                QDir(home.filePath(known)).removeRecursively();
        if (!usual.isEmpty())
            QVERIFY(home.mkpath(usual));
        if (!picked.isEmpty()) {
            const QString path = home.filePath(picked);
            if (kind == Kind::Folder)
                QVERIFY(home.mkpath(picked));
            else
                TestEnv::writeFile(path, "x");
            Pickers::queueAnswer(QStringList{path});
            pick(kind);
            if (removePicked)
                QVERIFY(QDir(kind == Kind::Folder ? path : QFileInfo(path).absolutePath()).removeRecursively());
        }
        Pickers::queueAnswer(std::nullopt);
        pick(kind);
        QCOMPARE(lastStart(), QDir::cleanPath(home.filePath(expected)));
        QVERIFY(QFileInfo(lastStart()).isDir());
    }

    // A cancelled pick keeps the folder of the last pick; each kind keeps its own.
    void kindsKeepTheirOwnFolder()
    {
        TestEnv env;
        const QString photos = TestEnv::writeFile(env.home() + "/Photos/a.jpg", "x");
        const QString revue = TestEnv::writeFile(env.home() + "/Revues/r.pdf", "x");
        Pickers::queueAnswer(QStringList{photos});
        pick(Kind::Images);
        Pickers::queueAnswer(QStringList{revue});
        pick(Kind::Files);
        Pickers::queueAnswer(std::nullopt);
        pick(Kind::Images);
        Pickers::queueAnswer(std::nullopt);
        pick(Kind::Images);
        QCOMPARE(lastStart(), env.home() + "/Photos");
        Pickers::queueAnswer(std::nullopt);
        pick(Kind::Files);
        QCOMPARE(lastStart(), env.home() + "/Revues");
    }

    // The folders go through the memory the program installs (its settings),
    // so a new start opens where the last one left off.
    void folderMemoryIsUsed()
    {
        TestEnv env;
        QHash<QString, QString> stored{{"images", env.home()}};
        Pickers::setFolderMemory([&stored](const QString &key) { return stored.value(key); },
                                 [&stored](const QString &key, const QString &folder) { stored.insert(key, folder); });
        Pickers::queueAnswer(std::nullopt);
        pick(Kind::Images);
        QCOMPARE(lastStart(), env.home());
        const QString photo = TestEnv::writeFile(env.home() + "/Jardin/p.jpg", "x");
        Pickers::queueAnswer(QStringList{photo});
        pick(Kind::Images);
        QCOMPARE(stored.value("images"), env.home() + "/Jardin");
    }

    void titleSaysOneOrSeveralPictures()
    {
        Pickers::queueAnswer(std::nullopt);
        Pickers::pickImages(false);
        Pickers::queueAnswer(std::nullopt);
        Pickers::pickImages(true);
        const auto seen = Pickers::requestsSeen();
        QCOMPARE(seen.size(), 2);
        QCOMPARE(seen[0].title, "Choisir une photo");
        QVERIFY(!seen[0].multiple);
        QCOMPARE(seen[1].title, "Choisir des photos");
        QVERIFY(seen[1].multiple);
    }
};

} // namespace ormelune

QTEST_MAIN(ormelune::TestPickers)
#include "test_pickers.moc"
