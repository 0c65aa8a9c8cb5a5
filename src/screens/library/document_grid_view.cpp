/*
 * Lays documents out as a grid of cards and paints each card by hand. The model holds the list,
 * the delegate reads documents straight from it by row, and the view owns the card size that both
 * layout and painting use. Every change of width, column count or list goes through relayout,
 * which recomputes that size before the items are laid out again. Thumbnails come from the shared
 * image provider: a missing one is requested during painting, and its arrival repaints the
 * viewport.
 */
#include "screens/library/document_grid_view.h"

#include "services/photos/app_image_provider.h"
#include "widgets/app_theme.h"
#include "widgets/clickable_card.h"
#include "widgets/focus_ring.h"
#include "widgets/library_look.h"
#include "widgets/shown_text.h"
#include "widgets/ui_helpers.h"

#include <QAbstractListModel>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <cmath>

namespace ormelune {

namespace {

// Height per unit of width, so a card 140 px wide gets a thumbnail 198 px high.
constexpr double kPageRatio = 99.0 / 70.0;

// Thumbnails are asked in steps of 64 px so that close card sizes share
// their decoded pictures.
QSize decodeBox(const QSizeF &shown, qreal dpr)
{
    // Rounds up to the next multiple of 64, and never below 64. A thumbnail shown at 180 x 254.6
    // px on a screen of ratio 1 asks for 192 x 256, and so does one 185 px wide.
    auto step = [](qreal v) { return qMax(64, int(std::ceil(v / 64.0)) * 64); };
    return QSize(step(shown.width() * dpr), step(shown.height() * dpr));
}

} // namespace

class DocumentGridView::Model : public QAbstractListModel
{
public:
    using QAbstractListModel::QAbstractListModel;

    // A valid parent has no rows, as the list is flat.
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(docs.size()); }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= docs.size())
            return {};
        // Only the tooltip and the accessible text go through roles; the delegate takes all it
        // paints from docs.
        if (role == Qt::ToolTipRole || role == Qt::AccessibleTextRole)
            return docs.at(index.row()).title;
        return {};
    }
    void reset(const QList<BiblioDocument> &list)
    {
        beginResetModel();
        docs = list;
        endResetModel();
    }
    // Swaps the first document with the same uuid and repaints that row alone, so the scroll
    // position and selection stay. An unknown uuid changes nothing.
    void replace(const BiblioDocument &doc)
    {
        for (int i = 0; i < docs.size(); ++i) {
            if (docs.at(i).uuid() == doc.uuid()) {
                docs[i] = doc;
                Q_EMIT dataChanged(index(i), index(i));
                return;
            }
        }
    }

    QList<BiblioDocument> docs;
};

