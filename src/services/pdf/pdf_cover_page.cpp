/*
 * Turns a layout tree and the data of one bonsai into nested PDF elements. build makes a shared
 * page, drops what nodeVisible rejects and walks the rest through renderNode, which sends grids to
 * grid and leaves to block. Many sizes are known only at layout time, so grids, photos, faces and
 * the bonsai and pot texts are wrapped in callbacks that receive their space later; these hold the
 * page by shared pointer and read its own copy of the data. The bonsai and pot texts compare
 * estimated heights with that space to pick one or two columns and a text size.
 */
#include "services/pdf/pdf_cover_page.h"

#include <cmath>

namespace ormelune {

namespace {

// Layout trees built in code are not bounded by the JSON reader.
constexpr int kMaxDepth = 32;
// Stands in for the width when a grid is laid out without a positive one.
constexpr double kDefaultGridWidth = 583.2756;

// Rounds up, so the first column takes the odd line: 5 lines split into 3 and 2.
int halfUp(int n)
{
    return (n + 1) / 2;
}

} // namespace

// Notes made of blanks alone count as absent. blockVisible and bonsaiInfo both ask here, so they
// agree on whether the notes take room.
bool PdfCoverPage::notesShown() const
{
    return m_data.options.showBonsaiNotes && !m_data.notes.trimmed().isEmpty();
}

// A face needs both its option and its picture. The order of these tests is the order of the
// tiles.
QList<QPair<QString, PdfPicture>> PdfCoverPage::faces() const
{
    QList<QPair<QString, PdfPicture>> out;
    const PdfCoverOptions &o = m_data.options;
    if (o.showLeft && m_data.gauche)
        out.append({QStringLiteral("Gauche"), *m_data.gauche});
    if (o.showRight && m_data.droite)
        out.append({QStringLiteral("Droite"), *m_data.droite});
    if (o.showBack && m_data.arriere)
        out.append({QStringLiteral("Arrière"), *m_data.arriere});
    if (o.showNebari && m_data.nebari)
        out.append({QStringLiteral("Nebari"), *m_data.nebari});
    return out;
}

// Gives 0 to 5 lines, one per value present. The n >= 5 tests in bonsaiInfo therefore hold only
// when all five values are filled in.
QStringList PdfCoverPage::bonsaiLines() const
{
    QStringList out;
    if (!m_data.espece.isEmpty())
        out.append(QStringLiteral("- Espèce : ") + m_data.espece);
    if (!m_data.age.isEmpty())
        out.append(QStringLiteral("- Âge estimé : ") + m_data.age);
    if (!m_data.diametre.isEmpty())
        out.append(QStringLiteral("- Diamètre du tronc : ") + m_data.diametre + QStringLiteral(" cm"));
    if (!m_data.hauteur.isEmpty())
        out.append(QStringLiteral("- Hauteur : ") + m_data.hauteur + QStringLiteral(" cm"));
    if (!m_data.largeur.isEmpty())
        out.append(QStringLiteral("- Largeur : ") + m_data.largeur + QStringLiteral(" cm"));
    return out;
}

QStringList PdfCoverPage::potLines() const
{
    QStringList out;
    const auto add = [&out](const char *label, const QString &value) {
        // The labels hold accented letters as UTF-8 bytes, hence fromUtf8 rather than a Latin-1
        // conversion.
        if (!value.isEmpty())
            out.append(QString::fromUtf8(label) + value);
    };
    add("- Nom / modèle : ", m_data.potNom);
    add("- Forme : ", m_data.potForme);
    add("- Taille : ", m_data.potTaille);
    add("- Couleur : ", m_data.potCouleur);
    add("- Matière : ", m_data.potMateriau);
    add("- Notes : ", m_data.potNotes);
    return out;
}

bool PdfCoverPage::blockVisible(PdfBlockId id) const
{
    const PdfCoverOptions &o = m_data.options;
    switch (id) {
    case PdfBlockId::coverTitle: return true;
    // Notes alone are enough to show the block, even with the information lines switched off.
    case PdfBlockId::bonsaiInfo: return o.showBonsaiInfo || notesShown();
    case PdfBlockId::coverPhoto: return o.showCover && m_data.cover.has_value();
    // The faces have no switch of their own: one face that passes its option and has a picture
    // shows the grid.
    case PdfBlockId::facesGrid: return !faces().isEmpty();
    case PdfBlockId::potInfo: return o.showPotInfo && m_data.hasPot;
    case PdfBlockId::potPhoto: return o.showPotPhoto && m_data.potPhoto.has_value();
    }
    return false;
}

// A container is visible as soon as one descendant block is, so an empty row or one full of hidden
// blocks takes no space. The root has depth 0; depth 32 is still looked at and depth 33 counts as
// hidden, the same limit as in renderNode.
bool PdfCoverPage::nodeVisible(const PdfLayoutNode &node, int depth) const
{
    if (depth > kMaxDepth)
        return false;
    if (node.type == PdfLayoutType::block)
        return node.blockId && blockVisible(*node.blockId);
    for (const PdfLayoutNode &c : node.children)
        if (nodeVisible(c, depth + 1))
            return true;
    return false;
}

// A rough count from the number of characters, without measuring the font; a width of 1 or less
// gives the largest answer, 6.
int PdfCoverPage::estimateWrappedLines(const QString &notes, double width, double size)
{
    if (notes.trimmed().isEmpty())
        return 0;
    if (width <= 1)
        return 6;
    // Takes 0.55 of the text size as the mean width of a character. A width of 200 at size 9 gives
    // 200 / 4.95, so 40 characters a line, and 100 characters then count as 3 lines. The floor of
    // 0.1 on the size keeps the division away from zero.
    const int perLine = std::max(10, int(std::floor(width / (0.55 * std::max(size, 0.1)))));
    return std::clamp(int(std::ceil(double(notes.size()) / perLine)), 1, 6);
}

PdfElementPtr PdfCoverPage::build(const PdfLayoutNode &layout, const PdfCoverData &data, const PdfSheetStyle &style)
{
    // The page has to be owned by a shared pointer, because renderNode and block call
    // shared_from_this.
    const auto page = std::make_shared<PdfCoverPage>(data, style);
    // The printable area is the page less its margins and an inner space.
    const PdfElementPtr content = page->nodeVisible(layout) ? page->renderNode(layout, 0) : nullptr;
    // With nothing visible the content is null but the box is still made, so the caller gets an
    // element in either case.
    return std::make_shared<PdfBox>(content, PdfBoxStyle{style.spC(kPageMargin), 0, {}, 0, true, true});
}

PdfElementPtr PdfCoverPage::renderNode(const PdfLayoutNode &node, int depth) const
{
    if (depth > kMaxDepth)
        return nullptr;
    switch (node.type) {
    case PdfLayoutType::row:
    case PdfLayoutType::col: {
        // Hidden children are left out before the line is built, so neither their flex share nor a
        // gap is kept for them.
        std::vector<PdfFlexLine::Child> children;
        for (const PdfLayoutNode &c : node.children)
            if (nodeVisible(c, depth + 1))
                if (PdfElementPtr e = renderNode(c, depth + 1))
                    children.push_back({e, c.flex});
        return std::make_shared<PdfFlexLine>(node.type == PdfLayoutType::row ? PdfFlexLine::Axis::Horizontal
                                                                             : PdfFlexLine::Axis::Vertical,
                                             std::move(children), m_style.spC(node.gap));
    }
    case PdfLayoutType::grid:
        // The cell size depends on the space given at layout. The node is captured by copy because
        // the callback may run after the caller's layout tree is gone.
        return std::make_shared<PdfSized>(
            [self = shared_from_this(), node, depth](const QSizeF &size) { return self->grid(node, depth, size); });
    case PdfLayoutType::block:
        if (!node.blockId || !blockVisible(*node.blockId))
            return nullptr;
        return block(*node.blockId);
    }
    return nullptr;
}

PdfElementPtr PdfCoverPage::grid(const PdfLayoutNode &node, int depth, QSizeF size) const
{
    std::vector<PdfElementPtr> children;
    for (const PdfLayoutNode &c : node.children)
        if (nodeVisible(c, depth + 1))
            if (PdfElementPtr e = renderNode(c, depth + 1))
                children.push_back(e);
    // Counted after the null children are dropped. Zero must leave here, since the clamp below
    // needs an upper bound of at least 1.
    const int n = int(children.size());
    if (n == 0)
        return nullptr;
    // A column count of zero or less means 2, and there are never more columns than children.
    // Three children with cols 0 give 2 columns and 2 rows.
    const int columns = std::clamp(node.cols <= 0 ? 2 : node.cols, 1, n);
    const int rows = (n + columns - 1) / columns;
    const double gap = m_style.spC(node.gap);
    const double W = std::clamp(size.width() > 0 ? size.width() : kDefaultGridWidth, 50.0, 10000.0);
    const double H = size.height();
    const double cellW = std::clamp((W - (columns - 1) * gap) / columns, 10.0, 10000.0);
    // Without a usable height the cells are square. With a width of 300, 2 columns and a gap of
    // 10, each is 145 wide.
    const double cellH = H > 1 ? std::clamp((H - (rows - 1) * gap) / rows, 10.0, 10000.0) : cellW;
    auto cells = std::make_shared<PdfCellGrid>(std::move(children), columns, QSizeF(cellW, cellH), gap);
    // The lower bounds on the cell size can make the grid larger than its space, so it is wrapped
    // to shrink as a whole.
    return std::make_shared<PdfScaleDown>(cells, cells->naturalSize());
}

// The photo blocks take twice this padding off their cell in contentOf; the two values have to
// stay equal or the picture no longer matches the frame.
PdfElementPtr PdfCoverPage::frame(PdfElementPtr child, double pad) const
{
    return std::make_shared<PdfBox>(
        std::move(child), PdfBoxStyle{m_style.spC(pad), 0.5, QColor(0xE0, 0xE0, 0xE0), m_style.spC(8), true, true});
}

// Call it only when blockVisible holds: the photo cases read their optional pictures without a
// test. Photos put the sized callback outside the frame, so they subtract the padding themselves;
// the other sized blocks have it inside.
PdfElementPtr PdfCoverPage::block(PdfBlockId id) const
{
    const double pad = id == PdfBlockId::facesGrid ? 4 : 6;
    const auto self = shared_from_this();
    // A cell of 200 by 150 with a scaled padding of 6 leaves 188 by 138. A side of zero or less
    // stays 0, which the photo cases take as an unknown height and replace with a fixed one.
    const auto contentOf = [self, pad](const QSizeF &cell) {
        const double p = 2 * self->m_style.spC(pad);
        return QSizeF(cell.width() > 0 ? std::max(0.0, cell.width() - p) : 0,
                      cell.height() > 0 ? std::max(0.0, cell.height() - p) : 0);
    };
    switch (id) {
    case PdfBlockId::coverTitle: {
        const QString title = m_data.coverTitle.trimmed();
        // A blank title still draws its empty frame, as blockVisible keeps this block in every
        // case.
        return frame(title.isEmpty() ? nullptr : m_style.titleText(title, m_style.txTC(18)));
    }
    case PdfBlockId::bonsaiInfo:
        return frame(std::make_shared<PdfSized>([self](const QSizeF &s) { return self->bonsaiInfo(s); }));
    case PdfBlockId::coverPhoto:
        return std::make_shared<PdfSized>([self, contentOf](const QSizeF &cell) {
            const QSizeF c = contentOf(cell);
            return self->frame(std::make_shared<PdfImageBox>(*self->m_data.cover, PdfImageBox::Fit::Contain,
                                                             c.height() > 1 ? c.height() : 200, self->m_style.spC(8),
                                                             4.0 / 3.0));
        });
    case PdfBlockId::facesGrid:
        return frame(std::make_shared<PdfSized>([self](const QSizeF &s) { return self->facesGrid(s); }), 4);
    case PdfBlockId::potInfo:
        // A pot with nothing to say keeps its place but draws nothing.
        if (potLines().isEmpty())
            return std::make_shared<PdfSpacer>(0);
        return frame(std::make_shared<PdfSized>([self](const QSizeF &s) { return self->potInfo(s); }));
    case PdfBlockId::potPhoto:
        return std::make_shared<PdfSized>([self, contentOf](const QSizeF &cell) {
            const QSizeF c = contentOf(cell);
            return self->frame(std::make_shared<PdfImageBox>(*self->m_data.potPhoto, PdfImageBox::Fit::Contain,
                                                             c.height() > 1 ? c.height() : 140, self->m_style.spC(8)));
        });
    }
    return nullptr;
}

PdfElementPtr PdfCoverPage::lines(const QStringList &texts, double size) const
{
    std::vector<PdfElementPtr> items;
    for (const QString &t : texts)
        items.push_back(m_style.bodyText(t, size));
    return std::make_shared<PdfColumn>(std::move(items));
}

// Equal flex weights give both sides the same share of the width, whatever their content.
PdfElementPtr PdfCoverPage::halves(PdfElementPtr left, PdfElementPtr right) const
{
    return std::make_shared<PdfFlexLine>(PdfFlexLine::Axis::Horizontal,
                                         std::vector<PdfFlexLine::Child>{{std::move(left), 1}, {std::move(right), 1}},
                                         m_style.spC(10));
}

// notesHeight in bonsaiInfo adds up these same parts; a change of size or spacing here belongs
// there too.
PdfElementPtr PdfCoverPage::notesPart(double size) const
{
    return std::make_shared<PdfColumn>(std::vector<PdfElementPtr>{
        m_style.titleText(QStringLiteral("Notes :"), m_style.txTC(11)), std::make_shared<PdfSpacer>(m_style.spC(2)),
        m_style.bodyText(m_data.notes, size, Qt::AlignLeft, 12)});
}

// Decides the columns and the text size first, from the height if there is one and otherwise from
// the width, then builds the items with that choice.
PdfElementPtr PdfCoverPage::bonsaiInfo(QSizeF content) const
{
    const double W = content.width();
    const double H = content.height();
    const QStringList all = bonsaiLines();
    const int n = int(all.size());
    const bool showInfo = m_data.options.showBonsaiInfo;
    const bool notes = notesShown();

    const auto notesHeight = [&](double ns) {
        if (!notes)
            return 0.0;
        return m_style.spC(8) + 1.2 * m_style.txTC(11) + m_style.spC(2)
            + estimateWrappedLines(m_data.notes, W, ns) * 1.18 * ns;
    };
    // Title, spacer, lines and notes added up. With all sizes unscaled and no notes, 5 lines need
    // 19.2 + 8 + 59 = 86.2 and 3 lines need 62.6, so a height of 80 gives two columns at the
    // normal size.
    const auto needed = [&](int lineCount, double fs, double ns) {
        return 1.2 * m_style.txTC(16) + m_style.spC(8) + lineCount * 1.18 * fs + notesHeight(ns);
    };
    bool twoColumns = false;
    bool small = false;
    if (H > 1) {
        if (H < needed(n, m_style.txBC(10), m_style.txBC(9))) {
            twoColumns = true;
            // The smaller text is a second step, taken when even half the lines would not fit.
            small = H < needed(halfUp(n), m_style.txBC(10), m_style.txBC(9));
        }
    } else {
        // No height to go by: at a text size of 10, a width under 200 splits five lines and a
        // width under 150 also shrinks the text.
        twoColumns = W > 1 && W < 20 * m_style.txBC(10) && n >= 5;
        small = W > 1 && W < 15 * m_style.txBC(10);
    }
    const double fs = small ? m_style.txBC(9) : m_style.txBC(10);
    const double ns = small ? m_style.txBC(8) : m_style.txBC(9);

    std::vector<PdfElementPtr> items{m_style.titleText(m_data.nom, m_style.txTC(16)),
                                     std::make_shared<PdfSpacer>(m_style.spC(8))};
    if (twoColumns && showInfo && n >= 5 && notes) {
        // The notes go under the short right column instead of below both. Five lines give
        // ceil(3.5) = 4 on the left and 1 on the right, above the notes.
        const int k = std::clamp(int(std::ceil(0.7 * n)), std::min(n, 4), n);
        std::vector<PdfElementPtr> right{lines(all.mid(k), fs)};
        if (k < n)
            right.push_back(std::make_shared<PdfSpacer>(m_style.spC(6)));
        right.push_back(notesPart(ns));
        items.push_back(halves(lines(all.mid(0, k), fs), std::make_shared<PdfColumn>(std::move(right))));
    } else {
        if (showInfo && n > 0) {
            // A height too small can set twoColumns with fewer than five lines; these stay in one
            // column.
            if (twoColumns && n >= 5)
                items.push_back(halves(lines(all.mid(0, halfUp(n)), fs), lines(all.mid(halfUp(n)), fs)));
            else
                items.push_back(lines(all, fs));
        }
        if (notes) {
            items.push_back(std::make_shared<PdfSpacer>(m_style.spC(8)));
            items.push_back(notesPart(ns));
        }
    }
    return std::make_shared<PdfColumn>(std::move(items));
}

PdfElementPtr PdfCoverPage::facesGrid(QSizeF content) const
{
    const double W = content.width() > 0 ? content.width() : 260;
    const double H = content.height() > 1 ? content.height() : 180;
    const auto list = faces();
    const int count = int(list.size());
    // A wide block can put the four faces in one row; a narrower one uses two columns.
    const int columns = W >= 420 ? 4 : 2;
    const int rows = std::max(1, (count + columns - 1) / columns);

    const double band = m_style.spC(16);
    const double area = std::clamp(H - band - m_style.spC(4), 60.0, 10000.0);
    const double gap = m_style.spC(4);
    const double cellW = std::clamp((W - (columns - 1) * gap) / columns, 20.0, 10000.0);
    const double cellH = std::clamp((area - (rows - 1) * gap) / rows, 20.0, 10000.0);
    const bool labels = m_data.options.showLabels;
    const double labelH = labels ? m_style.txBC(8) * 1.35 + m_style.spC(6) : 0;
    // The picture square must fit the cell in width, and in height once the label is taken off.
    // Four labelled faces in 260 by 180, unscaled, give cells of 128 by 78 and a label of 16.8, so
    // a side of 61.2.
    const double side = std::min(cellW, std::clamp(cellH - labelH, 20.0, 10000.0));

    std::vector<PdfElementPtr> tiles;
    for (const auto &[label, picture] : list) {
        std::vector<PdfElementPtr> tile{
            // Sat on the bottom of its square, so the label stays right under it.
            std::make_shared<PdfImageBox>(picture, PdfImageBox::Fit::Contain, side, m_style.spC(8), 0,
                                          Qt::AlignHCenter | Qt::AlignBottom)};
        if (labels) {
            tile.push_back(std::make_shared<PdfSpacer>(m_style.spC(3)));
            tile.push_back(m_style.bodyText(label, m_style.txBC(8), Qt::AlignHCenter));
        }
        tiles.push_back(std::make_shared<PdfColumn>(std::move(tile)));
    }
    // The cell height is the square plus the label room counted above, not cellH, so rows stay
    // close together when the width is the limit.
    auto cells = std::make_shared<PdfCellGrid>(std::move(tiles), columns, QSizeF(side, side + labelH), gap);
    const QSizeF natural = cells->naturalSize();

    const PdfElementPtr title = m_style.titleText(QStringLiteral("Faces"), m_style.txTC(11));
    // Measured at the full width so that the title can be centred vertically in its band.
    const double titleH = title->heightFor(W);
    return std::make_shared<PdfColumn>(std::vector<PdfElementPtr>{
        std::make_shared<PdfFixedHeight>(
            std::make_shared<PdfPlaced>(title, QSizeF(W, titleH), Qt::AlignLeft | Qt::AlignVCenter), band),
        std::make_shared<PdfSpacer>(m_style.spC(4)),
        std::make_shared<PdfFixedHeight>(std::make_shared<PdfPlaced>(cells, natural, Qt::AlignHCenter | Qt::AlignTop),
                                         natural.height())});
}

// Works like bonsaiInfo, but two lines are enough to split and the finished column is measured at
// the end.
PdfElementPtr PdfCoverPage::potInfo(QSizeF content) const
{
    const double W = content.width();
    const double H = content.height();
    const QStringList all = potLines();
    const int n = int(all.size());
    // Counts each text as one line. Six lines unscaled need 14.4 + 4 + 70.8 = 89.2, three need
    // 53.8.
    const auto needed = [&](int lineCount, double fs) {
        return 1.2 * m_style.txTC(12) + m_style.spC(4) + lineCount * 1.18 * fs;
    };
    bool twoColumns = false;
    bool small = false;
    if (H > 1) {
        if (H < needed(n, m_style.txBC(10))) {
            twoColumns = true;
            small = H < needed(halfUp(n), m_style.txBC(10));
        }
    } else {
        twoColumns = W > 1 && W < 20 * m_style.txBC(10) && n >= 2;
        small = W > 1 && W < 15 * m_style.txBC(10);
    }
    const double fs = small ? m_style.txBC(9) : m_style.txBC(10);
    PdfElementPtr body =
        twoColumns && n >= 2 ? halves(lines(all.mid(0, halfUp(n)), fs), lines(all.mid(halfUp(n)), fs)) : lines(all, fs);
    auto column = std::make_shared<PdfColumn>(
        std::vector<PdfElementPtr>{m_style.titleText(QStringLiteral("Pot actuel"), m_style.txTC(12)),
                                   std::make_shared<PdfSpacer>(m_style.spC(4)), body});
    // Long values may wrap, which the estimate does not count. The real height decides here, and a
    // column still too tall is scaled down whole.
    if (H > 1 && W > 0) {
        const double h = column->heightFor(W);
        if (h > H)
            return std::make_shared<PdfScaleDown>(column, QSizeF(W, h));
    }
    return column;
}

} // namespace ormelune
