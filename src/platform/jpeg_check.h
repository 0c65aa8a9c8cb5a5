#pragma once

#include <QByteArray>
#include <QString>

namespace ormelune {

// Whether a JPEG decodes to its last byte. libjpeg only warns when the
// compressed data stops short or is garbled, and fills the rest of the
// picture with grey: a cut file then "reads" as a picture. Here such a
// warning is a failure. Every compressed byte is decoded, at an eighth of
// the picture's size, so a very large photo is checked with little memory.
// Thread-safe: each call works on its own state.
namespace JpegCheck {

enum class Outcome
{
    Whole,
    Damaged,     // cut short or garbled compressed data
    NotReadable, // not a JPEG libjpeg can open
};

// `detail` gets libjpeg's own message, for the log.
Outcome check(const uchar *data, qsizetype size, QString *detail = nullptr);

} // namespace JpegCheck

} // namespace ormelune
