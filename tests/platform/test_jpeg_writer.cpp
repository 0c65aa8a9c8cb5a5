/*
 * Encodes small images with JpegWriter and judges both the bytes it returns, for their sampling
 * and quantizers, and the picture Qt decodes from them, for colour, size, profile and resolution.
 * The colour test runs once for each source pixel format, on stripes that lose their hues as soon
 * as colour is stored at half width. Input that cannot be written must give empty bytes and an
 * error text.
 */
#include "platform/jpeg_writer.h"
#include "support/image_fixtures.h"

#include <QColorSpace>
#include <QtTest>

namespace ormelune {

using namespace ImageFixtures;

namespace {

// One-pixel red and blue columns: halved colour turns them into purple.
QImage stripes(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int x = 0; x < w; ++x)
        for (int y = 0; y < h; ++y)
            image.setPixel(x, y, x % 2 ? qRgb(220, 20, 20) : qRgb(20, 20, 220));
    return image;
}

} // namespace

class TestJpegWriter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void keepsFullColourAtTopQuality_data()
    {
        QTest::addColumn<QImage>("image");
        QTest::newRow("rgb32") << stripes(33, 17);
        QTest::newRow("argb32") << stripes(33, 17).convertToFormat(QImage::Format_ARGB32);
        QTest::newRow("rgb888") << stripes(33, 17).convertToFormat(QImage::Format_RGB888);
        QTest::newRow("indexed") << stripes(33, 17).convertToFormat(QImage::Format_Indexed8);
    }
    void keepsFullColourAtTopQuality()
    {
        QFETCH(QImage, image);
        QString error;
        const QByteArray bytes = JpegWriter::encode(image, 100, &error);
        QVERIFY2(!bytes.isEmpty(), qPrintable(error));
        QCOMPARE(jpegSampling(bytes), QStringLiteral("4:4:4"));
        // A quantizer of 1 divides nothing away, so the loss that remains comes from rounding.
        QCOMPARE(jpegLargestQuantizer(bytes), 1);
        const QImage back = QImage::fromData(bytes, "JPEG");
        QCOMPARE(back.size(), image.size());
        // Even columns are blue and odd ones red: 0 and 1 compare neighbours, while 16 and 31 fall
        // in other 8-pixel blocks.
        for (int x : {0, 1, 16, 31}) {
            const QColor c = back.pixelColor(x, 8);
            const QColor want = image.pixelColor(x, 8);
            QVERIFY2(std::abs(c.red() - want.red()) < 12 && std::abs(c.blue() - want.blue()) < 12,
                     qPrintable(QString("column %1: %2").arg(x).arg(c.name())));
        }
    }

    void greyStaysGreyAndProfileTravels()
    {
        QImage grey(20, 10, QImage::Format_Grayscale8);
        grey.fill(128);
        const QByteArray g = JpegWriter::encode(grey);
        QCOMPARE(jpegSampling(g), QStringLiteral("gray"));
        QCOMPARE(qGray(QImage::fromData(g).pixel(3, 3)), 128);

        QImage wide = stripes(16, 16);
        wide.setColorSpace(QColorSpace::DisplayP3);
        wide.setDotsPerMeterX(11811); // 300 dpi
        wide.setDotsPerMeterY(11811);
        const QImage back = QImage::fromData(JpegWriter::encode(wide));
        QCOMPARE(back.colorSpace(), QColorSpace(QColorSpace::DisplayP3));
        // 11811 × 0.0254 is 299.9994, so the value has to be rounded before it can equal 300.
        QCOMPARE(qRound(back.dotsPerMeterX() * 0.0254), 300);
    }

    void refusesWhatItCannotWrite()
    {
        QString error;
        QVERIFY(JpegWriter::encode(QImage(), 100, &error).isEmpty());
        QVERIFY(!error.isEmpty());
        // JPEG stops at 65,535 pixels a side.
        QVERIFY(JpegWriter::encode(QImage(70000, 1, QImage::Format_RGB32), 100, &error).isEmpty());
        QVERIFY(!error.isEmpty());
    }
};

} // namespace ormelune

// moc writes the meta-object of a Q_OBJECT class declared in a .cpp to the .moc file included
// below; without that include the program would not link.
QTEST_MAIN(ormelune::TestJpegWriter)
#include "test_jpeg_writer.moc"
