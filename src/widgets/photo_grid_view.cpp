/*
 * Shows picture tiles in a Qt list view whose model holds one row per tile and whose delegate
 * paints it. setTiles() fills the rows, and relayout() turns the viewport width, column count and
 * aspect into the one cell size that the delegate reads back. While painting, a tile takes its
 * thumbnail from the provider's cache or requests it and shows a plain background. The provider's
 * imageLoaded signal then repaints the viewport, and that second pass finds the picture in the
 * cache.
 */
#include "widgets/photo_grid_view.h"

#include "services/photos/app_image_provider.h"
#include "widgets/app_theme.h"
#include "widgets/clickable_card.h"
#include "widgets/focus_ring.h"
#include "widgets/shown_text.h"
#include "widgets/ui_helpers.h"

#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QStandardItemModel>
#include <QStyledItemDelegate>

namespace ormelune {

namespace {

constexpr int kSpacing = 8;
constexpr int kMargin = 10;
constexpr int kCaptionGap = 4;
enum Roles
{
    // Custom roles start above Qt::UserRole, clear of the standard roles that also carry each
    // item's tool tip and accessible name.
    PathRole = Qt::UserRole + 1,
    DateRole,
    LabelRole
};

// Thumbnails are asked in steps of 64 px so that close tile sizes share
// their decoded pictures.
QSize decodeBox(const QSizeF &shown, qreal dpr)
{
    // Works in device pixels, rounding up: a tile 100 px wide at a ratio of 1.5 needs 150 and asks
    // for 192, as does one 120 px wide (180). Nothing below 64 is asked.
    auto step = [](qreal v) { return qMax(64, (int(std::ceil(v / 64.0))) * 64); };
    return QSize(step(shown.width() * dpr), step(shown.height() * dpr));
}

} // namespace

class PhotoGridView::Delegate : public QStyledItemDelegate
{
public:
    explicit Delegate(PhotoGridView *view) : QStyledItemDelegate(view), m_view(view) { }

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override { return m_view->m_cell; }

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The painter is shared with the other tiles, so the clip, pens and fonts set below must
        // be undone by the restore() at the end.
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        p->setRenderHint(QPainter::SmoothPixmapTransform);
        const QRect cell = option.rect;
        const QString date = index.data(DateRole).toString();
        const QString label = index.data(LabelRole).toString();
        QRect caption;
        QRect frame = cell;
        if (m_view->m_captions) {
            QFont small = p->font();
            small.setPixelSize(8);
            // A tile without a label gets a one-line caption, which leaves more height to its
            // picture.
            const int lines = label.isEmpty() ? 1 : 2;
            const int h = QFontMetrics(small).height() * lines + 4;
            caption = QRect(cell.left(), cell.bottom() - h + 1, cell.width(), h);
            frame.setBottom(caption.top() - kCaptionGap);
            // The picture keeps a 4:3 frame inside the height left.
            const int fw = qMin(frame.width(), frame.height() * 4 / 3);
            // Centres the narrowed frame: in a cell 120 px wide with 60 px of height left, fw is
            // 80 and the frame starts 20 px in.
            frame = QRect(frame.left() + (frame.width() - fw) / 2, frame.top(), fw, frame.height());
        }
        QPainterPath clip;
        clip.addRoundedRect(frame, m_view->m_captions ? 10 : 8, m_view->m_captions ? 10 : 8);
        p->fillPath(clip, AppTheme::subtle);
        p->setClipPath(clip);
        const QString path = index.data(PathRole).toString();
        QImage image;
        if (!path.isEmpty()) {
            // cached() and request() must be given the same box, or the decoded picture would not
            // be found at the next paint.
            const QSize box = decodeBox(frame.size(), m_view->devicePixelRatioF());
            auto &provider = AppImageProvider::instance();
            // Three outcomes: a cached picture is drawn, a cached null one means it cannot be
            // shown and gives the placeholder, and a miss only queues the request.
            if (auto hit = provider.cached(path, box))
                image = hit->isNull() ? AppImageProvider::placeholder(frame.size()) : *hit;
            else
                provider.request(path, box);
        } else {
            image = AppImageProvider::placeholder(frame.size());
        }
        if (!image.isNull()) {
            // The decoded picture may differ in size from the frame, so it is fitted whole and
            // centred, with the background showing at its sides.
            const QSizeF s = QSizeF(image.size()).scaled(QSizeF(frame.size()), Qt::KeepAspectRatio);
            p->drawImage(QRectF(QPointF(frame.left() + (frame.width() - s.width()) / 2,
                                        frame.top() + (frame.height() - s.height()) / 2),
                                s),
                         image);
        }
        // The rounded clip would cut off whatever the focus ring draws outside the frame, and the
        // caption lies wholly outside it.
        p->setClipping(false);
        if (option.state & QStyle::State_HasFocus)
            FocusRing::paint(*p, QRectF(frame), m_view->m_captions ? 10 : 8);
        if (m_view->m_captions) {
            QPainterPath box;
            box.addRoundedRect(caption, 8, 8);
            p->fillPath(box, AppTheme::withAlpha(AppTheme::background, 230));
            QFont f = p->font();
            f.setPixelSize(8);
            p->setFont(f);
            p->setPen(QColor(0, 0, 0, 138));
            const QRect inner = caption.adjusted(4, 2, -4, -2);
            const int lineH = QFontMetrics(f).height();
            p->drawText(QRect(inner.left(), inner.top(), inner.width(), lineH), Qt::AlignLeft | Qt::AlignVCenter, date);
            if (!label.isEmpty()) {
                QFont lf = f;
                lf.setPixelSize(6);
                lf.setWeight(QFont::Medium);
                p->setFont(lf);
                p->setPen(AppTheme::successLight);
                // The label is shortened to the caption's width; the tool tip set in setTiles()
                // keeps it in full.
                const QString cut = ShownText::elided(QFontMetrics(lf), label, inner.width());
                p->drawText(QRect(inner.left(), inner.top() + lineH, inner.width(), lineH),
                            Qt::AlignLeft | Qt::AlignVCenter, cut);
            }
        }
        p->restore();
    }

private:
    PhotoGridView *m_view;
};

