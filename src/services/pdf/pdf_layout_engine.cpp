/*
 * Lays out elements in points and turns them into the bytes of an A4 PDF. An element is first
 * asked for its height at a given width, then painted into an area of that width, and the two
 * steps must agree because nothing measured is kept: text is wrapped again for painting. Elements
 * are immutable, so a cut returns two new ones that share the children. The builder collects
 * sections, cuts the flows into pages while measuring against its own writer, and starts painting
 * once the total page count is known. Painting goes from the page down through nested elements,
 * each handing its children smaller areas.
 */
#include "services/pdf/pdf_layout_engine.h"

#include "utils/errors.h"

#include <QGlyphRun>
#include <QImageReader>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QTextLayout>
#include <QTextOption>
#include <cmath>
#include <deque>

namespace ormelune {

namespace {

// Slack, in points, for comparisons of summed heights and widths: without it, rounding in the sums
// could push out a line or a tile that fits exactly.
constexpr double kEpsilon = 0.01;

// Pictures that fail to decode at this size are refused rather than left to
// exhaust memory (a 12,000 × 9,000 photo needs about 412 MiB).
constexpr int kAllocationLimitMb = 1024;

// French sets a space inside « » and before ; : ! ?, and a line never
// breaks there: a guillemet or a mark alone at the edge of a line reads as
// a stray sign. Those spaces become non-breaking ones, one for one, so that
// the lines' positions still index the text as given.
void keepFrenchMarksAttached(QString &text)
{
    static const QString kAfter = QStringLiteral("»;:!?");
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (text.at(i) != QLatin1Char(' '))
            continue;
        qsizetype before = i - 1;
        while (before >= 0 && text.at(before) == QLatin1Char(' '))
            --before;
        qsizetype after = i + 1;
        // Looking past the whole run makes each space before a mark non-breaking: in "mot  ;" the
        // first space sees the mark beyond the second, and both are replaced.
        while (after < n && text.at(after) == QLatin1Char(' '))
            ++after;
        if ((before >= 0 && text.at(before) == QChar(0x00AB)) || (after < n && kAfter.contains(text.at(after))))
            text[i] = QChar(0x00A0);
    }
}

// Measuring, painting and cutting a text all go through here, so the same text, style and width
// give the same lines each time. The device supplies the font metrics and has to be the one the
// text is painted on, or the breaks would differ.
std::unique_ptr<QTextLayout> makeLayout(const QString &text, const PdfTextStyle &style, const QPaintDevice *device,
                                        double width)
{
    QString shown = text;
    // QTextLayout does not break at a plain newline, but it does at a line separator. One
    // character replaces one, which keeps line starts valid as indexes into the caller's text.
    shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
    keepFrenchMarksAttached(shown);
    auto layout = std::make_unique<QTextLayout>(shown, style.font, device);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setAlignment(style.align);
    option.setUseDesignMetrics(true);
    layout->setTextOption(option);
    layout->beginLayout();
    double y = 0;
    for (;;) {
        QTextLine line = layout->createLine();
        if (!line.isValid())
            break;
        // The width comes first, since it is what fills the line and settles its height. Padding
        // can leave a width of 0, hence the minimum of 1.
        line.setLineWidth(std::max(width, 1.0));
        // Positions are relative to the top-left of the text, so drawing at an area's corner needs
        // no further offset.
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout->endLayout();
    return layout;
}

// Colour emoji come from bitmap fonts, which a PDF cannot embed: the writer
// leaves their place blank.
bool isColourRun(const QGlyphRun &run)
{
    // Matches on part of the family name, which covers names such as "Noto Color Emoji" and "Apple
    // Color Emoji".
    return run.rawFont().familyName().contains(QLatin1String("Color Emoji"), Qt::CaseInsensitive);
}

// Draws the glyphs into a picture at print resolution and places it where
// the text left their room.
void drawAsPicture(QPainter &painter, const QGlyphRun &run, const QPointF &origin)
{
    const QRectF box = run.boundingRect();
    if (box.isEmpty())
        return;
    // Pixels per point, 220 / 72 ≈ 3.06: a box of 12 × 12 points becomes an image of 37 × 37
    // pixels.
    const double scale = kPdfPictureDpi / 72.0;
    QImage image((box.size() * scale).toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The inner painter lives in its own block so that it has finished with the image before
        // the image is drawn.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(scale, scale);
        // Applied after the scale, so the shift is in points; it brings the corner of the glyphs'
        // box to pixel (0, 0).
        p.translate(-box.topLeft());
        p.drawGlyphRun(QPointF(0, 0), run);
    }
    painter.drawImage(box.translated(origin), image);
}

} // namespace

// ---- PdfElement

std::optional<PdfSplit> PdfElement::splitAt(double, double) const
{
    // The default for elements that stay in one piece: a flow moves them to the next page, or
    // clips them when they are taller than a page.
    return std::nullopt;
}

// ---- PdfPicture

QImage PdfPicture::load(const QSize &box) const
{
    // Declared before the reader, and so destroyed after it, because the reader keeps a pointer to
    // it.
    QBuffer buffer;
    QImageReader reader;
    // The file wins when both a file and bytes are set.
    if (!file.isEmpty()) {
        reader.setFileName(file);
    } else {
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        reader.setDevice(&buffer);
    }
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    reader.setAllocationLimit(kAllocationLimitMb);
    const QSize stored = reader.size();
    // Shrinks while decoding and does not enlarge: 4000 × 3000 stored pixels in a box of 800 × 800
    // are read as 800 × 600. When the reader cannot tell the size beforehand, the picture is
    // decoded in full.
    if (box.isValid() && !box.isEmpty() && stored.isValid()
        && (stored.width() > box.width() || stored.height() > box.height()))
        reader.setScaledSize(stored.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    // Gives a null image when decoding fails; the caller has to check for it.
    return reader.read();
}

// ---- PdfText

PdfText::PdfText(QString text, PdfTextStyle style, const QPaintDevice *device, int maxLines)
    : m_text(std::move(text)), m_style(std::move(style)), m_device(device), m_maxLines(maxLines)
{
}

// Start index and height of each line kept at this width. An empty text has no lines and therefore
// no height, and a limit of 0 means no limit.
std::vector<PdfText::Line> PdfText::lines(double width) const
{
    std::vector<Line> out;
    if (m_text.isEmpty())
        return out;
    const auto layout = makeLayout(m_text, m_style, m_device, width);
    for (int i = 0; i < layout->lineCount(); ++i) {
        if (m_maxLines > 0 && i >= m_maxLines)
            break;
        const QTextLine line = layout->lineAt(i);
        out.push_back({line.textStart(), line.height()});
    }
    return out;
}

double PdfText::heightFor(double width) const
{
    double h = 0;
    for (const Line &l : lines(width))
        h += l.height;
    return h;
}

// The area's width must be the one the height was measured with, or the text wraps into another
// number of lines. The area's height is not used to clip.
void PdfText::paint(QPainter &painter, const QRectF &area) const
{
    if (m_text.isEmpty())
        return;
    const auto layout = makeLayout(m_text, m_style, m_device, area.width());
    painter.save();
    painter.setPen(m_style.color);
    const int count = m_maxLines > 0 ? std::min(m_maxLines, layout->lineCount()) : layout->lineCount();
    for (int i = 0; i < count; ++i) {
        const QTextLine line = layout->lineAt(i);
        line.draw(&painter, area.topLeft());
        // Runs from colour fonts are added as pictures over the blank that the line's own drawing
        // leaves for them.
        for (const QGlyphRun &run : line.glyphRuns())
            if (isColourRun(run))
                drawAsPicture(painter, run, area.topLeft());
    }
    painter.restore();
}

std::optional<PdfSplit> PdfText::splitAt(double width, double maxHeight) const
{
    const std::vector<Line> all = lines(width);
    double h = 0;
    size_t fit = 0;
    while (fit < all.size() && h + all[fit].height <= maxHeight + kEpsilon)
        h += all[fit++].height;
    // No cut when not even one line fits, or when all of them do; both parts of a split therefore
    // hold at least one line.
    if (fit == 0 || fit >= all.size())
        return std::nullopt;
    // The cut itself ends the line, so newlines at the end of the first part are dropped. That
    // part can then be shorter than the lines counted here, and callers measure it again.
    QString head = m_text.left(all[fit].start);
    while (head.endsWith(QLatin1Char('\n')))
        head.chop(1);
    // Stays at 1 or more under a limit, because fewer lines fit than the limit allows: a limit of
    // 5 with 2 lines placed leaves 3. A result of 0 would lift the limit.
    const int restLines = m_maxLines > 0 ? m_maxLines - int(fit) : 0;
    return PdfSplit{std::make_shared<PdfText>(head, m_style, m_device, int(fit)),
                    std::make_shared<PdfText>(m_text.mid(all[fit].start), m_style, m_device, restLines)};
}

// ---- PdfBox

double PdfBox::heightFor(double width) const
{
    const double inner = m_child ? m_child->heightFor(std::max(0.0, width - 2 * m_style.padding)) : 0;
    return inner + 2 * m_style.padding;
}

void PdfBox::paint(QPainter &painter, const QRectF &area) const
{
    // Without fillArea the frame hugs its content, even in a taller area such as a cell beside a
    // higher neighbour.
    const double h = m_style.fillArea ? area.height() : heightFor(area.width());
    const QRectF rect(area.topLeft(), QSizeF(area.width(), h));
    if (m_style.borderWidth > 0 && rect.width() > 0 && rect.height() > 0) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(m_style.borderColor, m_style.borderWidth));
        painter.setBrush(Qt::NoBrush);
        // A stroke is centred on its path, so the path moves inwards by half the border to keep
        // the whole stroke inside the box.
        const double half = m_style.borderWidth / 2;
        painter.drawRoundedRect(rect.adjusted(half, half, -half, -half), m_style.radius, m_style.radius);
        painter.restore();
    }
    if (!m_child)
        return;
    const double p = m_style.padding;
    const QRectF inner = rect.adjusted(p, p, -p, -p);
    if (inner.width() <= 0 || inner.height() < 0)
        return;
    if (m_style.clip) {
        painter.save();
        // Intersecting keeps the clip already set by the page or by an outer box.
        painter.setClipRect(inner, Qt::IntersectClip);
        m_child->paint(painter, inner);
        painter.restore();
    } else {
        m_child->paint(painter, inner);
    }
}

