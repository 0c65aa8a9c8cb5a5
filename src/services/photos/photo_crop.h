#pragma once

#include <QByteArray>
#include <QString>

namespace ormelune {

// A cropped picture takes the place of the one it was cut from.
namespace PhotoCrop {

// Writes `bytes` over the stored picture at `path` only once wholly written
// (a full disk leaves the original as it was), drops the decoded copies kept
// for painting and re-dates the rows that name it, so that what compares
// dates sees the change. Throws when the picture cannot be written.
void replacePicture(const QString &path, const QByteArray &bytes);

} // namespace PhotoCrop

} // namespace ormelune
