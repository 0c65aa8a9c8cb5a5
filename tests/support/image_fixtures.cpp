#include "support/image_fixtures.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QtEndian>

namespace ImageFixtures {

QImage marked(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QPainter p(&image);
    p.fillRect(QRect(0, 0, w / 2, h / 2), Qt::red);
    return image;
}

namespace {

// A minimal APP1 segment: "Exif\0\0", a little-endian TIFF header and one
// IFD holding the orientation tag (0x0112, SHORT, 1 value).
QByteArray exifSegment(int orientation)
{
    QByteArray tiff;
    auto u16 = [&tiff](quint16 v) { char b[2]; qToLittleEndian(v, b); tiff.append(b, 2); };
    auto u32 = [&tiff](quint32 v) { char b[4]; qToLittleEndian(v, b); tiff.append(b, 4); };
    tiff.append("II", 2);
    u16(42);
    u32(8);           // offset of IFD0
    u16(1);           // one entry
    u16(0x0112);      // Orientation
    u16(3);           // SHORT
    u32(1);           // one value
    u16(quint16(orientation));
    u16(0);           // padding of the 4-byte value field
    u32(0);           // no next IFD
    QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray segment("\xFF\xE1", 2);
    char len[2];
    qToBigEndian(quint16(payload.size() + 2), len);
    segment.append(len, 2);
    return segment + payload;
}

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
    QByteArray bytes = encode(image, "JPEG", quality);
    if (orientation > 0)
        bytes.insert(2, exifSegment(orientation));   // right after SOI
    return bytes;
}

QByteArray png(const QImage &image)
{
    return encode(image, "PNG", -1);
}

QString redQuarter(const QImage &image)
{
    const int w = image.width(), h = image.height();
    const struct { const char *name; QPoint at; } quarters[] = {
        {"tl", {w / 4, h / 4}}, {"tr", {3 * w / 4, h / 4}}, {"bl", {w / 4, 3 * h / 4}}, {"br", {3 * w / 4, 3 * h / 4}}};
    QString found;
    for (const auto &q : quarters) {
        const QColor c = image.pixelColor(q.at);
        if (c.red() > 180 && c.blue() < 90)
            found += QLatin1String(q.name);
    }
    return found;
}

QString write(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
    return path;
}

} // namespace ImageFixtures