class DocumentGridView::Delegate : public QStyledItemDelegate
{
public:
    explicit Delegate(DocumentGridView *view) : QStyledItemDelegate(view), m_view(view) { }

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        // A cell is the card plus one gap, half of it on each side, which is why painting and
        // cardRect both shift by half a gap.
        return m_view->m_card + QSize(kGap, kGap);
    }

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const BiblioDocument &doc = m_view->m_model->docs.at(index.row());
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        p->setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF card = QRectF(option.rect.topLeft() + QPointF(kGap / 2.0, kGap / 2.0), QSizeF(m_view->m_card));

        // Elevation: a soft shadow under a white card with 12 px corners.
        QPainterPath shape;
        shape.addRoundedRect(card, 12, 12);
        // The shadow reaches 1.5 px below the card, so it has to be painted before the clip to the
        // card's shape is set.
        p->fillPath(shape.translated(0, 1.5), QColor(0, 0, 0, 28));
        p->fillPath(shape, Qt::white);
        if (option.state & QStyle::State_MouseOver)
            p->fillPath(shape, QColor(0, 0, 0, 8));
        p->setClipPath(shape);

        const QRectF thumb(card.left(), card.top(), card.width(), card.width() * kPageRatio);
        QImage image;
        bool placeholder = true;
        const QString path = doc.thumbnailPath().value_or(QString());
        if (!path.isEmpty()) {
            const QSize box = decodeBox(thumb.size(), m_view->devicePixelRatioF());
            auto &provider = AppImageProvider::instance();
            // Three outcomes: a cached picture is drawn, a cached null picture gives the
            // placeholder, and a picture not in the cache is requested and leaves the area white
            // for now.
            if (auto hit = provider.cached(path, box)) {
                image = *hit;
                placeholder = hit->isNull();
            } else {
                provider.request(path, box);
                placeholder = false; // white until it arrives
            }
        }
        if (placeholder) {
            LibraryLook::paintPdfPlaceholder(*p, thumb, 48, 0);
        } else {
            p->fillRect(thumb, Qt::white);
            if (!image.isNull()) {
                // Fits the picture inside the thumbnail area without distortion and centres it;
                // the white fill shows as bands where the proportions differ.
                const QSizeF s = QSizeF(image.size()).scaled(thumb.size(), Qt::KeepAspectRatio);
                p->drawImage(QRectF(QPointF(thumb.left() + (thumb.width() - s.width()) / 2,
                                            thumb.top() + (thumb.height() - s.height()) / 2),
                                    s),
                             image);
            }
        }
        p->setPen(QColor(0, 0, 0, 20));
        p->drawLine(thumb.bottomLeft(), thumb.bottomRight());

        // Text block: title (2 lines), author (1 line), 6 px, badges, progress.
        const QRectF text = QRectF(card.left() + 8, thumb.bottom() + 6, card.width() - 16, kTextHeight - 8);
        QFont titleFont = option.font;
        titleFont.setPixelSize(12);
        titleFont.setBold(true);
        const QFontMetricsF tfm(titleFont);
        p->setFont(titleFont);
        p->setPen(AppTheme::textPrimary);
        qreal y = text.top();
        const QStringList lines = wrapTwoLines(doc.title, tfm, text.width());
        for (const QString &line : lines) {
            p->drawText(QRectF(text.left(), y, text.width(), tfm.height()), Qt::AlignLeft | Qt::AlignVCenter, line);
            y += tfm.height();
        }
        if (doc.author && !doc.author->trimmed().isEmpty()) {
            QFont authorFont = option.font;
            authorFont.setPixelSize(10);
            const QFontMetricsF afm(authorFont);
            p->setFont(authorFont);
            p->setPen(LibraryLook::kGrey);
            p->drawText(QRectF(text.left(), y, text.width(), afm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                        ShownText::elided(afm, *doc.author, text.width()));
            y += afm.height();
        }
        // The author's line is skipped when blank, so the badges move up rather than stay at a
        // fixed height.
        y += 6;
        const qreal badgeWidth = LibraryLook::paintStatusBadge(*p, QPointF(text.left(), y), doc.status);
        if (doc.isFavorite) {
            const QIcon star = LibraryLook::star(LibraryLook::kAmber, true);
            star.paint(p, QRect(int(text.left() + badgeWidth + 6), int(y + 1), 12, 12));
        }
        const auto percent = doc.progressPercent();
        // The bar needs both the reading status and a known percentage. At 40 % on a track 160 px
        // wide, 64 px are filled.
        if (doc.status == ReadStatus::reading && percent) {
            const QRectF track(text.left(), y + 20, text.width(), 3);
            p->fillRect(track, AppTheme::subtle);
            p->fillRect(QRectF(track.topLeft(), QSizeF(track.width() * double(*percent) / 100.0, 3)),
                        LibraryLook::statusColor(ReadStatus::reading));
        }
        // The focus ring follows the card's outline, so the clip is lifted first or it would cut
        // the ring's outer part.
        p->setClipping(false);
        if (option.state & QStyle::State_HasFocus)
            FocusRing::paint(*p, card, 12);
        p->restore();
    }

private:
    // At most two lines, the second cut with an ellipsis.
    static QStringList wrapTwoLines(const QString &whole, const QFontMetricsF &fm, qreal width)
    {
        // A title stored long before its field had a bound is measured no
        // further than two lines can show.
        const QString text = ShownText::forWidth(whole, width, 2);
        if (fm.horizontalAdvance(text) <= width)
            return {text};
        // cut grows to the longest prefix that fits, and lastSpace keeps the last prefix that ends
        // just before a space. With "Guide des orchidées" and room for 12 characters, cut is 12
        // and lastSpace 9, giving "Guide des" and "orchidées".
        int cut = 0;
        int lastSpace = -1;
        for (int i = 1; i <= text.size(); ++i) {
            if (fm.horizontalAdvance(text.left(i)) > width)
                break;
            cut = i;
            if (i < text.size() && text.at(i).isSpace())
                lastSpace = i;
        }
        // Without a space in the fitting part, the word is broken at the last character that fits.
        if (lastSpace > 0 && cut < text.size())
            cut = lastSpace;
        // Even when not one character fits, the first line takes one, so it is never empty.
        cut = qMax(1, cut);
        const QString first = text.left(cut);
        const QString rest = text.mid(cut).trimmed();
        return {first, ShownText::elided(fm, rest, width)};
    }

    DocumentGridView *m_view;
};

