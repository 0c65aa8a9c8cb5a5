#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QString>

namespace ormelune {

// Small pictures for the photo tests, made in memory.
namespace ImageFixtures {

// A w × h picture, blue, whose top-left quarter is red: after any turn or
// mirror the red quarter tells where the stored top-left corner went.
QImage marked(int w, int h);
// A w × h picture with detail in every block: its compressed data runs over
// most of its file, so a file cut short loses pixels.
QImage detailed(int w, int h);
// JPEG bytes of `image`, with an EXIF orientation tag (1…8) when given.
QByteArray jpeg(const QImage &image, int orientation = 0, int quality = 95);
QByteArray png(const QImage &image);
// Lossless WebP bytes, with an EXIF orientation tag (1…8) when given.
QByteArray webp(const QImage &image, int orientation = 0);
// `image` in any format Qt writes ("TIFF", "BMP", …).
QByteArray encoded(const QImage &image, const char *format);
// Chroma sampling of JPEG bytes: "4:4:4", "4:2:2", "4:2:0", "gray", or "" when
// the frame header cannot be found.
QString jpegSampling(const QByteArray &jpeg);
// Largest entry of the JPEG's quantisation tables (1 at the highest quality);
// 0 when there is none.
int jpegLargestQuantizer(const QByteArray &jpeg);
// Which quarter of `image` is mostly red: "tl", "tr", "bl", "br" or "" when none.
QString redQuarter(const QImage &image);
// Writes bytes to a file (folders created); returns the path.
QString write(const QString &path, const QByteArray &bytes);

// PNG pieces, for covers with something hidden in them.
// One chunk: its length, type, data and checksum.
QByteArray pngChunk(const QByteArray &type, const QByteArray &data);
// A PNG rebuilt from its chunks: `before` put ahead of the first IDAT, the
// header's size replaced when `w` and `h` are given (its checksum right).
QByteArray pngWith(const QByteArray &png, const QByteArray &before, int w = 0, int h = 0);
// Its IDATs as two chunks, the pixels cut in the middle.
QByteArray pngWithSplitPixels(const QByteArray &png);
// A compressed text chunk (zTXt) that inflates to `inflated` bytes.
QByteArray compressedText(int inflated);

} // namespace ImageFixtures

} // namespace ormelune