// Cuts the child and frames both parts. Each part has its own top and bottom padding, which is why
// twice the padding comes off the height offered to the child.
std::optional<PdfSplit> PdfBox::splitAt(double width, double maxHeight) const
{
    if (!m_child)
        return std::nullopt;
    const auto parts = m_child->splitAt(std::max(0.0, width - 2 * m_style.padding), maxHeight - 2 * m_style.padding);
    if (!parts)
        return std::nullopt;
    PdfBoxStyle style = m_style;
    // Each part is framed to the height of its own content.
    style.fillArea = false;
    return PdfSplit{std::make_shared<PdfBox>(parts->first, style), std::make_shared<PdfBox>(parts->second, style)};
}

// ---- PdfColumn

double PdfColumn::heightFor(double width) const
{
    double h = 0;
    for (size_t i = 0; i < m_children.size(); ++i)
        h += m_children[i]->heightFor(width) + (i > 0 ? m_gap : 0);
    return h;
}

void PdfColumn::paint(QPainter &painter, const QRectF &area) const
{
    double y = area.top();
    for (size_t i = 0; i < m_children.size(); ++i) {
        if (i > 0)
            y += m_gap;
        const double h = m_children[i]->heightFor(area.width());
        m_children[i]->paint(painter, QRectF(area.left(), y, area.width(), h));
        y += h;
    }
}

