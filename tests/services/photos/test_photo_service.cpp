#include "services/photos/photo_service.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

// The owner clean-ups remove every folder of the owner and nothing else.
class TestPhotoService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanAllForBonsaiTakesEveryEarlierNameOnly()
    {
        TestEnv env;
        const QString root = env.initRoot();
        const QString photos = root + "/photos/";
        TestEnv::writeFile(photos + "bonsai_u1_Chene/a.jpg", "x");
        TestEnv::writeFile(photos + "bonsai_u1_Chene_vert/faces/f.jpg", "x");
        TestEnv::writeFile(photos + "bonsai_u10_Autre/a.jpg", "keep");      // another uuid sharing a prefix
        TestEnv::writeFile(photos + "bonsai_u1.jpg", "keep");                // a file, not a folder
        TestEnv::writeFile(photos + "pot_u1_Pot/a.jpg", "keep");
        PhotoService::cleanAllForBonsai("u1");
        QVERIFY(!QFileInfo::exists(photos + "bonsai_u1_Chene"));
        QVERIFY(!QFileInfo::exists(photos + "bonsai_u1_Chene_vert"));
        QVERIFY(QFileInfo::exists(photos + "bonsai_u10_Autre/a.jpg"));
        QVERIFY(QFileInfo::exists(photos + "bonsai_u1.jpg"));
        QVERIFY(QFileInfo::exists(photos + "pot_u1_Pot/a.jpg"));
        QVERIFY(env.log().has(Log::Channel::Console, "🗑️ Supprimé : " + photos + "bonsai_u1_Chene"));

        PhotoService::cleanAllForPot("u1");
        QVERIFY(!QFileInfo::exists(photos + "pot_u1_Pot"));
        QVERIFY(env.log().has(Log::Channel::Console, "🗑️ Supprimé pot : "));
    }

    void cleanAllForTravailSearchesEveryDepth()
    {
        TestEnv env;
        const QString root = env.initRoot();
        const QString photos = root + "/photos/";
        TestEnv::writeFile(photos + "bonsai_b_A/travaux/travail_w1_A_Taille/p.jpg", "x");
        TestEnv::writeFile(photos + "bonsai_b_B/travaux/travail_w1_Taille/p.jpg", "x");   // naming after an import
        TestEnv::writeFile(photos + "bonsai_b_A/travaux/travail_w2_A_Taille/p.jpg", "keep");
        PhotoService::cleanAllForTravail("w1");
        QVERIFY(!QFileInfo::exists(photos + "bonsai_b_A/travaux/travail_w1_A_Taille"));
        QVERIFY(!QFileInfo::exists(photos + "bonsai_b_B/travaux/travail_w1_Taille"));
        QVERIFY(QFileInfo::exists(photos + "bonsai_b_A/travaux/travail_w2_A_Taille/p.jpg"));
        QVERIFY(env.log().has(Log::Channel::Console, "🗑️ Supprimé travail : "));
    }

    // A link in the photo tree that points outside it is neither followed nor
    // removed through; what it points at survives.
    void linksLeadingOutAreLeftAlone()
    {
        TestEnv env;
        const QString root = env.initRoot();
        const QString photos = root + "/photos/";
        TestEnv::writeFile(env.home() + "/precious/travail_w1_x/keep.jpg", "precious");
        QDir().mkpath(photos);
        QVERIFY(QFile::link(env.home() + "/precious", photos + "bonsai_b_A"));
        QVERIFY(QFile::link(env.home() + "/precious/travail_w1_x", photos + "bonsai_u1_Link"));
        PhotoService::cleanAllForTravail("w1");
        PhotoService::cleanAllForBonsai("u1");
        QCOMPARE(QFileInfo(env.home() + "/precious/travail_w1_x/keep.jpg").size(), 8);
    }
};

QTEST_GUILESS_MAIN(TestPhotoService)
#include "test_photo_service.moc"
