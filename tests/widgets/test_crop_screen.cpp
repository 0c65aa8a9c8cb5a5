/*
 * Opens the crop screen on a picture given as bytes or as a file, waits for its decoding, moves
 * the frame by mouse, keys or setCropRect(), then confirms and reads back what the callback
 * received. The harness holds the window, the answer and the number of answers; a failure shows in
 * the snack bar instead and gives no answer. Marked pictures, red in one quarter, tell whether the
 * right part came out the right way up. A crop also leaves a temporary copy on disk, which some
 * tests list.
 */
#include "services/photos/app_image_provider.h"
#include "services/photos/picture_encoder.h"
#include "storage/work_folder.h"
#include "support/background_work.h"
#include "support/image_fixtures.h"
#include "support/screenshots.h"
#include "support/test_env.h"
#include "widgets/app_theme.h"
#include "widgets/crop_screen.h"
#include "widgets/navigator.h"
#include "widgets/screen_page.h"
#include "widgets/snack_bar.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QImageReader>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QToolButton>
#include <QtTest>

namespace ormelune {

using namespace ImageFixtures;

namespace {

// One window with a navigator and a first page, the crop screen pushed on it.
struct Harness
{
    Navigator nav;
    // Tells "no answer yet" from "answered with nothing", since `result` is empty in both cases.
    int results = 0;
    std::optional<QByteArray> result;
    // Set by the constructor. After an answer the tests use it just as an address to compare with
    // the current page.
    CropScreen *screen = nullptr;