// Finds the first child that overflows, cuts it if it can be cut and otherwise moves it whole to
// the second part. With children 40 and 50 high, a gap of 10 and 60 available, the second child is
// offered 60 - 40 - 10 = 10.
std::optional<PdfSplit> PdfColumn::splitAt(double width, double maxHeight) const
{
    double y = 0;
    for (size_t i = 0; i < m_children.size(); ++i) {
        const double gap = i > 0 ? m_gap : 0;
        const double h = m_children[i]->heightFor(width);
        if (y + gap + h <= maxHeight + kEpsilon) {
            y += gap + h;
            continue;
        }
        std::vector<PdfElementPtr> head(m_children.begin(), m_children.begin() + long(i));
        std::vector<PdfElementPtr> tail;
        if (const auto parts = m_children[i]->splitAt(width, maxHeight - y - gap)) {
            head.push_back(parts->first);
            tail.push_back(parts->second);
        } else {
            tail.push_back(m_children[i]);
        }
        // Nothing fits above the cut; an empty first part would let a flow repeat the same cut
        // without advancing.
        if (head.empty())
            return std::nullopt;
        // The second part starts directly with its first child, so the gap before the cut
        // disappears.
        tail.insert(tail.end(), m_children.begin() + long(i) + 1, m_children.end());
        return PdfSplit{std::make_shared<PdfColumn>(head, m_gap), std::make_shared<PdfColumn>(tail, m_gap)};
    }
    // All the children fit, so there is nothing to cut.
    return std::nullopt;
}

