#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

namespace ormelune {

// Re-encodes pictures (a crop) as the kind of file they belong to, at the
// best quality that kind has: JPEG at quality 100 with full colour
// resolution, WebP lossless, the others as their writer does. A picture
// rewritten in place must stay the kind its file name says, or other
// programs (and ours, for TGA) could no longer open it.
// Formats are named as QImageReader and QImageWriter name them ("jpeg",
// "png", "webp", "tiff", "bmp", "dib" — a BMP without its file header, as Qt
// reads files of that name —, "tga", …). Thread-safe.
namespace PictureEncoder {

// The format that files named like `fileName` hold, by its extension
// ("Photo.JPG" → "jpeg", "x.tif" → "tiff"); empty when nothing here can
// write that kind (GIF, SVG, no extension…).
QByteArray formatForFileName(const QString &fileName);
// The format that gives back a picture read as `readerFormat`; PNG for
// kinds that cannot be written.
QByteArray formatForSource(const QByteArray &readerFormat);
// The usual extension of a format's files ("jpeg" → "jpg").
QString extensionFor(const QByteArray &format);

// The encoded bytes, or empty with the reason in `error` when given.
// Metadata the writer refuses (text keys a damaged file carried) is left
// out rather than losing the picture.
QByteArray encode(const QImage &image, const QByteArray &format, QString *error = nullptr);

} // namespace PictureEncoder

} // namespace ormelune
