#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QMarginsF>
#include <QPdfWriter>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QPainter;
class QPaintDevice;

namespace ormelune {

// A small page-layout model over QPdfWriter + QPainter at 72 dpi (one unit
// is one point): elements measure their height for a width and paint into
// the area they are given. Flows of elements are cut into pages in a first
// pass, so footers know the page count before anything is drawn.

class PdfElement;
using PdfElementPtr = std::shared_ptr<const PdfElement>;
using PdfSplit = std::pair<PdfElementPtr, PdfElementPtr>;

class PdfElement
{
public:
    virtual ~PdfElement() = default;
    // The height this element takes when given `width`.
    virtual double heightFor(double width) const = 0;
    // Paints within `area` (its top-left is the element's top-left).
    virtual void paint(QPainter &painter, const QRectF &area) const = 0;
    // Cuts the element in two so that the first part is at most `maxHeight`
    // high; none when it cannot be cut there.
    virtual std::optional<PdfSplit> splitAt(double width, double maxHeight) const;
    // Space that a flow drops at the top of a page and where it would not fit.
    virtual bool isCollapsibleSpace() const { return false; }
};

// A picture to draw: a file (read when painted, so a long sheet never holds
// all its pictures in memory) or encoded bytes, with its pixel size.
struct PdfPicture
{
    QString file;
    QByteArray bytes;
    QSize size;

    bool isValid() const { return size.isValid() && !size.isEmpty() && (!file.isEmpty() || !bytes.isEmpty()); }
    // Decoded no larger than needed to fill `box` (pixels, proportions kept).
    QImage load(const QSize &box) const;
};

// Pixels per point at which pictures are placed in the document.
constexpr double kPdfPictureDpi = 220.0;

struct PdfTextStyle
{
    QFont font;
    QColor color = Qt::black;
    Qt::Alignment align = Qt::AlignLeft;
};

// A paragraph that wraps at word boundaries, or anywhere inside a word too
// long for the line; "\n" starts a new line.
class PdfText : public PdfElement
{
public:
    PdfText(QString text, PdfTextStyle style, const QPaintDevice *device, int maxLines = 0);
    double heightFor(double width) const override;
    void paint(QPainter &painter, const QRectF &area) const override;
    std::optional<PdfSplit> splitAt(double width, double maxHeight) const override;

private:
    struct Line
    {
        int start = 0;
        double height = 0;
    };
    std::vector<Line> lines(double width) const;

    QString m_text;
    PdfTextStyle m_style;
    const QPaintDevice *m_device;
    int m_maxLines;
};

class PdfSpacer : public PdfElement
{
public:
    explicit PdfSpacer(double height, bool collapsible = false) : m_height(height), m_collapsible(collapsible) { }
    double heightFor(double) const override { return m_height; }
    void paint(QPainter &, const QRectF &) const override { }
    bool isCollapsibleSpace() const override { return m_collapsible; }

private:
    double m_height;
    bool m_collapsible;
};

struct PdfBoxStyle
{
    double padding = 0;
    double borderWidth = 0;
    QColor borderColor = QColor(0xE0, 0xE0, 0xE0);
    double radius = 0;
    // Fill the whole area it is painted in (side-by-side frames line up).
    bool fillArea = false;
    // Clip the content to the box so nothing spills onto its neighbours.
    bool clip = false;
};

// A frame: padding, an optional rounded border, one child (or none).
class PdfBox : public PdfElement
{
public:
    PdfBox(PdfElementPtr child, PdfBoxStyle style) : m_child(std::move(child)), m_style(style) { }
    double heightFor(double width) const override;
    void paint(QPainter &painter, const QRectF &area) const override;
    std::optional<PdfSplit> splitAt(double width, double maxHeight) const override;

private:
    PdfElementPtr m_child;
    PdfBoxStyle m_style;
};

// Children one below the other, each the full width, `gap` apart.
class PdfColumn : public PdfElement
{
public:
    explicit PdfColumn(std::vector<PdfElementPtr> children, double gap = 0)
        : m_children(std::move(children)), m_gap(gap)
    {
    }
    double heightFor(double width) const override;
    void paint(QPainter &painter, const QRectF &area) const override;
    std::optional<PdfSplit> splitAt(double width, double maxHeight) const override;

private:
    std::vector<PdfElementPtr> m_children;
    double m_gap;
};

// Children share the main axis of the area by their flex (a flex of 0 or
// less counts as 1), `gap` apart; each gets the full cross size.
class PdfFlexLine : public PdfElement
{
public:
    enum class Axis
    {
        Horizontal,
        Vertical
    };
    struct Child
    {
        PdfElementPtr element;
        int flex = 1;
    };
    PdfFlexLine(Axis axis, std::vector<Child> children, double gap)
        : m_axis(axis), m_children(std::move(children)), m_gap(gap)
    {
    }
    double heightFor(double width) const override;
    void paint(QPainter &painter, const QRectF &area) const override;

private:
    std::vector<double> shares(double length) const;

    Axis m_axis;
    std::vector<Child> m_children;
    double m_gap;
};

// Tiles of one size flowing left to right and wrapping to new lines.
class PdfWrap : public PdfElement
{
public:
    PdfWrap(std::vector<PdfElementPtr> tiles, QSizeF tileSize, double spacing)
        : m_tiles(std::move(tiles)), m_tile(tileSize), m_spacing(spacing)
    {
    }
    double heightFor(double width) const override;
    void paint(QPainter &painter, const QRectF &area) const override;
    std::optional<PdfSplit> splitAt(double width, double maxHeight) const override;

private:
    int perLine(double width) const;
    QSizeF tileFor(double width) const;