// ---- PdfFlexLine

std::vector<double> PdfFlexLine::shares(double length) const
{
    // Splits what remains after the gaps in proportion to flex: a length of 110 with a gap of 10
    // and flexes 1 and 3 leaves 100, shared as 25 and 75. Gaps wider than the length give shares
    // of 0.
    std::vector<double> out;
    if (m_children.empty())
        return out;
    double total = 0;
    for (const Child &c : m_children)
        total += c.flex > 0 ? c.flex : 1;
    const double free = std::max(0.0, length - m_gap * double(m_children.size() - 1));
    for (const Child &c : m_children)
        out.push_back(free * (c.flex > 0 ? c.flex : 1) / total);
    return out;
}

// A vertical line asks for the sum of its children's own heights, a horizontal one for its tallest
// child at the width of that child's share.
double PdfFlexLine::heightFor(double width) const
{
    if (m_axis == Axis::Vertical) {
        double h = 0;
        for (size_t i = 0; i < m_children.size(); ++i)
            h += m_children[i].element->heightFor(width) + (i > 0 ? m_gap : 0);
        return h;
    }
    const std::vector<double> w = shares(width);
    double h = 0;
    for (size_t i = 0; i < m_children.size(); ++i)
        h = std::max(h, m_children[i].element->heightFor(w[i]));
    return h;
}

// On the vertical axis too, cells follow flex and not the heights the children measured, so a
// child may get more or less room than it asked for.
void PdfFlexLine::paint(QPainter &painter, const QRectF &area) const
{
    const bool horizontal = m_axis == Axis::Horizontal;
    const std::vector<double> s = shares(horizontal ? area.width() : area.height());
    double at = horizontal ? area.left() : area.top();
    for (size_t i = 0; i < m_children.size(); ++i) {
        const QRectF cell =
            horizontal ? QRectF(at, area.top(), s[i], area.height()) : QRectF(area.left(), at, area.width(), s[i]);
        m_children[i].element->paint(painter, cell);
        at += s[i] + m_gap;
    }
}

// ---- PdfWrap

QSizeF PdfWrap::tileFor(double width) const
{
    // A tile wider than the space is narrowed to it while its height stays the same.
    return QSizeF(std::min(m_tile.width(), std::max(width, 1.0)), m_tile.height());
}

int PdfWrap::perLine(double width) const
{
    const double w = tileFor(width).width();
    // n tiles take n widths and n - 1 spacings, so adding one spacing to both sides gives the
    // count by division: 320 wide with tiles of 100 and a spacing of 10 gives 330 / 110 = 3. The
    // minimum of 1 keeps the divisions by this number valid.
    return std::max(1, int(std::floor((width + m_spacing + kEpsilon) / (w + m_spacing))));
}

