#pragma once

#include <QByteArray>
#include <QSize>
#include <optional>

namespace ormelune {

// The PNG pictures of library covers: drawn by the page helper, which may
// have been taken over by the file it drew, and read again at every visit.
// A cover holds what a picture needs and nothing else: its header (IHDR),
// a palette and its transparency (PLTE, tRNS), its pixels (IDAT) and its
// end (IEND). Text, profiles and every other chunk could hide anything, a
// compressed text that inflates to gigabytes first.
namespace PlainPng {

// Whether the chunk may stand in a cover. Covers saved by earlier versions
// also carry their resolution (pHYs, nine bytes that hold nothing else):
// `withResolution` lets it through where those are read.
bool isAllowedChunk(const QByteArray &type, bool withResolution = false);

// The picture's size when `png` is a whole PNG of allowed chunks alone,
// each with its checksum, in the order the format wants (IHDR first, the
// IDATs together, IEND last and nothing after it), whose header gives
// values the format knows and a size within `largest`, and whose pixels
// inflate to exactly the bytes that size takes: not one more, which is
// never produced. Nothing otherwise.
std::optional<QSize> sizeOf(const QByteArray &png, const QSize &largest, bool withResolution = false);

// `png` with every chunk that may not stand in a cover left out (what an
// encoder adds of its own, such as the resolution); the same bytes when it
// is not a PNG.
QByteArray stripped(const QByteArray &png);

} // namespace PlainPng

} // namespace ormelune
