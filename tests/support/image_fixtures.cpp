/*
 * Makes test pictures as QImages, encodes them in memory, and patches or reads back the JPEG, WebP
 * and PNG bytes by hand. The encoders share one Qt call; orientation is then added by splicing an
 * EXIF block into the finished bytes, since both container formats can carry the same small TIFF
 * structure. The inspection functions walk JPEG segments up to the scan and never decode pixels.
 * The PNG functions cut a picture into chunks and write each one again with a fresh checksum, so
 * an edited chunk still passes a reader's CRC check.
 */
#include "support/image_fixtures.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QtEndian>
#include <zlib.h>

namespace ormelune {

namespace ImageFixtures {

// The halves use integer division, so a 5 × 5 picture gets a 2 × 2 red corner. Even sizes give an
// exact quarter.
QImage marked(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QPainter p(&image);
    p.fillRect(QRect(0, 0, w / 2, h / 2), Qt::red);
    return image;
}

// Each channel wraps at 256 with different steps for x and y, so neighbours differ sharply: red
// moves by 37 per column and 11 per row. The same size gives the same pixels on each call.
QImage detailed(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb((x * 37 + y * 11) % 256, (x * y) % 256, (x * 5 + y * 53) % 256));
    return image;
}

namespace {

// A little-endian TIFF header and one IFD holding the orientation tag
// (0x0112, SHORT, 1 value): the body of an EXIF block.
QByteArray exifTiff(int orientation)
{
    // The appended fields add up to 26 bytes: 8 of header, 2 of entry count, 12 for the entry, 4
    // for the next-IFD offset.
    QByteArray tiff;
    auto u16 = [&tiff](quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        tiff.append(b, 2);
    };
    auto u32 = [&tiff](quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        tiff.append(b, 4);
    };
    tiff.append("II", 2);
    u16(42);
    // Offsets count from the "II" mark, so 8 is the byte just after this header.
    u32(8);      // offset of IFD0
    u16(1);      // one entry
    u16(0x0112); // Orientation
    u16(3);      // SHORT
    u32(1);      // one value
    // A SHORT fills only the first half of the value field; in little-endian order the number
    // comes before the padding.
    u16(quint16(orientation));
    u16(0); // padding of the 4-byte value field
    u32(0); // no next IFD
    return tiff;
}

// A minimal APP1 segment: "Exif\0\0" and the TIFF block.
QByteArray exifSegment(int orientation)
{
    // The explicit length 6 keeps the two NULs, which a plain C string would drop.
    QByteArray payload = QByteArray("Exif\0\0", 6) + exifTiff(orientation);
    QByteArray segment("\xFF\xE1", 2);
    char len[2];
    // JPEG lengths are big-endian and count their own two bytes but not the marker: 6 + 26 + 2 =
    // 34 here.
    qToBigEndian(quint16(payload.size() + 2), len);
    segment.append(len, 2);
    return segment + payload;
}

// A quality of -1 asks Qt for the format's default setting.
QByteArray encode(const QImage &image, const char *format, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return bytes;
}

} // namespace

QByteArray jpeg(const QImage &image, int orientation, int quality)
{
    // Orientation 0 or less leaves the encoder's bytes as they are.
    QByteArray bytes = encode(image, "JPEG", quality);
    if (orientation > 0)
        bytes.insert(2, exifSegment(orientation)); // right after SOI
    return bytes;
}

QByteArray png(const QImage &image)
{
    return encode(image, "PNG", -1);
}

QByteArray webp(const QImage &image, int orientation)
{
    const QByteArray simple = encode(image, "WEBP", 100);
    if (orientation <= 0)
        return simple;
    // The extended layout: a VP8X header announcing EXIF, the picture's own
    // chunk, then the EXIF chunk.
    auto le = [](quint32 v, int bytes) {
        // Lowest byte first: le(299, 3) gives 2B 01 00, the width field of a 300-pixel picture, as
        // VP8X stores each dimension minus one.
        QByteArray out;
        for (int i = 0; i < bytes; ++i)
            out.append(char((v >> (8 * i)) & 0xFF));
        return out;
    };
    const QByteArray exif = exifTiff(orientation);
    QByteArray body = "WEBP";
    body += "VP8X" + le(10, 4) + char(0x08) + QByteArray(3, '\0') + le(quint32(image.width() - 1), 3)
        + le(quint32(image.height() - 1), 3);
    // Skips the 12 bytes of the simple file's own header ("RIFF", size, "WEBP"), which are written
    // anew around the longer body.
    body += simple.mid(12);
    body += "EXIF" + le(quint32(exif.size()), 4) + exif;
    // RIFF chunks start on even offsets; the pad byte is not counted in the chunk's length but is
    // counted in the file's.
    if (exif.size() % 2)
        body += '\0';
    return "RIFF" + le(quint32(body.size()), 4) + body;
}

QByteArray encoded(const QImage &image, const char *format)
{
    return encode(image, format, -1);
}

namespace {

// Calls `visit(marker, segment)` for each marker segment before the scan.
template <typename Visit>
void forEachJpegSegment(const QByteArray &jpeg, Visit visit)
{
    const auto *d = reinterpret_cast<const uchar *>(jpeg.constData());
    // Starts after the two SOI bytes. The length includes its own two bytes, so the visitor gets
    // length - 2 bytes and the next marker is at 2 + length.
    qsizetype at = 2;
    while (at + 4 <= jpeg.size() && d[at] == 0xFF) {
        const uchar marker = d[at + 1];
        const int length = (d[at + 2] << 8) | d[at + 3];
        if (marker == 0xDA || at + 2 + length > jpeg.size())
            return;
        visit(marker, jpeg.mid(at + 4, length - 2));
        at += 2 + length;
    }
}

} // namespace

QString jpegSampling(const QByteArray &jpeg)
{
    QString sampling;
    forEachJpegSegment(jpeg, [&](uchar marker, const QByteArray &seg) {
        // C0 to CF are frame headers except C4, C8 and CC, which mark other segments.
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (!frame || seg.size() < 6)
            return;
        const int components = uchar(seg[5]);
        if (components == 1) {
            sampling = QStringLiteral("gray");
            return;
        }
        if (seg.size() < 6 + 3 * components)
            return;
        // Component entries take three bytes from offset 6: id, sampling, table. The luma sampling
        // is thus byte 7 and the chroma ones 10 and 13. The high nibble is horizontal, the low one
        // vertical, so 0x22 over chroma 0x11 means 4:2:0.
        const uchar luma = uchar(seg[7]);
        for (int c = 1; c < components; ++c)
            if (uchar(seg[7 + 3 * c]) != 0x11)
                return;
        sampling = luma == 0x11 ? QStringLiteral("4:4:4")
            : luma == 0x21      ? QStringLiteral("4:2:2")
            : luma == 0x22      ? QStringLiteral("4:2:0")
                                : QString();
    });
    return sampling;
}

int jpegLargestQuantizer(const QByteArray &jpeg)
{
    int largest = 0;
    forEachJpegSegment(jpeg, [&](uchar marker, const QByteArray &seg) {
        if (marker != 0xDB)
            return;
        // One segment may hold several tables, each a precision byte and 64 entries of one byte,
        // or two when the high nibble is set.
        qsizetype at = 0;
        while (at < seg.size()) {
            const bool wide = (uchar(seg[at]) >> 4) != 0;
            ++at;
            for (int i = 0; i < 64 && at < seg.size(); ++i) {
                const int v = wide && at + 1 < seg.size() ? (uchar(seg[at]) << 8) | uchar(seg[at + 1]) : uchar(seg[at]);
                at += wide ? 2 : 1;
                largest = std::max(largest, v);
            }
        }
    });
    return largest;
}

QString redQuarter(const QImage &image)
{
    const int w = image.width(), h = image.height();
    const struct
    {
        const char *name;
        QPoint at;
    } quarters[] = {
        {"tl", {w / 4, h / 4}}, {"tr", {3 * w / 4, h / 4}}, {"bl", {w / 4, 3 * h / 4}}, {"br", {3 * w / 4, 3 * h / 4}}};
    QString found;
    // Looks at the centre pixel of each quarter, with thresholds loose enough for lossy colours.
    // Several red quarters give joined names, such as "tltr".
    for (const auto &q : quarters) {
        const QColor c = image.pixelColor(q.at);
        if (c.red() > 180 && c.blue() < 90)
            found += QLatin1String(q.name);
    }
    return found;
}

QString write(const QString &path, const QByteArray &bytes)
{
    // QFile does not create missing folders, so they are made first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
    return path;
}

QByteArray pngChunk(const QByteArray &type, const QByteArray &data)
{
    QByteArray chunk(4, '\0');
    qToBigEndian(quint32(data.size()), chunk.data());
    chunk += type + data;
    // The checksum covers type and data but not the length, hence the skip of 4; the type must be
    // four bytes long.
    const quint32 crc =
        quint32(::crc32(0, reinterpret_cast<const Bytef *>(chunk.constData() + 4), uInt(4 + data.size())));
    QByteArray tail(4, '\0');
    qToBigEndian(crc, tail.data());
    return chunk + tail;
}

namespace {

struct PngPiece
{
    QByteArray type;
    QByteArray data;
};

QList<PngPiece> piecesOf(const QByteArray &png)
{
    QList<PngPiece> pieces;
    // Starts after the 8-byte signature. Each chunk costs 12 bytes besides its data, so an IHDR of
    // 13 bytes at 8 puts the next chunk at 33. Stored checksums are dropped.
    for (qsizetype at = 8; at + 12 <= png.size();) {
        const auto length = qsizetype(qFromBigEndian<quint32>(png.constData() + at));
        pieces.append({png.mid(at + 4, 4), png.mid(at + 8, length)});
        at += 12 + length;
    }
    return pieces;
}

} // namespace

QByteArray pngWith(const QByteArray &png, const QByteArray &before, int w, int h)
{
    QByteArray out = png.left(8);
    bool placed = false;
    // Taken by value because the header's data is edited; width is at byte 0 and height at byte 4.
    for (PngPiece piece : piecesOf(png)) {
        if (piece.type == "IHDR" && w > 0 && h > 0) {
            qToBigEndian(quint32(w), piece.data.data());
            qToBigEndian(quint32(h), piece.data.data() + 4);
        }
        // The exchange returns the old flag and sets it, so later IDATs get nothing put before
        // them.
        if (piece.type == "IDAT" && !std::exchange(placed, true))
            out += before;
        out += pngChunk(piece.type, piece.data);
    }
    return out;
}

QByteArray pngWithSplitPixels(const QByteArray &png)
{
    QByteArray out = png.left(8);
    QByteArray pixels;
    for (const PngPiece &piece : piecesOf(png)) {
        if (piece.type == "IDAT") {
            pixels += piece.data;
            continue;
        }
        // The joined pixel data waits until IEND, so the two halves stay adjacent. Five bytes
        // split into 2 and 3.
        if (piece.type == "IEND")
            out += pngChunk("IDAT", pixels.left(pixels.size() / 2)) + pngChunk("IDAT", pixels.mid(pixels.size() / 2));
        out += pngChunk(piece.type, piece.data);
    }
    return out;
}

// qCompress puts a 4-byte length before the zlib stream, which zTXt does not have; mid(4) removes
// it.
QByteArray compressedText(int inflated)
{
    // keyword, its end, the compression method, then the deflated text
    return pngChunk("zTXt", QByteArray("Comment") + '\0' + '\0' + qCompress(QByteArray(inflated, 'a'), 9).mid(4));
}

} // namespace ImageFixtures

} // namespace ormelune