    std::vector<PdfElementPtr> m_tiles;
    QSizeF m_tile;
    double m_spacing;
};

// Cells of a fixed size, `columns` to a line, `gap` apart; cells past the
// last child stay empty.
class PdfCellGrid : public PdfElement
{
public:
    PdfCellGrid(std::vector<PdfElementPtr> children, int columns, QSizeF cell, double gap)
        : m_children(std::move(children)), m_columns(std::max(columns, 1)), m_cell(cell), m_gap(gap)
    {
    }
    double heightFor(double width) const override;
    QSizeF naturalSize() const;
    void paint(QPainter &painter, const QRectF &area) const override;

private:
    std::vector<PdfElementPtr> m_children;
    int m_columns;
    QSizeF m_cell;
    double m_gap;
};

// A picture in a box `height` high (the area's height when 0): fitted whole
// and centred, or covering the box and cropped; corners rounded.
class PdfImageBox : public PdfElement
{
public:
    enum class Fit
    {
        Contain,
        Cover
    };
    PdfImageBox(PdfPicture picture, Fit fit, double height, double radius, double containRatio = 0,
                Qt::Alignment align = Qt::AlignCenter)
        : m_picture(std::move(picture)),
          m_fit(fit),
          m_height(height),
          m_radius(radius),
          m_containRatio(containRatio),
          m_align(align)
    {
    }
    double heightFor(double) const override { return m_height; }
    void paint(QPainter &painter, const QRectF &area) const override;

private:
    PdfPicture m_picture;
    Fit m_fit;
    double m_height;
    double m_radius;
    double m_containRatio;
    Qt::Alignment m_align;
};

// Content built for the size it is given (cover blocks choose their
// arrangement from the space they get). A height of 0 means "not given".
class PdfSized : public PdfElement
{
public:
    using Builder = std::function<PdfElementPtr(const QSizeF &)>;
    explicit PdfSized(Builder builder) : m_builder(std::move(builder)) { }
    double heightFor(double width) const override;
    void paint(QPainter &painter, const QRectF &area) const override;

private:
    Builder m_builder;
};

// Draws its child scaled down, anchored at the top-left corner, when the
// child's natural size does not fit the area.
class PdfScaleDown : public PdfElement
{
public:
    PdfScaleDown(PdfElementPtr child, QSizeF natural) : m_child(std::move(child)), m_natural(natural) { }
    double heightFor(double width) const override;
    void paint(QPainter &painter, const QRectF &area) const override;

private:
    PdfElementPtr m_child;
    QSizeF m_natural;
};

// A child of a fixed size placed in the area by `align`.
class PdfPlaced : public PdfElement
{
public:
    PdfPlaced(PdfElementPtr child, QSizeF size, Qt::Alignment align)
        : m_child(std::move(child)), m_size(size), m_align(align)
    {
    }
    double heightFor(double) const override { return m_size.height(); }
    void paint(QPainter &painter, const QRectF &area) const override;

private:
    PdfElementPtr m_child;
    QSizeF m_size;
    Qt::Alignment m_align;
};

// A child given a fixed height whatever it would take itself.
class PdfFixedHeight : public PdfElement
{
public:
    PdfFixedHeight(PdfElementPtr child, double height) : m_child(std::move(child)), m_height(height) { }
    double heightFor(double) const override { return m_height; }
    void paint(QPainter &painter, const QRectF &area) const override
    {
        if (m_child)
            m_child->paint(painter, QRectF(area.topLeft(), QSizeF(area.width(), m_height)));
    }

private:
    PdfElementPtr m_child;
    double m_height;
};

// The document: fixed pages and flows of elements cut into pages, rendered
// into PDF bytes on A4 portrait.
class PdfDocumentBuilder
{
public:
    using Footer = std::function<PdfElementPtr(int pageNumber, int pageCount)>;
    using Progress = std::function<void(double)>;

    explicit PdfDocumentBuilder(const QString &title = {});
    ~PdfDocumentBuilder();

    static QSizeF pageSize(); // 595.2756 × 841.8898
    // The device whose metrics text must be measured with.
    const QPaintDevice *device() const;

    void addPage(PdfElementPtr content, const QMarginsF &margins);
    void addFlow(std::vector<PdfElementPtr> items, const QMarginsF &margins, Footer footer, double footerHeight);

    // Cuts the flows into pages, then paints every page; `progress` gets
    // the share of pages painted.
    QByteArray render(const Progress &progress = {});
    // Pages of the last render.
    int pageCount() const { return m_pageCount; }

private:
    struct Placed
    {
        PdfElementPtr element;
        double y = 0;
        double height = 0;
    };
    struct Section
    {
        bool fixed = true;
        PdfElementPtr content;
        std::vector<PdfElementPtr> items;
        QMarginsF margins;
        Footer footer;
        double footerHeight = 0;
    };
    std::vector<std::vector<Placed>> paginate(const Section &flow) const;
    static QByteArray withExactA4(QByteArray pdf);

    QBuffer m_buffer;
    std::unique_ptr<QPdfWriter> m_writer;
    std::vector<Section> m_sections;
    int m_pageCount = 0;
};

} // namespace ormelune