    // With no ratio given the screen starts at 4:3. The default window leaves a body of 800 by 600
    // under the 56 px app bar.
    Harness(const QByteArray &bytes, std::optional<double> ratio = std::nullopt, QSize window = QSize(800, 656))
    {
        // The window comes first: the screen is opened from the navigator's current page, which
        // show() pushes.
        show(window);
        screen = CropScreen::open(nav.currentPage(), bytes, QStringLiteral("test"), ratio, collect());
    }
    // The crop screen given a file, as the viewer opens it.
    explicit Harness(const QString &file)
    {
        show(QSize(800, 656));
        screen = CropScreen::openFile(nav.currentPage(), file, QStringLiteral("test"), std::nullopt, collect());
    }
    void show(QSize window)
    {
        nav.push(new ScreenPage(QStringLiteral("Accueil")));
        nav.resize(window);
        nav.show();
        QVERIFY(QTest::qWaitForWindowExposed(&nav));
    }
    // The lambda keeps a pointer to this harness, so a harness must not be copied or moved once
    // its screen is open.
    CropScreen::ResultCallback collect()
    {
        return [this](const std::optional<QByteArray> &bytes) {
            ++results;
            result = bytes;
        };
    }
    // The decoded picture is delivered through the event loop, which QTRY_VERIFY keeps running.
    // Reading the crop rectangle or cropping with success comes after this.
    void waitReady() { QTRY_VERIFY(screen->isReady()); }
    QToolButton *button(const char *name) { return screen->findChild<QToolButton *>(QLatin1String(name)); }
    // Without a bar the text is empty, so a test that polls for a message simply goes on waiting.
    QString snack()
    {
        auto *bar = SnackBar::find(&nav);
        return bar ? bar->text() : QString();
    }
};

// An uncompressed true-colour TGA (version 2), rows stored bottom-up (the
// usual layout).
QByteArray tga(const QImage &image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    // The 18-byte header, all zero but for the fields set below. Byte 17 stays 0, which puts the
    // origin at the bottom left and is why the rows are written from the last one up.
    QByteArray out(18, '\0');
    out[2] = 2;
    // Width and height are 16-bit numbers, low byte first: a width of 40 is written as 40, 0.
    out[12] = char(rgb.width() & 0xFF);
    out[13] = char(rgb.width() >> 8);
    out[14] = char(rgb.height() & 0xFF);
    out[15] = char(rgb.height() >> 8);
    out[16] = 24;
    for (int y = rgb.height() - 1; y >= 0; --y)
        for (int x = 0; x < rgb.width(); ++x) {
            const QRgb p = rgb.pixel(x, y);
            // TGA stores its 24-bit pixels as blue, green, red.
            out += char(qBlue(p));
            out += char(qGreen(p));
            out += char(qRed(p));
        }
    // The 26-byte footer of version 2: two 4-byte offsets left at zero, as there is no extension
    // or developer area, then the 17 characters of the signature and a closing zero.
    out += QByteArray(8, '\0') + QByteArray("TRUEVISION-XFILE.", 17) + '\0';
    return out;
}

// The checksum PNG puts at the end of each chunk, worked out bit by bit: the register starts with
// all bits set and is inverted at the end.
quint32 crc32(const QByteArray &data)
{
    quint32 crc = 0xFFFFFFFFu;
    for (char c : data) {
        crc ^= uchar(c);
        // One turn for each bit of the byte. The subtraction gives a mask of all ones when the
        // lowest bit is set and zero otherwise, so the polynomial is applied without a branch.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A PNG carrying a text chunk whose key ("  ") the PNG writer refuses.
QByteArray pngWithBadText(const QImage &image)
{
    QByteArray bytes = png(image);
    // The type comes first because the checksum covers type and data together. The length counts
    // the data alone, hence the 4 taken off: 12 bytes here, so a length of 8.
    const QByteArray body = QByteArray("tEXt") + "  " + '\0' + "texte";
    QByteArray chunk;
    const quint32 length = quint32(body.size() - 4);
    const quint32 crc = crc32(body);
    // PNG numbers are written high byte first: the length 8 becomes 0, 0, 0, 8.
    for (int i = 3; i >= 0; --i)
        chunk += char((length >> (8 * i)) & 0xFF);
    chunk += body;
    for (int i = 3; i >= 0; --i)
        chunk += char((crc >> (8 * i)) & 0xFF);
    // 33 is the 8-byte signature plus the 25 bytes of the header chunk: length 4, type 4, data 13,
    // checksum 4. The header must remain the first chunk.
    bytes.insert(33, chunk); // right after the header chunk
    return bytes;
}

// Sees just the files that follow the crop naming; other files in the folder are not counted.
QStringList cropFiles()
{
    return QDir(CropScreen::tempFolder()).entryList({QStringLiteral("crop_*")}, QDir::Files);
}

} // namespace

class TestCropScreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void ratioCycle_data()
    {
        QTest::addColumn<double>("start"); // 0 = none given
        QTest::addColumn<QStringList>("labels");
        // The first label is the state before any press, and the last one shows that the cycle has
        // closed after three.
        QTest::newRow("default 4:3") << 0.0 << QStringList{"4:3", "1:1", "Libre", "4:3"};
        // A given ratio of 1 enters the same cycle at its own place.
        QTest::newRow("square") << 1.0 << QStringList{"1:1", "Libre", "4:3", "1:1"};
    }
    void ratioCycle()
    {
        QFETCH(double, start);
        QFETCH(QStringList, labels);
        TestEnv env;
        Harness h(jpeg(marked(80, 60)), start > 0 ? std::optional<double>(start) : std::nullopt);
        // The title and the tooltip are checked before the press, so each turn looks at the state
        // left by the one before.
        for (int i = 0; i < labels.size(); ++i) {
            QCOMPARE(h.screen->title(), QStringLiteral("Recadrer (%1)").arg(labels[i]));
            QCOMPARE(h.button("cropRatioButton")->toolTip(), QStringLiteral("Changer le format (%1)").arg(labels[i]));
            QTest::mouseClick(h.button("cropRatioButton"), Qt::LeftButton);
        }
    }

    // The box is limited by the width or by the height, whichever binds first. A window of 400 by
    // 956 leaves a body 900 high: 95 % of the width is 380, and 4:3 makes it 285 high, far below
    // 85 % of 900.
    void cropBoxRules_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<int>("presses"); // 2 = free proportions
        QTest::addColumn<QSize>("box");
        // Body = window less the 56 px app bar.
        QTest::newRow("tall narrow: 95 % of the width") << QSize(400, 956) << 0 << QSize(380, 285);
        // The body is 1200 by 400: 85 % of the height is 340, and 340 × 4 / 3 gives 453. Going by
        // the width would ask for 1140 by 855, more than the body holds.
        QTest::newRow("wide low: 85 % of the height") << QSize(1200, 456) << 0 << QSize(453, 340);
        QTest::newRow("square ratio") << QSize(400, 956) << 1 << QSize(380, 380);
        QTest::newRow("free keeps a 4:3 box") << QSize(400, 956) << 2 << QSize(380, 285);
    }
    void cropBoxRules()
    {
        QFETCH(QSize, window);
        QFETCH(int, presses);
        QFETCH(QSize, box);
        TestEnv env;
        Harness h(jpeg(marked(80, 60)), std::nullopt, window);
        for (int i = 0; i < presses; ++i)
            h.screen->toggleAspect();
        // Polled, as the layout may still be settling after the window is shown.
        QTRY_COMPARE(h.screen->cropBox().size(), box);
    }

