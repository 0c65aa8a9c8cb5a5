#pragma once

#include <QByteArray>
#include <QList>
#include <QSizeF>

namespace ormelune {

// Small PDFs for the rendering tests, made in memory.
namespace PdfFixtures {

// A one-page PDF of the given size in points, a black square a quarter of
// the page wide in its middle. `strokes` adds that many thin lines to the
// page (a page that takes long to draw).
QByteArray onePage(const QSizeF &points, int strokes = 0);
// A PDF made of the given objects (object i + 1 is objects[i]; object 1 must
// be the catalog), with a correct cross-reference table.
QByteArray assemble(const QList<QByteArray> &objects, const QByteArray &trailerExtra = {});
// A stream object holding `content`.
QByteArray stream(const QByteArray &content, const QByteArray &dictExtra = {});
QByteArray zeroPages();
// `count` pages of the given size, each titled "Page <n>" above grey bars
// standing for lines of text.
QByteArray manyPages(int count, const QSizeF &points = QSizeF(595, 842));
// Protected by the standard security handler with a user password we do not
// have: it opens only with that password.
QByteArray passwordProtected();
// A decompression bomb of a few kilobytes: an A4 page covered by a JBIG2
// image of side × side pixels, each row coded in one bit, which poppler
// decodes whole (two bitmaps of side²/8 bytes) in a single drawing step,
// before it ever looks at a time limit: 40000 takes seconds and 400 MB.
// `plainPagesAfter` blank A4 pages follow it.
QByteArray jbig2Bomb(int side, int plainPagesAfter = 0);

} // namespace PdfFixtures

} // namespace ormelune