PhotoGridView::PhotoGridView(QWidget *parent) : QListView(parent)
{
    m_model = new QStandardItemModel(this);
    setModel(m_model);
    setItemDelegate(new Delegate(this));
    UiHelpers::setUpTileGrid(this);
    // The grid step already holds 8 px of gap, so half of it is taken off the margin: 10 - 4 = 6
    // px.
    setViewportMargins(kMargin - kSpacing / 2, kMargin - kSpacing / 2, kMargin - kSpacing / 2, kMargin - kSpacing / 2);
    // The model is a flat list in the order given to setTiles(), so the row is the tile's index.
    connect(this, &QListView::clicked, this, [this](const QModelIndex &index) { Q_EMIT tileActivated(index.row()); });
    ClickableCard::install(this);
    // A thumbnail decoded on a worker thread: repaint what is on screen.
    connect(&AppImageProvider::instance(), &AppImageProvider::imageLoaded, viewport(), qOverload<>(&QWidget::update));
}

void PhotoGridView::setColumnCount(int columns)
{
    // At least one column, because relayout() divides by this number.
    m_columns = qMax(1, columns);
    relayout();
}

void PhotoGridView::setCellAspect(double widthOverHeight)
{
    // Zero, negative and NaN values fall back to a square, since relayout() divides by the aspect.
    m_aspect = widthOverHeight > 0 ? widthOverHeight : 1.0;
    relayout();
}

void PhotoGridView::setCaptions(bool shown)
{
    m_captions = shown;
    // The caption is taken out of the cell's own height, so the cell size stays the same and a
    // repaint is enough.
    viewport()->update();
}

void PhotoGridView::setTiles(const QList<Tile> &tiles)
{
    // Replaces the whole list: the old items go first, so rowCount() below counts the new tiles
    // only.
    m_model->clear();
    for (const Tile &t : tiles) {
        auto *item = new QStandardItem;
        item->setData(t.path, PathRole);
        item->setData(t.date, DateRole);
        item->setData(t.label, LabelRole);
        item->setToolTip(t.label.isEmpty() ? t.date : t.date + QStringLiteral(" — ") + t.label);
        // A screen reader reads a tile by its place and its caption.
        QString name = QStringLiteral("Photo %1 sur %2").arg(m_model->rowCount() + 1).arg(tiles.size());
        if (!item->toolTip().isEmpty())
            name += QStringLiteral(", ") + item->toolTip();
        item->setData(name, Qt::AccessibleTextRole);
        m_model->appendRow(item);
    }
    relayout();
}

int PhotoGridView::tileCount() const
{
    return m_model->rowCount();
}

PhotoGridView::Tile PhotoGridView::tile(int index) const
{
    // An index out of range gives an invalid model index, and so a tile of three empty strings.
    const QModelIndex i = m_model->index(index, 0);
    return {i.data(PathRole).toString(), i.data(DateRole).toString(), i.data(LabelRole).toString()};
}

void PhotoGridView::resizeEvent(QResizeEvent *event)
{
    QListView::resizeEvent(event);
    relayout();
}

void PhotoGridView::relayout()
{
    // One pixel is held back so that the columns never fill the exact width, where the last could
    // wrap. With 361 px and 3 columns, 360 / 3 - 8 gives tiles of 112 px on a step of 120. In a
    // very narrow view the minimum of 24 px wins over the column count.
    const int avail = viewport()->width() - 1;
    const int w = qMax(24, avail / m_columns - kSpacing);
    m_cell = QSize(w, qMax(18, int(w / m_aspect)));
    setGridSize(m_cell + QSize(kSpacing, kSpacing));
    doItemsLayout();
    viewport()->update();
}

} // namespace ormelune