    // Dragging a corner resizes about the opposite corner, keeping the ratio
    // in force and staying inside the picture; dragging inside moves.
    void dragTheRectangle_data()
    {
        QTest::addColumn<int>("presses");
        QTest::addColumn<double>("ratio"); // 0 = free
        QTest::newRow("4:3") << 0 << 4.0 / 3.0;
        QTest::newRow("1:1") << 1 << 1.0;
        QTest::newRow("free") << 2 << 0.0;
    }
    void dragTheRectangle()
    {
        QFETCH(int, presses);
        QFETCH(double, ratio);
        TestEnv env;
        Harness h(jpeg(marked(400, 300)));
        h.waitReady();
        // The hint tells what the mouse does, not fingers.
        QCOMPARE(h.screen->findChild<QLabel *>("cropHint")->text(),
                 QString("Faites glisser le cadre ou ses coins pour l’ajuster, ou les flèches (Maj : la taille)"));
        for (int i = 0; i < presses; ++i)
            h.screen->toggleAspect();
        QWidget *area = h.screen->findChild<QWidget *>("cropArea");
        const QRect start = h.screen->cropRect();
        // The picture is fitted whole in the box, centred.
        const double scale = qMin(area->width() / 400.0, area->height() / 300.0);
        // The place of the picture is worked out here again to turn picture points into mouse
        // positions. In an area of 800 by 600 the scale would be 2 and the origin 0,0, so the
        // picture point 100,50 would be pressed at 200,100.
        const QPointF origin((area->width() - 400 * scale) / 2, (area->height() - 300 * scale) / 2);
        auto toArea = [&](QPointF p) { return (origin + p * scale).toPoint(); };
        // QRect::right() is the last column inside, so one is added to reach the true edge; the
        // press then goes one pixel back inside it.
        const QPoint corner = toArea(QPointF(start.right() + 1, start.bottom() + 1)) - QPoint(1, 1);
        QTest::mousePress(area, Qt::LeftButton, {}, corner);
        // Both moves stop at the middle of the width, so the frame ends narrower whatever ratio is
        // in force.
        QTest::mouseMove(area, QPoint(area->width() / 2, area->height() * 3 / 4));
        QTest::mouseMove(area, QPoint(area->width() / 2, area->height() / 3));
        QTest::mouseRelease(area, Qt::LeftButton, {}, QPoint(area->width() / 2, area->height() / 3));
        const QRect r = h.screen->cropRect();
        // The corner opposite the one dragged has not moved.
        QCOMPARE(r.topLeft(), start.topLeft());
        QVERIFY(r.width() < start.width());
        // The sides are whole pixels, so the ratio is met just about: 101 by 76 gives 1.329 for
        // 4:3. Free proportions have no ratio to check.
        if (ratio > 0)
            QVERIFY(qAbs(double(r.width()) / r.height() - ratio) < 0.05);
        QVERIFY(QRect(0, 0, 400, 300).contains(r));

        // Pushed against an edge, the rectangle stays inside the picture.
        const QPoint inside = toArea(r.center());
        QTest::mousePress(area, Qt::LeftButton, {}, inside);
        // Far beyond the edge on both axes: the frame has to stop at 0,0 and keep its size, not
        // shrink against the border.
        QTest::mouseMove(area, inside + QPoint(-1000, -1000));
        QTest::mouseRelease(area, Qt::LeftButton, {}, inside + QPoint(-1000, -1000));
        QCOMPARE(h.screen->cropRect().topLeft(), QPoint(0, 0));
        QCOMPARE(h.screen->cropRect().size(), r.size());
    }

