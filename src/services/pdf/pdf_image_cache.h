#pragma once

#include "services/pdf/pdf_layout_engine.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace ormelune {

// Pictures placed in a PDF sheet are read once at full size, turned upright,
// narrowed to the width their use needs and re-encoded; the result is kept
// in a cache folder keyed by source path, width, quality and modification
// time, so the next sheet reads a small file instead of decoding again.
namespace PdfImageCache {

// The cache folder (created when missing): pdf_image_cache in the
// user's own cache location, which no other user can write into.
QString cacheDir();
void setCacheDirForTesting(const QString &dir);

// Prepares one picture (root-relative or absolute path). Throws AppError
// "Image introuvable: <path>" when the file is missing. A file that
// cannot be decoded gives none: it is left out of the sheet.
std::optional<PdfPicture> prepare(const QString &path, int maxWidth, int quality);
// The prepared bytes (JPEG, or PNG for a picture with transparency);
// empty when the file cannot be decoded.
QByteArray loadAndDownscaleForPdf(const QString &path, int maxWidth, int quality);
// Length of the prepared picture in bytes.
qint64 preparedLength(const PdfPicture &picture);

// Deletes cache files older than 7 days; never fails.
void cleanup();

// Full-size decodes done since start (a cache hit decodes nothing).
int decodeCount();

QString cacheFileName(const QString &absPath, int maxWidth, int quality, qint64 modifiedMs);

} // namespace PdfImageCache

} // namespace ormelune
