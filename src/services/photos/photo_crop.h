#pragma once

#include <QByteArray>
#include <QString>

namespace ormelune {

// A cropped picture takes the place of the one it was cut from.
namespace PhotoCrop {

// Writes `bytes` over the stored picture at `path` only once wholly written
// (a full disk leaves the original as it was) and re-dates the rows that name
// it, so that what compares dates sees the change: both or neither, the old
// picture put back when the rows cannot be written. Drops the decoded copies
// kept for painting. Throws when the crop is not kept.
void replacePicture(const QString &path, const QByteArray &bytes);

} // namespace PhotoCrop

} // namespace ormelune