double PdfWrap::heightFor(double width) const
{
    if (m_tiles.empty())
        return 0;
    const int n = int(m_tiles.size());
    const int per = perLine(width);
    // Rounds up: 7 tiles at 3 per line take 3 lines.
    const int lines = (n + per - 1) / per;
    return lines * m_tile.height() + (lines - 1) * m_spacing;
}

void PdfWrap::paint(QPainter &painter, const QRectF &area) const
{
    const QSizeF tile = tileFor(area.width());
    const int per = perLine(area.width());
    for (size_t i = 0; i < m_tiles.size(); ++i) {
        const int line = int(i) / per;
        const int col = int(i) % per;
        m_tiles[i]->paint(painter,
                          QRectF(area.left() + col * (tile.width() + m_spacing),
                                 area.top() + line * (tile.height() + m_spacing), tile.width(), tile.height()));
    }
}

std::optional<PdfSplit> PdfWrap::splitAt(double width, double maxHeight) const
{
    const int per = perLine(width);
    const int lines = (int(m_tiles.size()) + per - 1) / per;
    // The same reckoning as for tiles across, applied to whole lines: 210 high with tiles of 100
    // and a spacing of 10 holds 2.
    const int fit = int(std::floor((maxHeight + m_spacing + kEpsilon) / (m_tile.height() + m_spacing)));
    if (fit <= 0 || fit >= lines)
        return std::nullopt;
    // Falls on a line boundary and before the last tile, since fewer lines fit than there are;
    // both parts keep at least one tile.
    const auto cut = m_tiles.begin() + long(fit) * per;
    return PdfSplit{std::make_shared<PdfWrap>(std::vector<PdfElementPtr>(m_tiles.begin(), cut), m_tile, m_spacing),
                    std::make_shared<PdfWrap>(std::vector<PdfElementPtr>(cut, m_tiles.end()), m_tile, m_spacing)};
}

// ---- PdfCellGrid

QSizeF PdfCellGrid::naturalSize() const
{
    const int n = int(m_children.size());
    // Rounds up to whole rows, and an empty grid still takes the room of one: 5 children in 3
    // columns need 2 rows.
    const int rows = std::max(1, (n + m_columns - 1) / m_columns);
    return QSizeF(m_columns * m_cell.width() + (m_columns - 1) * m_gap, rows * m_cell.height() + (rows - 1) * m_gap);
}

// The width is ignored: cells keep their size, so a grid can be wider than the area it is painted
// in.
double PdfCellGrid::heightFor(double) const
{
    return naturalSize().height();
}

void PdfCellGrid::paint(QPainter &painter, const QRectF &area) const
{
    for (size_t i = 0; i < m_children.size(); ++i) {
        const int row = int(i) / m_columns;
        const int col = int(i) % m_columns;
        m_children[i]->paint(painter,
                             QRectF(area.left() + col * (m_cell.width() + m_gap),
                                    area.top() + row * (m_cell.height() + m_gap), m_cell.width(), m_cell.height()));
    }
}

// ---- PdfImageBox

