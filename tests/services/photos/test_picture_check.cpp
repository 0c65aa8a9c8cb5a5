#include "services/photos/picture_check.h"
#include "support/image_fixtures.h"
#include "support/test_env.h"
#include "utils/errors.h"

#include <QBuffer>
#include <QImageWriter>
#include <QtTest>

namespace ormelune {

// Whether a chosen file may be stored as a picture: only when it decodes
// whole, whatever its name says.
class TestPictureCheck : public QObject
{
    Q_OBJECT

public:
    static QImage detailed() { return ImageFixtures::detailed(160, 120); }
    static QByteArray progressiveJpeg()
    {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setProgressiveScanWrite(true);
        writer.write(detailed());
        return bytes;
    }

private Q_SLOTS:
    void refusesWhatDoesNotDecodeWhole_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason"); // empty: taken

        const QByteArray jpeg = ImageFixtures::jpeg(detailed());
        const QByteArray png = ImageFixtures::png(detailed());
        QTest::newRow("whole jpeg") << "photo.jpg" << jpeg << "";
        QTest::newRow("whole png under a jpeg name") << "photo.jpg" << png << "";
        const QByteArray progressive = progressiveJpeg();
        QTest::newRow("progressive jpeg") << "prog.jpg" << progressive << "";
        QTest::newRow("progressive jpeg cut short") << "prog.jpg" << progressive.left(progressive.size() * 6 / 10)
                                                    << "« prog.jpg » est une image incomplète ou endommagée";
        QTest::newRow("jpeg cut short") << "coupee.jpg" << jpeg.left(jpeg.size() * 6 / 10)
                                        << "« coupee.jpg » est une image incomplète ou endommagée";
        QTest::newRow("jpeg without its end mark")
            << "fin.jpg" << jpeg.left(jpeg.size() - 2) << "« fin.jpg » est une image incomplète ou endommagée";
        QTest::newRow("png cut short") << "coupee.png" << png.left(png.size() * 6 / 10)
                                       << "« coupee.png » est une image incomplète ou endommagée";
        QTest::newRow("text named jpg") << "texte.jpg" << QByteArray("Ceci n’est pas une photo.\n")
                                        << "« texte.jpg » n’est pas une image lisible";
        QTest::newRow("empty file") << "vide.jpg" << QByteArray() << "« vide.jpg » est un fichier vide";
        QTest::newRow("pdf named jpg") << "doc.jpg" << QByteArray("%PDF-1.4\n1 0 obj\n<<>>\nendobj\n%%EOF\n")
                                       << "« doc.jpg » n’est pas une image lisible";
        QTest::newRow("text named heic") << "photo.heic" << QByteArray("pas une photo")
                                         << "« photo.heic » n’est pas une image lisible";
    }
    void refusesWhatDoesNotDecodeWhole()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        TestEnv env;
        const QString path = TestEnv::writeFile(env.home() + "/" + name, bytes);
        QCOMPARE(PictureCheck::refusal(path).value_or(QString()), reason);
        if (reason.isEmpty())
            return;
        try {
            PictureCheck::require(path);
            QFAIL("taken");
        } catch (const AppError &e) {
            QVERIFY(e.isForGrower());
            QCOMPARE(e.reason(), reason);
        }
    }

    void missingFileIsToldAsSuch()
    {
        TestEnv env;
        QCOMPARE(PictureCheck::refusal(env.home() + "/partie.jpg").value_or(QString()),
                 QString("la photo choisie est introuvable (« partie.jpg »), choisissez-la de nouveau"));
    }
};

} // namespace ormelune

QTEST_GUILESS_MAIN(ormelune::TestPictureCheck)
#include "test_picture_check.moc"