    void cropGivesTheSourceKind_data()
    {
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<QRect>("rect");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("quarter");
        const QImage pic = marked(40, 20);
        QByteArray bmp;
        {
            // The inner block ends the buffer's life before `bmp` is used in the rows.
            QBuffer b(&bmp);
            b.open(QIODevice::WriteOnly);
            pic.save(&b, "BMP");
        }
        // The red quarter of a 40 by 20 picture is its top left 20 by 10. Cropping exactly that
        // leaves red in all four corners, while the right half taken by the bmp row holds none.
        QTest::newRow("jpeg") << jpeg(pic) << QByteArray("jpeg") << QRect(0, 0, 20, 10) << QSize(20, 10) << "tltrblbr";
        QTest::newRow("bmp") << bmp << QByteArray("bmp") << QRect(20, 0, 20, 20) << QSize(20, 20) << "";
        // Stored 40 × 20 turned 90° clockwise: upright 20 × 40, red at the top right.
        QTest::newRow("orientation 6") << jpeg(pic, 6) << QByteArray("jpeg") << QRect(10, 0, 10, 20) << QSize(10, 20)
                                       << "tltrblbr";
    }
    void cropGivesTheSourceKind()
    {
        QFETCH(QByteArray, source);
        QFETCH(QByteArray, format);
        QFETCH(QRect, rect);
        QFETCH(QSize, size);
        QFETCH(QString, quarter);
        TestEnv env;
        env.initRoot();
        Harness h(source, std::optional<double>());
        h.waitReady();
        // The rectangles of the rows are 2:1, 1:1 and 1:2, so the fixed ratios are left first.
        h.screen->toggleAspect();
        h.screen->toggleAspect(); // free proportions
        h.screen->setCropRect(rect);
        QTest::mouseClick(h.button("cropConfirmButton"), Qt::LeftButton);
        QTRY_COMPARE(h.results, 1);
        QVERIFY(h.result.has_value());
        QBuffer buffer(&*h.result);
        buffer.open(QIODevice::ReadOnly);
        // The kind is read from the bytes themselves, not from a name.
        QCOMPARE(QImageReader::imageFormat(&buffer), format);
        const QImage out = QImage::fromData(*h.result);
        QCOMPARE(out.size(), size);
        QCOMPARE(redQuarter(out), quarter);
    }