void PdfImageBox::paint(QPainter &painter, const QRectF &area) const
{
    if (!m_picture.isValid())
        return;
    QRectF box(area.topLeft(), QSizeF(area.width(), m_height > 0 ? m_height : area.height()));
    if (box.width() < 1 || box.height() < 1)
        return;
    // First narrows the box to a centred frame of this width-to-height ratio: 1.5 in a box of 100
    // × 100 gives about 100 × 66.7. The picture is then fitted into that frame.
    if (m_containRatio > 0) {
        const QSizeF fitted = QSizeF(m_containRatio, 1).scaled(box.size(), Qt::KeepAspectRatio);
        box = QRectF(box.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
    }
    const QSizeF stored = m_picture.size;
    const double perPoint = kPdfPictureDpi / 72.0;
    QRectF target = box;
    double scale = 1;
    if (m_fit == Fit::Contain) {
        const QSizeF fitted = stored.scaled(box.size(), Qt::KeepAspectRatio);
        target = QRectF(box.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
        if (m_align & Qt::AlignBottom)
            target.moveBottom(box.bottom());
        // Points per stored pixel. The smaller ratio keeps the whole picture inside the box, the
        // larger one below makes it reach all the edges.
        scale = std::min(box.width() / stored.width(), box.height() / stored.height());
    } else {
        scale = std::max(box.width() / stored.width(), box.height() / stored.height());
    }
    // Turns the scale into decoded pixels per stored pixel, capped at 1 so that no detail is
    // invented. A 2000 × 1000 picture shown at 200 × 100 points has scale 0.1, hence about 0.306,
    // and is decoded within 612 × 306.
    const double decodeScale = std::min(1.0, scale * perPoint);
    const QImage image = m_picture.load(QSize(std::max(1, int(std::ceil(stored.width() * decodeScale))),
                                              std::max(1, int(std::ceil(stored.height() * decodeScale)))));
    // A picture that cannot be read leaves its place blank and the rest of the page is still
    // drawn.
    if (image.isNull())
        return;
    QRectF source(QPointF(0, 0), image.size());
    if (m_fit == Fit::Cover) {
        // The largest part of the decoded image with the box's proportions, taken from the middle:
        // a square box over 600 × 400 pixels uses 400 × 400, starting 100 pixels from the left.
        const QSizeF crop = target.size().scaled(image.size(), Qt::KeepAspectRatio);
        source = QRectF(QPointF((image.width() - crop.width()) / 2, (image.height() - crop.height()) / 2), crop);
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (m_radius > 0) {
        QPainterPath clip;
        clip.addRoundedRect(target, m_radius, m_radius);
        painter.setClipPath(clip, Qt::IntersectClip);
    } else {
        painter.setClipRect(target, Qt::IntersectClip);
    }
    painter.drawImage(target, image, source);
    painter.restore();
}

// ---- PdfSized, PdfScaleDown, PdfPlaced

double PdfSized::heightFor(double width) const
{
    // The builder runs anew for each measure and each painting. Here it gets height 0, later the
    // real area, so it may choose another arrangement when painted. A null result counts as height
    // 0 and draws nothing.
    const PdfElementPtr built = m_builder(QSizeF(width, 0));
    return built ? built->heightFor(width) : 0;
}

void PdfSized::paint(QPainter &painter, const QRectF &area) const
{
    if (const PdfElementPtr built = m_builder(area.size()))
        built->paint(painter, area);
}

// The height after shrinking to the width: a natural 400 × 200 in a width of 300 gives 150.
double PdfScaleDown::heightFor(double width) const
{
    if (m_natural.width() <= width || m_natural.width() <= 0)
        return m_natural.height();
    return m_natural.height() * width / m_natural.width();
}

void PdfScaleDown::paint(QPainter &painter, const QRectF &area) const
{
    double s = 1;
    if (m_natural.width() > area.width() && m_natural.width() > 0)
        s = area.width() / m_natural.width();
    // Applied after the width, to the size already reduced: 400 × 200 in an area of 300 × 100 gets
    // 0.75 from the width, still 150 high, so the height brings it to 0.5.
    if (area.height() > 0 && m_natural.height() * s > area.height() && m_natural.height() > 0)
        s = area.height() / m_natural.height();
    if (s >= 1) {
        // At full scale the child receives the whole width of the area, which may exceed its
        // natural width.
        m_child->paint(painter, QRectF(area.topLeft(), QSizeF(area.width(), m_natural.height())));
        return;
    }
    painter.save();
    painter.translate(area.topLeft());
    painter.scale(s, s);
    m_child->paint(painter, QRectF(QPointF(0, 0), m_natural));
    painter.restore();
}

// Without a centre, right or bottom flag the child stays at the left or top edge. A centred child
// larger than the area overflows equally on both sides.
void PdfPlaced::paint(QPainter &painter, const QRectF &area) const
{
    double x = area.left();
    double y = area.top();
    if (m_align & Qt::AlignHCenter)
        x += (area.width() - m_size.width()) / 2;
    else if (m_align & Qt::AlignRight)
        x += area.width() - m_size.width();
    if (m_align & Qt::AlignVCenter)
        y += (area.height() - m_size.height()) / 2;
    else if (m_align & Qt::AlignBottom)
        y += area.height() - m_size.height();
    m_child->paint(painter, QRectF(QPointF(x, y), m_size));
}

// ---- PdfDocumentBuilder

PdfDocumentBuilder::PdfDocumentBuilder(const QString &title)
{
    m_buffer.open(QIODevice::WriteOnly);
    m_writer = std::make_unique<QPdfWriter>(&m_buffer);
    // At 72 dpi one painter unit is one point, which the measuring and the picture scale both rely
    // on.
    m_writer->setResolution(72);
    // The page has no margins of its own; each section applies its margins while painting.
    m_writer->setPageLayout(
        QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point));
    m_writer->setCreator(QStringLiteral("Ormelune"));
    if (!title.isEmpty())
        m_writer->setTitle(title);
}

// Members are destroyed in reverse order of declaration, so the writer goes before the buffer it
// writes into.
PdfDocumentBuilder::~PdfDocumentBuilder() = default;

QSizeF PdfDocumentBuilder::pageSize()
{
    return QPageSize(QPageSize::A4).size(QPageSize::Point);
}

// The builder keeps ownership. Texts store this pointer and use it whenever they are measured, so
// they must not be measured or painted once the builder is gone.
const QPaintDevice *PdfDocumentBuilder::device() const
{
    return m_writer.get();
}

// Nothing is drawn until render, which takes sections in the order they were added.
void PdfDocumentBuilder::addPage(PdfElementPtr content, const QMarginsF &margins)
{
    Section s;
    s.fixed = true;
    s.content = std::move(content);
    s.margins = margins;
    m_sections.push_back(std::move(s));
}

void PdfDocumentBuilder::addFlow(std::vector<PdfElementPtr> items, const QMarginsF &margins, Footer footer,
                                 double footerHeight)
{
    Section s;
    s.fixed = false;
    s.items = std::move(items);
    s.margins = margins;
    s.footer = std::move(footer);
    s.footerHeight = footerHeight;
    m_sections.push_back(std::move(s));
}

// Places items from a queue at a running height y; the remainder of a cut item goes back to the
// front, so it can be cut again. An empty flow still gives one page.
std::vector<std::vector<PdfDocumentBuilder::Placed>> PdfDocumentBuilder::paginate(const Section &flow) const
{
    const QSizeF page = pageSize();
    const double width = page.width() - flow.margins.left() - flow.margins.right();
    // The height left for items once margins and footer are taken off, held to at least 20 points
    // so that extreme margins still leave room to place something.
    const double body = std::max(20.0, page.height() - flow.margins.top() - flow.margins.bottom() - flow.footerHeight);
    std::vector<std::vector<Placed>> pages(1);
    double y = 0;
    std::deque<PdfElementPtr> queue(flow.items.begin(), flow.items.end());
    const auto newPage = [&] {
        pages.emplace_back();
        y = 0;
    };
    while (!queue.empty()) {
        PdfElementPtr item = queue.front();
        queue.pop_front();
        const double h = item->heightFor(width);
        if (item->isCollapsibleSpace()) {
            if (y <= 0)
                continue;
            // The page break stands in for the space, which is not put back in the queue.
            if (y + h > body + kEpsilon) {
                newPage();
                continue;
            }
        }
        if (y + h <= body + kEpsilon) {
            pages.back().push_back({item, y, h});
            y += h;
            continue;
        }
        // Kept whole on the next page when it fits there; cut only when it
        // is taller than a page, and then not into a sliver at a page end.
        if (h <= body + kEpsilon || (y > 0 && body - y < body * 0.2)) {
            if (y > 0) {
                newPage();
                queue.push_front(item);
                continue;
            }
        }
        if (const auto parts = item->splitAt(width, body - y)) {
            // Measured again because a cut usually falls short of the height offered.
            const double headHeight = parts->first->heightFor(width);
            pages.back().push_back({parts->first, y, headHeight});
            newPage();
            queue.push_front(parts->second);
            continue;
        }
        // It could not be cut in the space left; a fresh page offers the full height for another
        // try.
        if (y > 0) {
            newPage();
            queue.push_front(item);
            continue;
        }
        // Cannot be cut and taller than a page: drawn clipped to the page.
        pages.back().push_back({item, y, std::min(h, body)});
        newPage();
    }
    // A break after the last item leaves an empty page, which is dropped unless it is the flow's
    // sole page.
    if (pages.size() > 1 && pages.back().empty())
        pages.pop_back();
    return pages;
}

// Two passes: all flows are paginated and counted, then the sections are painted. Page numbers run
// through the whole document, so one fixed page followed by a flow of 3 gives that flow footers 2
// to 4 of 4.
QByteArray PdfDocumentBuilder::render(const Progress &progress)
{
    std::vector<std::vector<std::vector<Placed>>> flows(m_sections.size());
    int count = 0;
    for (size_t i = 0; i < m_sections.size(); ++i) {
        if (m_sections[i].fixed) {
            ++count;
        } else {
            flows[i] = paginate(m_sections[i]);
            count += int(flows[i].size());
        }
    }
    m_pageCount = count;

    const QSizeF page = pageSize();
    QPainter painter;
    if (!painter.begin(m_writer.get()))
        throw AppError::forGrower(QStringLiteral("Impossible de créer le document PDF."));
    int number = 0;
    const auto startPage = [&] {
        // Beginning the painter has already opened the first page; asking for another here would
        // leave a blank one in front.
        if (number > 0)
            m_writer->newPage();
        ++number;
    };
    for (size_t i = 0; i < m_sections.size(); ++i) {
        const Section &s = m_sections[i];
        const QRectF inner(s.margins.left(), s.margins.top(), page.width() - s.margins.left() - s.margins.right(),
                           page.height() - s.margins.top() - s.margins.bottom());
        if (s.fixed) {
            startPage();
            painter.save();
            // Fixed content is clipped to the sheet and may reach into the margins, whereas flow
            // items are clipped to the body above the footer.
            painter.setClipRect(QRectF(QPointF(0, 0), page));
            s.content->paint(painter, inner);
            painter.restore();
        } else {
            for (const std::vector<Placed> &placed : flows[i]) {
                startPage();
                painter.save();
                painter.setClipRect(QRectF(inner.left(), inner.top(), inner.width(), inner.height() - s.footerHeight));
                for (const Placed &p : placed)
                    p.element->paint(painter, QRectF(inner.left(), inner.top() + p.y, inner.width(), p.height));
                // Lifts the body's clip, which would otherwise hide the footer below it.
                painter.restore();
                if (s.footer)
                    if (const PdfElementPtr footer = s.footer(number, count))
                        footer->paint(
                            painter,
                            QRectF(inner.left(), inner.bottom() - s.footerHeight, inner.width(), s.footerHeight));
                if (progress)
                    progress(double(number) / count);
            }
            continue;
        }
        if (progress)
            progress(double(number) / count);
    }
    // Ending the painter makes the writer complete the document, so the bytes may be read only
    // after this.
    painter.end();
    m_buffer.close();
    return withExactA4(m_buffer.data());
}

QByteArray PdfDocumentBuilder::withExactA4(QByteArray pdf)
{
    // The writer rounds the page box to whole points (595 × 842); A4 is
    // 210 × 297 mm. The exact box is written with as many characters, so
    // every offset of the cross-reference table stays true.
    static const QByteArray rounded("/MediaBox [0 0 595.000000 842.000000]");
    static const QByteArray exact("/MediaBox [0 0 595.275591 841.889764]");
    static_assert(sizeof("/MediaBox [0 0 595.000000 842.000000]") == sizeof("/MediaBox [0 0 595.275591 841.889764]"));
    // Leaves the bytes unchanged when the rounded box does not occur in them.
    pdf.replace(rounded, exact);
    return pdf;
}

} // namespace ormelune
