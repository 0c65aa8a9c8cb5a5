/*
 * Encodes small generated pictures to bytes, reads them back with Qt's own reader and compares.
 * The first two table-driven tests settle which format is picked, from a file name or from the
 * kind of the source. The later ones put a picture through encode() and decode the result. An
 * empty byte array stands for failure throughout, with the reason in the error string, and an
 * empty format name means there is no writer for it.
 */
#include "services/photos/picture_encoder.h"
#include "support/image_fixtures.h"

#include <QBuffer>
#include <QImageReader>
#include <QtTest>

namespace ormelune {

using namespace ImageFixtures;

class TestPictureEncoder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The suffix is matched without regard to case, and just the last one counts: "a.b.JPEG" gives
    // "jpeg". Aliases fold to one name, so "jfif" is also "jpeg" and "tif" is "tiff", while "dib"
    // stays apart from "bmp".
    void formatFollowsTheFileName_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("format"); // empty: nothing writes it
        QTest::newRow("jpg") << "photo_1.jpg" << QByteArray("jpeg");
        QTest::newRow("JPEG") << "a.b.JPEG" << QByteArray("jpeg");
        QTest::newRow("jfif") << "x.jfif" << QByteArray("jpeg");
        QTest::newRow("png") << "x.png" << QByteArray("png");
        QTest::newRow("webp") << "x.WebP" << QByteArray("webp");
        QTest::newRow("tif") << "x.tif" << QByteArray("tiff");
        QTest::newRow("tiff") << "x.tiff" << QByteArray("tiff");
        QTest::newRow("bmp") << "x.bmp" << QByteArray("bmp");
        QTest::newRow("dib") << "x.dib" << QByteArray("dib");
        QTest::newRow("ico") << "x.ico" << QByteArray("ico");
        QTest::newRow("tga") << "x.tga" << QByteArray("tga");
        QTest::newRow("gif") << "x.gif" << QByteArray();
        QTest::newRow("svg") << "x.svg" << QByteArray();
        QTest::newRow("no extension") << "photo" << QByteArray();
    }
    void formatFollowsTheFileName()
    {
        QFETCH(QString, fileName);
        QFETCH(QByteArray, format);
        QCOMPARE(PictureEncoder::formatForFileName(fileName), format);
        // The extension offered for a format must lead back to that same format, or a file saved
        // under it would be taken for another kind. Rows with an empty format have no extension to
        // try.
        if (!format.isEmpty())
            QCOMPARE(PictureEncoder::formatForFileName("x." + PictureEncoder::extensionFor(format)), format);
    }

    // A source kind that cannot be written, such as gif, falls back to png, and so does an empty
    // kind. Unlike formatForFileName(), this lookup gives a usable format for both of those.
    void sourcesGiveTheirOwnKindElsePng_data()
    {
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<QByteArray>("format");
        QTest::newRow("jpeg") << QByteArray("jpeg") << QByteArray("jpeg");
        QTest::newRow("webp") << QByteArray("webp") << QByteArray("webp");
        QTest::newRow("tiff") << QByteArray("tiff") << QByteArray("tiff");
        QTest::newRow("bmp") << QByteArray("bmp") << QByteArray("bmp");
        QTest::newRow("ico") << QByteArray("ico") << QByteArray("ico");
        QTest::newRow("gif") << QByteArray("gif") << QByteArray("png");
        QTest::newRow("unknown") << QByteArray() << QByteArray("png");
    }
    void sourcesGiveTheirOwnKindElsePng()
    {
        QFETCH(QByteArray, source);
        QFETCH(QByteArray, format);
        QCOMPARE(PictureEncoder::formatForSource(source), format);
    }

    // What is written reads back as that kind, the right way up, with its
    // transparency where the kind has one.
    void writesEachKind_data()
    {
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<bool>("alpha");
        for (const char *f : {"jpeg", "png", "webp", "tiff", "bmp", "dib", "tga"})
            QTest::newRow(f) << QByteArray(f) << false;
        // A shorter list than the one above: jpeg has no transparency to check, and bmp and dib
        // are tried as opaque pictures only.
        for (const char *f : {"png", "webp", "tiff", "tga"})
            QTest::newRow(qPrintable(QString(f) + " with alpha")) << QByteArray(f) << true;
    }
    void writesEachKind()
    {
        QFETCH(QByteArray, format);
        QFETCH(bool, alpha);
        QImage image = marked(40, 20);
        if (alpha) {
            // The format needs an alpha channel before the pixel is set, otherwise the zero alpha
            // would be lost. Pixel (39, 19) is the bottom right corner of the 40 by 20 picture,
            // well away from the top left quarter that redQuarter() must find.
            image = image.convertToFormat(QImage::Format_ARGB32);
            image.setPixelColor(39, 19, QColor(0, 0, 0, 0));
        }
        QString error;
        QByteArray bytes = PictureEncoder::encode(image, format, &error);
        QVERIFY2(!bytes.isEmpty(), qPrintable(error));
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        // TGA and DIB have no signature: they are read by their name.
        const bool named = format == "tga" || format == "dib";
        // An empty format lets the reader detect the kind from the bytes, so reader.format() shows
        // what was really written. It is asked before read(), while the buffer is still at its
        // start.
        QImageReader reader(&buffer, named ? format : QByteArray());
        if (!named)
            QCOMPARE(reader.format(), format);
        const QImage back = reader.read();
        QCOMPARE(back.size(), QSize(40, 20));
        QCOMPARE(redQuarter(back), QStringLiteral("tl"));
        if (alpha)
            QCOMPARE(back.pixelColor(39, 19).alpha(), 0);
        // Images in different pixel formats never compare equal in Qt, so both sides are brought
        // to ARGB32 and the comparison is about the pixels alone.
        if (format == "webp") // lossless
            QCOMPARE(back.convertToFormat(QImage::Format_ARGB32), image.convertToFormat(QImage::Format_ARGB32));
    }

    // Text chunks with keys the PNG writer refuses (read as they were from a
    // damaged file) must not cost the picture.
    void refusedMetadataIsLeftOut()
    {
        QImage image = marked(16, 16);
        // A lone space is the refused key. The ordinary key set after it means the writer has
        // acceptable text to handle in the same picture.
        image.setText(QStringLiteral(" "), QStringLiteral("clé vide"));
        image.setText(QStringLiteral("Auteur"), QStringLiteral("Moi"));
        QString error;
        const QByteArray bytes = PictureEncoder::encode(image, "png", &error);
        QVERIFY2(!bytes.isEmpty(), qPrintable(error));
        const QImage back = QImage::fromData(bytes, "PNG");
        QCOMPARE(redQuarter(back), QStringLiteral("tl"));
        // The picture is checked first, then the absence of the key: dropping the text is
        // accepted, losing the pixels is not.
        QVERIFY(!back.textKeys().contains(QStringLiteral(" ")));
    }

    // Two different causes give the same empty result: a format without a writer, and a null image
    // asked for in a format that does have one.
    void refusesWhatItCannotWrite()
    {
        QString error;
        QVERIFY(PictureEncoder::encode(marked(8, 8), "gif", &error).isEmpty());
        QVERIFY(!error.isEmpty());
        QVERIFY(PictureEncoder::encode(QImage(), "png", &error).isEmpty());
        QVERIFY(!error.isEmpty());
    }
};

} // namespace ormelune

QTEST_MAIN(ormelune::TestPictureEncoder)
#include "test_picture_encoder.moc"