    // Decoded from the file as the viewer does, and written back as the
    // kind its name says, whatever the bytes were.
    void cropsAFileAsItsNameSays_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("format"); // of the result; empty: refused
        QTest::addColumn<QString>("quarter");
        const QImage pic = marked(40, 20);
        QTest::newRow("tga") << "p.tga" << tga(pic) << QByteArray("tga") << "tl";
        // A BMP file begins with a 14-byte file header; what follows it is the bare DIB.
        QTest::newRow("dib") << "p.dib" << encoded(pic, "BMP").mid(14) << QByteArray("dib") << "tl";
        QTest::newRow("webp turned") << "p.webp" << webp(pic, 6) << QByteArray("webp") << "tr";
        QTest::newRow("tiff") << "p.tif" << encoded(pic, "TIFF") << QByteArray("tiff") << "tl";
        QTest::newRow("png with refused text") << "p.png" << pngWithBadText(pic) << QByteArray("png") << "tl";
        // Name and content disagree: the picture is decoded from its PNG bytes, yet comes out as
        // JPEG because of the name.
        QTest::newRow("png bytes named jpg") << "p.jpg" << png(pic) << QByteArray("jpeg") << "tl";
        // A kind that can be shown but not written.
        QTest::newRow("gif") << "p.gif"
                             << QByteArray::fromBase64("R0lGODlhAQABAIAAAP8AAAAAACH5BAAAAAAALAAAAAABAAEAAAICRAEAOw==")
                             << QByteArray() << "";
    }
    void cropsAFileAsItsNameSays()
    {
        QFETCH(QString, fileName);
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, format);
        QFETCH(QString, quarter);
        TestEnv env;
        env.initRoot();
        const QString file = env.home() + "/" + fileName;
        write(file, bytes);
        Harness h(file);
        h.waitReady();
        QTest::mouseClick(h.button("cropConfirmButton"), Qt::LeftButton);
        // A refused crop reports its error, stops being busy and gives no answer, so the page can
        // still be used or left.
        if (format.isEmpty()) {
            QTRY_VERIFY(h.snack().startsWith("Erreur de recadrage : "));
            QVERIFY(!h.screen->isCropping());
            QCOMPARE(h.results, 0);
            return;
        }
        QTRY_COMPARE(h.results, 1);
        QVERIFY(h.result.has_value());
        QBuffer buffer(&*h.result);
        buffer.open(QIODevice::ReadOnly);
        // These two kinds cannot be told from their first bytes, so the reader is given the
        // format. For the others it gets none and must detect the kind itself, which is then
        // compared.
        const bool named = format == "tga" || format == "dib"; // no signature
        QImageReader reader(&buffer, named ? format : QByteArray());
        if (!named)
            QCOMPARE(reader.format(), format);
        const QImage out = reader.read();
        QVERIFY2(!out.isNull(), qPrintable(reader.errorString()));
        QCOMPARE(redQuarter(out), quarter);
        // The temporary copy is named for what it holds.
        QCOMPARE(cropFiles().size(), 1);
        // Checked through the encoder's own reading of file names, so the extension must lead back
        // to the format written.
        QCOMPARE(PictureEncoder::formatForFileName(cropFiles().first()), format);
    }

    void jpegCropKeepsFullColour()
    {
        TestEnv env;
        env.initRoot();
        Harness h(jpeg(marked(64, 48), 0, 90));
        h.waitReady();
        QTest::mouseClick(h.button("cropConfirmButton"), Qt::LeftButton);
        QTRY_COMPARE(h.results, 1);
        QVERIFY(h.result.has_value());
        // 4:4:4 means the colour channels are stored at full size, without the halving common in
        // JPEG.
        QCOMPARE(jpegSampling(*h.result), QStringLiteral("4:4:4"));
        // A largest quantizer of 1 is the finest step JPEG has: the coefficients are merely
        // rounded to whole numbers.
        QCOMPARE(jpegLargestQuantizer(*h.result), 1);
    }

    void transparencyKeptInPng()
    {
        TestEnv env;
        env.initRoot();
        QImage image(30, 30, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        Harness h(png(image));
        h.waitReady();
        QTest::mouseClick(h.button("cropConfirmButton"), Qt::LeftButton);
        QTRY_COMPARE(h.results, 1);
        const QImage out = QImage::fromData(*h.result, "PNG");
        // The channel alone would not be enough: a picture could keep it and still have been
        // painted opaque, so a pixel is read too.
        QVERIFY(out.hasAlphaChannel());
        QCOMPARE(out.pixelColor(0, 0).alpha(), 0);
    }

    void doubleClickCropsOnceAndCleansOnlyItsOwnFiles()
    {
        TestEnv env;
        env.initRoot();
        const QString folder = CropScreen::tempFolder();
        QVERIFY(!folder.isEmpty());
        // The program's own, on the collection's disk, never the system's temporary folder.
        QVERIFY2(folder.startsWith(WorkFolder::path() + "/crop-"), qPrintable(folder));
        // Two files laid down beforehand: the first follows the crop naming and has to go, the
        // second does not and has to stay.
        write(folder + "/crop_earlier_1.jpg", "old");
        write(folder + "/notes.txt", "keep");
        Harness h(jpeg(marked(80, 60)));
        h.waitReady();
        QTest::mouseClick(h.button("cropConfirmButton"), Qt::LeftButton);
        // Already busy when the first click returns, which is what makes the second click do
        // nothing.
        QVERIFY(h.screen->isCropping());
        QTest::mouseClick(h.button("cropConfirmButton"), Qt::LeftButton);
        QTRY_COMPARE(h.results, 1);
        // The count is taken again after all background work has ended, so a second crop would
        // have had time to answer.
        waitForBackgroundWork();
        QCOMPARE(h.results, 1);
        QCOMPARE(cropFiles().size(), 1);
        // "test" is the name the harness passes when it opens the screen. With a single file left,
        // the earlier crop is gone and the new one is there.
        QVERIFY(cropFiles().first().startsWith("crop_test_"));
        QVERIFY(QFile::exists(folder + "/notes.txt"));
        QVERIFY(env.log().has(Log::Channel::Console, "🗑️ Ancienne image temporaire supprimée : "));
    }

    void cropBeforeReadyFailsAndStaysOpen()
    {
        TestEnv env;
        Harness h(jpeg(marked(80, 60)));
        h.screen->cropImage(); // the decode result has not been delivered yet
        // Read without waiting: the refusal is given inside cropImage() itself, and the screen
        // remains the current page.
        QVERIFY(h.snack().startsWith("Erreur de recadrage : "));
        QVERIFY(!h.screen->isCropping());
        QCOMPARE(h.nav.currentPage(), h.screen);
        QCOMPARE(h.results, 0);
    }

    void backGivesNothing()
    {
        TestEnv env;
        // Compared with the list taken at the end, so the test holds even if the folder already
        // has files.
        const QStringList before = cropFiles();
        Harness h(jpeg(marked(80, 60)));
        h.waitReady();
        QTest::mouseClick(h.screen->findChild<QToolButton *>("appBarBack"), Qt::LeftButton);
        // Going back still calls the callback, once and with no bytes, so the page that opened the
        // screen hears that it has ended.
        QCOMPARE(h.results, 1);
        QVERIFY(!h.result.has_value());
        QCOMPARE(cropFiles(), before);
    }

    // By keys: the page opens on the frame; the arrows move it, Shift with
    // the arrows sizes it in its ratio; it never leaves the picture.
    void keysMoveAndSizeTheFrame_data()
    {
        QTest::addColumn<int>("presses");
        QTest::addColumn<double>("ratio"); // 0 = free
        QTest::newRow("4:3") << 0 << 4.0 / 3.0;
        QTest::newRow("free") << 2 << 0.0;
    }
    void keysMoveAndSizeTheFrame()
    {
        QFETCH(int, presses);
        QFETCH(double, ratio);
        TestEnv env;
        Harness h(jpeg(marked(400, 300)));
        h.waitReady();
        for (int i = 0; i < presses; ++i)
            h.screen->toggleAspect();
        QWidget *area = h.screen->findChild<QWidget *>("cropArea");
        // The keys act on the crop area, so the focus must have arrived there by itself.
        QTRY_COMPARE(QApplication::focusWidget(), area);
        // Smaller first, then moved right and down.
        for (int i = 0; i < 10; ++i)
            QTest::keyClick(area, Qt::Key_Left, Qt::ShiftModifier);
        // The frame is made smaller first, because one that fills the picture would have no room
        // to move.
        const QRect smaller = h.screen->cropRect();
        QVERIFY(smaller.width() < 400);
        if (ratio > 0)
            QVERIFY(qAbs(double(smaller.width()) / smaller.height() - ratio) < 0.05);
        QTest::keyClick(area, Qt::Key_Right);
        QTest::keyClick(area, Qt::Key_Down);
        const QRect moved = h.screen->cropRect();
        QVERIFY(moved.left() > smaller.left());
        // 299 is the last row of a picture 300 high. A frame already resting on it cannot go
        // lower, so that outcome is accepted, here and for the growth below.
        QVERIFY(moved.top() > smaller.top() || moved.bottom() == 299);
        // Arrows without Shift leave the size alone.
        QCOMPARE(moved.size(), smaller.size());
        QTest::keyClick(area, Qt::Key_Down, Qt::ShiftModifier);
        QVERIFY(h.screen->cropRect().height() > moved.height() || h.screen->cropRect().bottom() == 299);
        // Enough presses to reach the left edge; those left over must change nothing.
        for (int i = 0; i < 80; ++i)
            QTest::keyClick(area, Qt::Key_Left);
        QCOMPARE(h.screen->cropRect().left(), 0);
        QVERIFY(QRect(0, 0, 400, 300).contains(h.screen->cropRect()));
        // Return still crops.
        QTest::keyClick(area, Qt::Key_Return);
        QTRY_COMPARE(h.results, 1);
        QVERIFY(h.result.has_value());
    }

    void keyboardCropsOrGoesBack_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("cropped");
        // Qt gives the keypad's Enter and the main Return different codes, so each has its row.
        QTest::newRow("Enter") << int(Qt::Key_Enter) << true;
        QTest::newRow("Return") << int(Qt::Key_Return) << true;
        QTest::newRow("Escape") << int(Qt::Key_Escape) << false;
    }
    void keyboardCropsOrGoesBack()
    {
        QFETCH(int, key);
        QFETCH(bool, cropped);
        TestEnv env;
        Harness h(jpeg(marked(80, 60)));
        // The page holds the keyboard, never the arrow of its bar.
        QTRY_VERIFY(QApplication::focusWidget() == h.screen || h.screen->isAncestorOf(QApplication::focusWidget()));
        QVERIFY(QApplication::focusWidget()->objectName() != "appBarBack");
        h.waitReady();
        // Sent to whatever holds the focus, as a real key press would be.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
        QTRY_COMPARE(h.results, 1);
        // Escape answers too, but with nothing, in the same way as the back button.
        QCOMPARE(h.result.has_value(), cropped);
        // Cropped or not, the screen leaves the navigator once it has answered.
        QTRY_VERIFY(h.nav.currentPage() != h.screen);
        if (cropped)
            QVERIFY(!QImage::fromData(*h.result).isNull());
    }

    // The picture leaves room around it for the frame's corner handles,
    // which stand on its edges when the frame takes the whole picture: they
    // are drawn whole, never cut by the side of the page.
    void frameHandlesAreDrawnWhole_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QSize>("window");
        QTest::newRow("landscape, 1280") << QSize(1600, 1200) << QSize(1280, 800);
        QTest::newRow("landscape, 600") << QSize(1600, 1200) << QSize(600, 800);
        QTest::newRow("portrait, 1280") << QSize(900, 1400) << QSize(1280, 800);
        QTest::newRow("portrait, 1920") << QSize(900, 1400) << QSize(1920, 1080);
    }
    void frameHandlesAreDrawnWhole()
    {
        QFETCH(QSize, picture);
        QFETCH(QSize, window);
        TestEnv env;
        QImage plain(picture, QImage::Format_RGB32);
        // A flat colour unlike the page's ground, so the edge of the picture can be found by
        // comparing pixels.
        plain.fill(QColor(0x20, 0x40, 0x60));
        Harness h(jpeg(plain), std::nullopt, window);
        h.waitReady();
        // The frame on the whole picture, so its corners are the picture's.
        h.screen->toggleAspect();
        h.screen->toggleAspect();
        QTRY_COMPARE(h.screen->cropRect(), QRect(QPoint(0, 0), picture));
        QWidget *area = h.screen->findChild<QWidget *>("cropArea");
        // The area as it is painted at this moment, frame included, for the pixels to be read.
        const QImage shown = area->grab().toImage();
        const QColor ground = AppTheme::surface;
        const auto isGround = [&](int x, int y) { return shown.pixelColor(x, y) == ground; };
        // Where the picture and its frame begin, from each side, in the middle.
        int left = 0, top = 0, right = shown.width() - 1, bottom = shown.height() - 1;
        // The search runs along the two middle lines, and the middle also stops it should there be
        // nothing but ground.
        const int midX = shown.width() / 2, midY = shown.height() / 2;
        while (left < midX && isGround(left, midY))
            ++left;
        while (top < midY && isGround(midX, top))
            ++top;
        while (right > midX && isGround(right, midY))
            --right;
        while (bottom > midY && isGround(midX, bottom))
            --bottom;
        // `left` and `top` are already counts of ground pixels; the two others are counted from
        // the far side. In a width of 100, a `right` of 93 leaves 100 - 1 - 93 = 6. The narrowest
        // of the four sides is the one judged.
        const int room = qMin(qMin(left, top), qMin(shown.width() - 1 - right, shown.height() - 1 - bottom));
        QVERIFY2(room >= 5, qPrintable(QString("%1 px left around the picture").arg(room)));
    }

    // Not a check: with ORMELUNE_SCREENSHOTS=<folder>, saves what a grower sees.
    void screenshots()
    {
        if (!screenshotsWanted())
            QSKIP("ORMELUNE_SCREENSHOTS not set");
        AppTheme::apply(*qobject_cast<QApplication *>(QCoreApplication::instance()));
        const auto tree = [](int w, int h) {
            QImage image(w, h, QImage::Format_RGB32);
            QPainter p(&image);
            QLinearGradient sky(0, 0, 0, h);
            sky.setColorAt(0, QColor(0xCF, 0xE3, 0xF0));
            sky.setColorAt(1, QColor(0x4D, 0x60, 0x4B));
            p.fillRect(image.rect(), sky);
            p.setBrush(QColor(0x6D, 0x4C, 0x41));
            p.drawRect(w / 2 - w / 30, h / 2, w / 15, h / 3);
            p.setBrush(QColor(0x55, 0x8B, 0x2F));
            // The crown comes after the trunk and covers its top. For 1600 by 1200 it is centred
            // on 800,600 with radii of 400 and 240.
            p.drawEllipse(QPoint(w / 2, h / 2), w / 4, h / 5);
            return image;
        };
        TestEnv env;
        for (const auto &[name, size] : {std::pair{"landscape", QSize(1600, 1200)}, {"portrait", QSize(900, 1400)}}) {
            Harness h(jpeg(tree(size.width(), size.height())), std::nullopt, QSize(1280, 800));
            h.waitReady();
            saveScreenshotAtWidths(h.nav.window(), QStringLiteral("crop_%1").arg(QLatin1String(name)));
            // A fixed ratio, as the tree's cover asks.
            h.screen->toggleAspect();
            // One press leads from 4:3 to the square frame.
            saveScreenshotAtWidths(h.nav.window(), QStringLiteral("crop_%1_ratio").arg(QLatin1String(name)));
        }
    }

    void unreadablePictureIsReported_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("not a picture") << QByteArray("hello");
        // The first 30 bytes of a real JPEG: it begins as one should, but holds no picture to
        // decode.
        QTest::newRow("truncated header") << jpeg(marked(80, 60)).left(30);
        QTest::newRow("empty") << QByteArray();
    }
    void unreadablePictureIsReported()
    {
        QFETCH(QByteArray, bytes);
        TestEnv env;
        Harness h(bytes);
        // The message comes from the failed decoding alone, before anything is pressed.
        QTRY_VERIFY(h.snack().startsWith("Erreur de recadrage : image illisible"));
        // Asking for a crop afterwards must not start one: there is no picture, so the screen does
        // not become busy and no answer is given.
        h.screen->cropImage();
        QVERIFY(!h.screen->isCropping());
        QCOMPARE(h.results, 0);
    }
};

} // namespace ormelune

// The macro runs the private slots in the order they are declared, and calls a test once for each
// row of the function of the same name ending in _data.
QTEST_MAIN(ormelune::TestCropScreen)
#include "test_crop_screen.moc"
