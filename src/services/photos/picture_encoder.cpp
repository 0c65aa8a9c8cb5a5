/*
 * Turns a QImage into the bytes of a picture file, in memory. The name helpers choose a format
 * string, and encode uses it to pick a route: JpegWriter for JPEG, a hand-built layout for TGA,
 * QImageWriter for the rest. On each route empty bytes mean failure, with the reason passed beside
 * them.
 */
#include "services/photos/picture_encoder.h"

#include "platform/jpeg_writer.h"

#include <QBuffer>
#include <QColorSpace>
#include <QFileInfo>
#include <QHash>
#include <QImageWriter>

namespace ormelune {

namespace {

// Extensions of the kinds we can write, each to its format.
const QHash<QString, QByteArray> &formatsByExtension()
{
    // Built once, even when several threads make the first call together, and only read
    // afterwards.
    static const QHash<QString, QByteArray> table = {
        {QStringLiteral("jpg"), "jpeg"},  {QStringLiteral("jpeg"), "jpeg"}, {QStringLiteral("jpe"), "jpeg"},
        {QStringLiteral("jfif"), "jpeg"}, {QStringLiteral("png"), "png"},   {QStringLiteral("webp"), "webp"},
        {QStringLiteral("tif"), "tiff"},  {QStringLiteral("tiff"), "tiff"}, {QStringLiteral("bmp"), "bmp"},
        {QStringLiteral("dib"), "dib"},   {QStringLiteral("ico"), "ico"},   {QStringLiteral("cur"), "cur"},
        {QStringLiteral("tga"), "tga"},   {QStringLiteral("icns"), "icns"}, {QStringLiteral("pbm"), "pbm"},
        {QStringLiteral("pgm"), "pgm"},   {QStringLiteral("ppm"), "ppm"},   {QStringLiteral("xbm"), "xbm"},
        {QStringLiteral("xpm"), "xpm"},   {QStringLiteral("wbmp"), "wbmp"},
    };
    return table;
}

// Qt reads TGA but has no writer for it: uncompressed true colour, rows
// stored top-down, with alpha when the picture has some, in the version 2
// layout.
QByteArray encodeTga(const QImage &image, QString *error)
{
    // The header holds each dimension in two bytes, so 65535 is the largest that fits.
    if (image.width() > 0xFFFF || image.height() > 0xFFFF) {
        *error = QStringLiteral("image trop grande pour le TGA");
        return {};
    }
    // Must be asked of the original: after the conversion to ARGB32 the answer would be yes for
    // any picture.
    const bool alpha = image.hasAlphaChannel();
    const QImage pixels = image.convertToFormat(QImage::Format_ARGB32);
    const int depth = alpha ? 4 : 3;
    QByteArray out(18, '\0');
    out[2] = 2; // uncompressed true colour
    // Low byte first: a width of 1000 (0x03E8) is stored as E8 then 03.
    out[12] = char(pixels.width() & 0xFF);
    out[13] = char(pixels.width() >> 8);
    out[14] = char(pixels.height() & 0xFF);
    out[15] = char(pixels.height() >> 8);
    out[16] = char(depth * 8);
    out[17] = char(0x20 | (alpha ? 8 : 0)); // top-left origin, alpha bits
    // The width is widened first so that the product is not computed in int.
    out.reserve(18 + qsizetype(pixels.width()) * pixels.height() * depth);
    for (int y = 0; y < pixels.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(pixels.constScanLine(y));
        for (int x = 0; x < pixels.width(); ++x) {
            // Pixels are stored blue, green, red, then alpha.
            out += char(qBlue(line[x]));
            out += char(qGreen(line[x]));
            out += char(qRed(line[x]));
            if (alpha)
                out += char(qAlpha(line[x]));
        }
    }
    // The version 2 footer, without which Qt's own reader refuses the file.
    out += QByteArray(8, '\0');
    // The explicit length leaves out the literal's terminator; the next line adds that zero,
    // making a footer of 8 + 17 + 1 = 26 bytes.
    out += QByteArray("TRUEVISION-XFILE.", 17);
    out += '\0';
    return out;
}

QByteArray writeWithQt(const QImage &image, const QByteArray &format, QString *error)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (format == "webp")
        writer.setQuality(100); // lossless
    if (!writer.write(image)) {
        *error = writer.errorString();
        // Drops whatever the writer had already put in the buffer, since encode takes non-empty
        // bytes as success.
        return {};
    }
    return out;
}

// The same pixels without the text keys and values.
QImage withoutText(const QImage &image)
{
    // This constructor only wraps the source's pixels, without their metadata. The copy below
    // gives the result its own memory, and colour table, colour space and resolution are carried
    // over by hand. Anything else to be kept must be added here.
    QImage bare(image.constBits(), image.width(), image.height(), image.bytesPerLine(), image.format());
    bare.setColorTable(image.colorTable());
    bare = bare.copy();
    bare.setColorSpace(image.colorSpace());
    bare.setDotsPerMeterX(image.dotsPerMeterX());
    bare.setDotsPerMeterY(image.dotsPerMeterY());
    return bare;
}

} // namespace

// Only the part after the last dot counts, in any case: "pin.v2.JPG" gives "jpg", then "jpeg". An
// extension outside the table gives an empty array.
QByteArray PictureEncoder::formatForFileName(const QString &fileName)
{
    return formatsByExtension().value(QFileInfo(fileName).suffix().toLower());
}

QByteArray PictureEncoder::formatForSource(const QByteArray &readerFormat)
{
    const QByteArray f = readerFormat.toLower();
    if (f == "jpg" || f == "jpeg")
        return "jpeg";
    if (f == "tif")
        return "tiff";
    if (f == "bmp" || f == "ico" || f == "webp" || f == "tiff")
        return f;
    // Reached by every other kind, so "tga" gives PNG here although formatForFileName keeps it as
    // TGA.
    return "png";
}

QString PictureEncoder::extensionFor(const QByteArray &format)
{
    if (format == "jpeg")
        return QStringLiteral("jpg");
    if (format == "tiff")
        return QStringLiteral("tif");
    return QString::fromLatin1(format);
}

QByteArray PictureEncoder::encode(const QImage &image, const QByteArray &format, QString *error)
{
    QString reason;
    QByteArray bytes;
    if (image.isNull()) {
        reason = QStringLiteral("image vide");
    } else if (format == "jpeg") {
        bytes = JpegWriter::encode(image, 100, &reason);
    } else if (format == "tga") {
        bytes = encodeTga(image, &reason);
    } else if (format != "dib" && !QImageWriter::supportedImageFormats().contains(format)) {
        // "dib" skips the lookup in Qt's list and goes straight to the writer, whose own error
        // becomes the reason if it fails.
        reason = QStringLiteral("le format « %1 » ne peut pas être enregistré").arg(QString::fromLatin1(format));
    } else {
        bytes = writeWithQt(image, format, &reason);
        // A second attempt is worth making only when there was text to remove; if it fails too,
        // its error replaces the first.
        if (bytes.isEmpty() && !image.textKeys().isEmpty())
            bytes = writeWithQt(withoutText(image), format, &reason);
    }
    // The caller's error is touched only on failure, so a reason left by a first attempt is not
    // reported when the second succeeds.
    if (bytes.isEmpty() && error)
        *error = reason.isEmpty() ? QStringLiteral("encodage impossible") : reason;
    return bytes;
}

} // namespace ormelune