DocumentGridView::DocumentGridView(QWidget *parent) : QListView(parent)
{
    m_model = new Model(this);
    setModel(m_model);
    // The view does not take ownership of a delegate set on it; the parent given here is what
    // deletes it.
    setItemDelegate(new Delegate(this));
    UiHelpers::setUpTileGrid(this);
    verticalScrollBar()->setSingleStep(24);
    setMouseTracking(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Half a gap here and half inside each cell add up to a full gap around the outer cards.
    setViewportMargins(kGap / 2, kGap / 2, kGap / 2, kGap / 2);
    setStyleSheet(AppTheme::css(QStringLiteral("QListView { background: @backgroundFaint; }")));
    connect(this, &QListView::clicked, this, [this](const QModelIndex &index) {
        if (index.isValid() && index.row() < m_model->docs.size())
            Q_EMIT documentActivated(m_model->docs.at(index.row()));
    });
    // The overload without arguments repaints the whole viewport, so whichever picture arrived,
    // the cards waiting for it ask the cache again.
    connect(&AppImageProvider::instance(), &AppImageProvider::imageLoaded, viewport(), qOverload<>(&QWidget::update));
    ClickableCard::install(this);
}

QSizeF DocumentGridView::tileSize(double width, int columns)
{
    // At 400 px and 2 columns, 20 px go to the edges and 10 px between the cards, leaving 185 px
    // each; the height is 261.6 + 90 = 351.6 px.
    const int n = qMax(1, columns);
    const double w = (width - 2 * kGap - (n - 1) * kGap) / n;
    return QSizeF(w, w * kPageRatio + kTextHeight);
}

void DocumentGridView::setColumnCount(int columns)
{
    // At least one column, since relayout divides by this number.
    m_columns = qMax(1, columns);
    relayout();
}

void DocumentGridView::setDocuments(const QList<BiblioDocument> &documents)
{
    m_model->reset(documents);
    relayout();
}

void DocumentGridView::replaceDocument(const BiblioDocument &document)
{
    m_model->replace(document);
}

int DocumentGridView::documentCount() const
{
    return int(m_model->docs.size());
}

const BiblioDocument &DocumentGridView::documentAt(int index) const
{
    // The index must be within documentCount(). The reference points into the model's list, so it
    // must not be kept across setDocuments.
    return m_model->docs.at(index);
}

int DocumentGridView::availableWidth() const
{
    return viewport()->width() + kGap; // the viewport margins belong to the grid
}

QRect DocumentGridView::cardRect(int index) const
{
    const QRect cell = visualRect(m_model->index(index));
    return QRect(cell.topLeft() + QPoint(kGap / 2, kGap / 2), m_card);
}

void DocumentGridView::resizeEvent(QResizeEvent *event)
{
    // The base class runs first, then the cards are sized from the viewport's new width.
    QListView::resizeEvent(event);
    relayout();
}

void DocumentGridView::relayout()
{
    const QSizeF tile = tileSize(availableWidth(), m_columns);
    // Rounding down keeps the cards within the width shared out; the floor of 20 px keeps a very
    // narrow view from giving an empty or negative size.
    m_card = QSize(qMax(20, int(std::floor(tile.width()))), qMax(20, int(std::floor(tile.height()))));
    // The cells must not add up to the full width, or the last column wraps
    // to the next row; a pixel less of gap is not seen.
    const int cellWidth = qMin(m_card.width() + kGap, (viewport()->width() - 1) / m_columns);
    setGridSize(QSize(cellWidth, m_card.height() + kGap));
    doItemsLayout();
    viewport()->update();
}

} // namespace ormelune
