/*
 * Builds PDF files in memory as byte arrays for tests. One is drawn through QPdfWriter; the others
 * write their objects as PDF text and hand the list to assemble, which numbers them by position
 * and adds the cross-reference table and trailer. References such as "3 0 R" are written by hand
 * from those positions, so inserting or moving an object means renumbering whatever points at it.
 * No state is kept between calls.
 */
#include "support/pdf_fixtures.h"

#include <QBuffer>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

namespace ormelune {

namespace PdfFixtures {

QByteArray onePage(const QSizeF &points, int strokes)
{
    QByteArray bytes;
    {
        // The inner block ends the painter, then the writer, then the buffer, in reverse order of
        // declaration; the document's closing parts are written by then, so bytes is read only
        // after it.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(points, QPageSize::Point));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        // At 72 dots per inch one painter unit is one point, so the sizes below need no scaling.
        writer.setResolution(72);
        QPainter painter(&writer);
        const QRectF page(QPointF(0, 0), points);
        painter.setPen(QPen(QColor(230, 230, 230), 0.1));
        // Each stroke runs from the left edge to the right. 97 and 89 share no factor, so the pair
        // of ends repeats only after 8633 strokes: stroke 100 goes from 3/97 of the height to
        // 11/89.
        for (int i = 0; i < strokes; ++i)
            painter.drawLine(QPointF(0, (i % 97) * points.height() / 97),
                             QPointF(points.width(), (i % 89) * points.height() / 89));
        QRectF square(0, 0, points.width() / 4, points.height() / 4);
        square.moveCenter(page.center());
        // Filled last, so no stroke shows across it.
        painter.fillRect(square, Qt::black);
    }
    return bytes;
}

QByteArray assemble(const QList<QByteArray> &objects, const QByteArray &trailerExtra)
{
    QByteArray out = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (int i = 0; i < objects.size(); ++i) {
        // Taken before the object's header is added, since the table must point at its first byte:
        // object 1 starts at 9, right after the version line.
        offsets.append(out.size());
        out += QByteArray::number(i + 1) + " 0 obj\n" + objects.at(i) + "\nendobj\n";
    }
    const qsizetype xref = out.size();
    // The count includes the free entry 0, so two objects give 3. Each entry must be exactly 20
    // bytes, hence the ten-digit padding and the space before the newline.
    out += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype o : offsets)
        out += QByteArray::number(o).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R " + trailerExtra
        + " >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

QByteArray stream(const QByteArray &content, const QByteArray &dictExtra)
{
    // The length covers the content alone; the newline before endstream is outside it.
    return "<< /Length " + QByteArray::number(content.size()) + " " + dictExtra + " >>\nstream\n" + content
        + "\nendstream";
}

QByteArray zeroPages()
{
    return assemble({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>"});
}

QByteArray passwordProtected()
{
    // Check values that match no empty password.
    const QByteArray junk32 = QByteArray(32, '\x5a').toHex();
    return assemble({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                     "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
                     "<< /Filter /Standard /V 1 /R 2 /O <" + junk32 + "> /U <" + junk32 + "> /P -44 >>"},
                    "/Encrypt 4 0 R /ID [<0123456789abcdef0123456789abcdef> <0123456789abcdef0123456789abcdef>]");
}

namespace {

QByteArray bigEndian(quint32 value)
{
    QByteArray out(4, '\0');
    for (int i = 0; i < 4; ++i)
        out[i] = char((value >> (24 - 8 * i)) & 0xff);
    return out;
}

// A JBIG2 segment: number, type, no referred segment, page 1, data length.
QByteArray jbig2Segment(quint32 number, char type, const QByteArray &data)
{
    return bigEndian(number) + type + '\0' + '\1' + bigEndian(quint32(data.size())) + data;
}

} // namespace

QByteArray jbig2Bomb(int side, int plainPagesAfter)
{
    const QByteArray n = bigEndian(quint32(side));
    const QByteArray zero = bigEndian(0);
    // Width, height, two unknown resolutions and three zero bytes: 19 bytes in all.
    const QByteArray pageInfo = n + n + zero + zero + QByteArray(3, '\0');
    // A generic region in MMR coding: on a white reference line, a white row
    // is one "vertical 0" code, the bit 1.
    const QByteArray region = n + n + zero + zero + '\0' + '\1' + QByteArray((side + 7) / 8, '\xff');
    const QByteArray jbig2 = jbig2Segment(0, 48, pageInfo) + jbig2Segment(1, 38, region) + jbig2Segment(2, 49, {});
    const QByteArray content = "q 595 0 0 842 0 0 cm /Im0 Do Q";
    QByteArray kids = "3 0 R";
    // Objects 1 to 5 are fixed, so blank pages start at 6; two of them give "3 0 R 6 0 R 7 0 R".
    for (int i = 0; i < plainPagesAfter; ++i)
        kids += ' ' + QByteArray::number(6 + i) + " 0 R";
    QList<QByteArray> objects{
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(1 + plainPagesAfter) + " >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /XObject << /Im0 4 0 R >> >>"
        " /Contents 5 0 R >>",
        stream(jbig2,
               "/Type /XObject /Subtype /Image /Width " + QByteArray::number(side) + " /Height "
                   + QByteArray::number(side) + " /ImageMask true /BitsPerComponent 1 /Filter /JBIG2Decode"),
        stream(content)};
    for (int i = 0; i < plainPagesAfter; ++i)
        objects << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] >>";
    return assemble(objects);
}

QByteArray manyPages(int count, const QSizeF &points)
{
    // 1 catalog, 2 page tree, 3 font, then a page and its content per page.
    const QByteArray w = QByteArray::number(points.width());
    const QByteArray h = QByteArray::number(points.height());
    QByteArray kids;
    for (int i = 0; i < count; ++i)
        kids += QByteArray::number(4 + 2 * i) + " 0 R ";
    QList<QByteArray> objects{"<< /Type /Catalog /Pages 2 0 R >>",
                              "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(count) + " >>",
                              "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
    for (int i = 0; i < count; ++i) {
        // Page and content must be appended in this order to match the numbers in kids: the second
        // page is object 6, its content object 7.
        objects.append("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + w + " " + h
                       + "] /Resources << /Font << /F1 3 0 R >> >> /Contents " + QByteArray::number(5 + 2 * i)
                       + " 0 R >>");
        QByteArray content = "BT /F1 36 Tf 60 " + QByteArray::number(points.height() - 100) + " Td (Page "
            + QByteArray::number(i + 1) + ") Tj ET\n0.75 g\n";
        for (int line = 0; line < 20; ++line)
            content += "60 " + QByteArray::number(points.height() - 160 - line * 28) + " "
                + QByteArray::number(points.width() - 120 - (line % 4) * 40) + " 10 re f\n";
        objects.append(stream(content));
    }
    return assemble(objects);
}

} // namespace PdfFixtures

} // namespace ormelune
