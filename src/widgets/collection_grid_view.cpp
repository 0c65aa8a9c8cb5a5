/*
 * Paints a scrolling grid of picture cards in one viewport and turns clicks, holds, keys and a
 * menu into signals that carry a card's index. Positions are computed from the cell width, the
 * column count and the scroll value; no widget exists per card. Painting requests missing
 * pictures, and each arrival repaints the cards it changes. A worker then composes the rounded
 * picture area, tracked in m_composing, and the result is kept in m_drawn for later paints. While
 * preloaded first covers are still decoding, that composing waits in m_held. These three maps
 * belong to the interface thread.
 */
#include "widgets/collection_grid_view.h"

#include "services/photos/app_image_provider.h"
#include "utils/background_pools.h"
#include "utils/seam.h"
#include "widgets/app_theme.h"
#include "widgets/collection_grid_accessible.h"
#include "widgets/focus_ring.h"
#include "widgets/shown_text.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollBar>
#include <QThreadPool>
#include <QToolTip>
#include <QtConcurrent/QtConcurrentRun>
#include <cmath>
#include <utility>

namespace ormelune {

namespace {

constexpr qreal kRadius = 12;
constexpr int kPad = 8;
const QColor kPictureGround(0xEE, 0xEE, 0xEE);
const QColor kCardBorder(0xDD, 0xD7, 0xC9);
const QColor kPlaceholderInk(0x9E, 0x9E, 0x9E);

// Pictures are asked in steps of 64 px so that close card sizes share their
// decoded thumbnails and a window resize does not decode at every pixel.
QSize steppedBox(const QSizeF &shown, qreal dpr)
{
    // Rounds up to the next multiple of 64 device pixels, at least 64. A picture shown at 200 by
    // 150 with a pixel ratio of 1.5 needs 300 by 225, and is asked for in a box of 320 by 256.
    auto step = [](qreal v) { return qMax(64, int(std::ceil(v / 64.0)) * 64); };
    return QSize(step(shown.width() * dpr), step(shown.height() * dpr));
}

ORMELUNE_SEAM(LongPressMs, int);

} // namespace

void CollectionGridView::setLongPressMsForTesting(int ms)
{
    // The constructor reads this value once for its timer, so it applies to grids made afterwards.
    LongPressMs::set(qMax(0, ms));
}

CollectionGridView::CollectionGridView(QWidget *parent) : QAbstractScrollArea(parent)
{
    CollectionGridAccessible::install();
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    FocusRing::setMarkedInside(this);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The bar lies within the 12 px right margin, so the cards keep their
    // width whether it shows or not.
    verticalScrollBar()->setStyleSheet(QStringLiteral(
        "QScrollBar:vertical { width: 8px; background: transparent; margin: 2px 0 2px 0; }"
        "QScrollBar::handle:vertical { background: rgba(0, 0, 0, 70); border-radius: 3px; min-height: 32px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }"));
    viewport()->setAutoFillBackground(false);
    viewport()->setMouseTracking(false);
    m_longPress.setSingleShot(true);
    m_longPress.setInterval(LongPressMs::valueOr(CollectionGridView::kLongPressMs));
    connect(&m_longPress, &QTimer::timeout, this, [this] {
        // A release, a drag or a new list may have ended the press. When it still stands, it is
        // cleared before the signal goes out, so the release that follows a hold does not also
        // open the card.
        if (m_pressed < 0)
            return;
        m_longPressFired = true;
        const int index = m_pressed;
        m_pressed = -1;
        Q_EMIT deleteRequested(index);
    });
    // A thumbnail decoded on a worker thread: repaint the cards it changes.
    connect(&AppImageProvider::instance(), &AppImageProvider::imageLoaded, this,
            &CollectionGridView::repaintArrivedPictures);
}

CollectionGridView::~CollectionGridView()
{
    // A grid closed before its first covers were all in still gives back the widening it asked
    // for.
    if (m_widened)
        BackgroundPools::narrowPictures();
}

void CollectionGridView::setColumnCount(int columns)
{
    m_columns = qMax(1, columns);
    updateScrollRange();
    viewport()->update();
}

void CollectionGridView::setItems(const QList<Item> &items)
{
    m_items = items;
    // The three maps are keyed by index, and the same index may now be another card. Emptying
    // m_composing also disowns the workers still running: their results find no matching entry and
    // are dropped.
    m_drawn.clear();
    m_composing.clear();
    m_held.clear();
    // The current card stays at its index while that exists, else moves to the last card: index 9
    // becomes 3 when four items remain, and -1 when none do.
    if (m_current >= m_items.size())
        m_current = m_items.isEmpty() ? -1 : m_items.size() - 1;
    m_pressed = -1;
    m_longPress.stop();
    updateScrollRange();
    viewport()->update();
}

void CollectionGridView::setPlaceholderIcon(const QIcon &icon)
{
    m_placeholder = icon;
    // A kept placeholder area is recognised by path, size and picture key, none of which changes
    // with the icon, so the old icon would stay on screen if the maps were not emptied.
    m_drawn.clear();
    m_composing.clear();
    m_held.clear();
    viewport()->update();
}

void CollectionGridView::setSubtitleItalic(bool italic)
{
    m_italic = italic;
    viewport()->update();
}

void CollectionGridView::setCaptionDivider(bool shown)
{
    m_divider = shown;
    viewport()->update();
}

double CollectionGridView::cellWidthFor(int viewWidth, int columns)
{
    const int n = qMax(1, columns);
    // Three columns take off four gaps, two between the cards and one at each side, and share the
    // rest. The floor of one pixel covers a view narrower than its gaps, which would give a zero
    // or negative width.
    return qMax(1.0, (viewWidth - ((n - 1) * kGap + 2 * kGap)) / double(n));
}

double CollectionGridView::cellAspect() const
{
    const double w = cellWidth();
    // The height is a 4:3 picture plus a caption of fixed height, so the ratio depends on the
    // width: a card 200 wide is 150 + kCaption high.
    return w / (0.75 * w + kCaption);
}

double CollectionGridView::rowPitch() const
{
    return 0.75 * cellWidth() + kCaption + kGap;
}

QRectF CollectionGridView::cellRectF(int index) const
{
    const double w = cellWidth();
    const int row = index / m_columns;
    const int column = index % m_columns;
    // The result is in viewport coordinates and fractional. With 3 columns, index 7 is in row 2,
    // column 1. The index is not checked here; cellRect() does that for callers that may pass a
    // bad one.
    return QRectF(kGap + column * (w + kGap), kGap + row * rowPitch() - verticalScrollBar()->value(), w,
                  0.75 * w + kCaption);
}

QRect CollectionGridView::cellRect(int index) const
{
    if (index < 0 || index >= m_items.size())
        return {};
    return cellRectF(index).toAlignedRect();
}

int CollectionGridView::indexAt(const QPoint &pos) const
{
    const double w = cellWidth();
    const double y = pos.y() + verticalScrollBar()->value() - kGap;
    const double x = pos.x() - kGap;
    // Tested before the conversions below, because int() cuts towards zero: a point in the left
    // margin would otherwise count as column 0.
    if (x < 0 || y < 0)
        return -1;
    const int column = int(x / (w + kGap));
    const int row = int(y / rowPitch());
    // What remains after whole columns and rows is the place inside one cell and its gap; past the
    // cell's width or height the point lies in the gap and hits no card. The column test covers
    // the right margin.
    if (column >= m_columns || x - column * (w + kGap) > w || y - row * rowPitch() > rowPitch() - kGap)
        return -1;
    const int index = row * m_columns + column;
    return index < m_items.size() ? index : -1;
}

QList<int> CollectionGridView::visibleIndexes() const
{
    QList<int> out;
    if (m_items.isEmpty())
        return out;
    const double pitch = rowPitch();
    const double top = verticalScrollBar()->value();
    // The rows are a first estimate that may include one showing nothing but its gap; the
    // intersection test below decides for each card.
    const int firstRow = qMax(0, int((top - kGap) / pitch));
    const int lastRow = int((top + viewport()->height()) / pitch);
    for (int row = firstRow; row <= lastRow; ++row)
        for (int column = 0; column < m_columns; ++column) {
            const int index = row * m_columns + column;
            // Indexes grow through both loops, so the first one past the end finishes the search.
            // The list is therefore in ascending order, and its first entry is the topmost,
            // leftmost visible card.
            if (index >= m_items.size())
                return out;
            if (cellRectF(index).intersects(QRectF(viewport()->rect())))
                out.append(index);
        }
    return out;
}

QString CollectionGridView::shownPath(const QString &storedPath)
{
    QString path = storedPath;
    // Cache lookups and requests in this class use the path in this form, so they agree on the
    // key. Backslashes become slashes, and a blank path becomes empty, which callers take as no
    // picture. Spaces around a real path are kept.
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return path.trimmed().isEmpty() ? QString() : path;
}

QSize CollectionGridView::decodeBoxFor(int) const
{
    // All cells have the same size, so the index makes no difference, and preloadCovers() can ask
    // with index 0 before there are any items.
    const double w = cellWidth();
    return steppedBox(QSizeF(w, 0.75 * w), devicePixelRatioF());
}

bool CollectionGridView::visibleCoversSettled() const
{
    auto &provider = AppImageProvider::instance();
    for (int index : visibleIndexes()) {
        const QString path = shownPath(m_items.at(index).path);
        // A cached null image counts as settled too: the card then shows its placeholder and waits
        // for nothing more. Cards without a path are skipped for the same reason.
        if (!path.isEmpty() && !provider.cached(path, decodeBoxFor(index)))
            return false;
    }
    return true;
}

void CollectionGridView::preloadCovers(const QStringList &paths, int height)
{
    // The rows that show, wholly or in part, from the top of the grid.
    const double pitch = rowPitch();
    // The height is given by the caller and the covers come as paths, so neither the viewport's
    // height nor m_items matters here. With a pitch of 200, a height of kGap + 450 gives 2.25,
    // rounded up to 3 rows, thus 9 covers in 3 columns.
    const int rows = height <= kGap ? 0 : int(std::ceil((height - kGap) / pitch));
    const qsizetype shown = qMin<qsizetype>(paths.size(), qsizetype(rows) * m_columns);
    auto &provider = AppImageProvider::instance();
    const QSize box = decodeBoxFor(0);
    QStringList missing;
    for (qsizetype i = 0; i < shown; ++i) {
        const QString path = shownPath(paths.at(i));
        if (!path.isEmpty() && !provider.cached(path, box))
            missing.append(path);
    }
    if (missing.isEmpty())
        return;
    // Widened before the first request, so that as many decode at once as
    // there are cores.
    if (!m_widened)
        BackgroundPools::widenPictures();
    // From here until settleFirstCovers() clears it, this flag stands for one widening owed back,
    // and makes composeLater() hold areas instead of starting them. A second preload finds it set
    // and does not widen again.
    m_widened = true;
    m_firstCovers += missing;
    m_firstBox = box;
    for (const QString &path : std::as_const(missing))
        provider.request(path, box);
}

void CollectionGridView::settleFirstCovers()
{
    if (!m_widened)
        return;
    auto &provider = AppImageProvider::instance();
    // One cover still missing ends the attempt; the next picture to arrive tries again.
    for (const QString &path : std::as_const(m_firstCovers))
        if (!provider.cached(path, m_firstBox))
            return;
    // Cleared before composeLater() is called below, which would otherwise put each area straight
    // back into m_held.
    m_widened = false;
    m_firstCovers.clear();
    BackgroundPools::narrowPictures();
    // The areas held meanwhile, for the cards that still show the same.
    const QHash<int, Held> held = std::exchange(m_held, {});
    const QList<int> visible = visibleIndexes();
    for (auto it = held.cbegin(); it != held.cend(); ++it) {
        const int index = it.key();
        // Visibility is tested first because it also proves that the index lies within m_items. A
        // card that is off screen or has another path or size is left out; a later paint asks for
        // its area anew.
        if (visible.contains(index) && it->wanted.path == shownPath(m_items.at(index).path)
            && it->wanted.size == pictureSize(index))
            composeLater(index, it->wanted, it->image);
    }
    Q_EMIT firstCoversSettled();
}

void CollectionGridView::updateScrollRange()
{
    // Rounds up so that a partly filled last row counts: 10 items in 3 columns give (10 + 2) / 3 =
    // 4 rows. setColumnCount() keeps the divisor at one or more.
    const int rows = (m_items.size() + m_columns - 1) / m_columns;
    const double content = rows == 0 ? 0 : kGap + rows * rowPitch();
    QScrollBar *bar = verticalScrollBar();
    // The largest value puts the end of the last row, its gap included, at the bottom of the
    // viewport. Content shorter than the viewport gives a range of zero, and the bar hides.
    bar->setRange(0, qMax(0, int(std::ceil(content)) - viewport()->height()));
    bar->setPageStep(viewport()->height());
    bar->setSingleStep(qMax(20, int(rowPitch() / 4)));
}

void CollectionGridView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollRange();
}

void CollectionGridView::scrollContentsBy(int, int)
{
    // Nothing is moved: cellRectF() subtracts the bar's value, so a repaint puts the cards in
    // their new places.
    viewport()->update();
}

void CollectionGridView::repaintArrivedPictures()
{
    // Only the cards whose picture is now there and not drawn yet: each
    // picture that arrives repaints its own card, not the whole screen.
    auto &provider = AppImageProvider::instance();
    for (int index : visibleIndexes()) {
        const QString path = shownPath(m_items.at(index).path);
        if (path.isEmpty())
            continue;
        const std::optional<QImage> hit = provider.cached(path, decodeBoxFor(index));
        if (!hit)
            continue;
        // A null picture has key 0, as in pictureArea(), so a card already showing its placeholder
        // for that path compares equal and is not repainted.
        const Drawn wanted{path, pictureSize(index), hit->isNull() ? 0 : hit->cacheKey(), {}};
        if (!showsAlready(index, wanted))
            viewport()->update(cellRect(index));
    }
    settleFirstCovers();
}

bool CollectionGridView::showsAlready(int index, const Drawn &wanted) const
{
    // A card whose area is being made or held drew its picture in place.
    for (const QHash<int, Drawn> *areas : {&m_drawn, &m_composing}) {
        const auto it = areas->constFind(index);
        if (it != areas->cend() && it->sameAs(wanted))
            return true;
    }
    const auto held = m_held.constFind(index);
    return held != m_held.cend() && held->wanted.sameAs(wanted);
}

void CollectionGridView::paintEvent(QPaintEvent *event)
{
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    const QList<int> visible = visibleIndexes();
    // Cards gone off screen give their drawn pictures back.
    for (auto it = m_drawn.begin(); it != m_drawn.end();)
        it = visible.contains(it.key()) ? std::next(it) : m_drawn.erase(it);
    // Every picture still missing on screen is asked for before the first
    // card is drawn: they decode side by side while the cards are painted,
    // not one card's painting after another.
    auto &provider = AppImageProvider::instance();
    for (int index : visible) {
        const QString path = shownPath(m_items.at(index).path);
        const QSize box = decodeBoxFor(index);
        if (!path.isEmpty() && !provider.cached(path, box))
            provider.request(path, box);
    }
    for (int index : visible) {
        const QRectF card = cellRectF(index);
        // Requests above cover the whole screen, but painting is limited to cards the update
        // touches. This is what lets one arriving picture cost one card's painting.
        if (event->region().intersects(card.toAlignedRect()))
            paintCard(p, index, card);
    }
}

// Rounded at the top only: the caption closes the card below.
QPainterPath CollectionGridView::pictureShape(const QRectF &area)
{
    QPainterPath shape;
    shape.moveTo(area.bottomLeft());
    shape.lineTo(area.left(), area.top() + kRadius);
    // Qt counts angles counterclockwise from the right, so 180 with a sweep of -90 runs clockwise
    // from the left side to the top. The second arc goes on from 90, the top, down to the right
    // side.
    shape.arcTo(QRectF(area.left(), area.top(), 2 * kRadius, 2 * kRadius), 180, -90);
    shape.lineTo(area.right() - kRadius, area.top());
    shape.arcTo(QRectF(area.right() - 2 * kRadius, area.top(), 2 * kRadius, 2 * kRadius), 90, -90);
    shape.lineTo(area.bottomRight());
    shape.closeSubpath();
    return shape;
}

QSize CollectionGridView::pictureSize(int index) const
{
    const QRectF card = cellRectF(index);
    const QRectF picture(card.left(), card.top(), card.width(), card.width() * 0.75);
    // The edges are rounded, not the width. A left edge of 10.4 and a width of 100.3 end at 110.7,
    // so the picture runs from 10 to 111 and is 101 wide, where the rounded width would leave a
    // pixel uncovered. Cards in one row can thus differ by a pixel.
    return {qRound(picture.right()) - qRound(picture.left()), qRound(picture.bottom()) - qRound(picture.top())};
}

void CollectionGridView::drawPicture(QPainter &p, const QRectF &area, const QImage &image, const QIcon *placeholder)
{
    // Runs on a worker as well as in a paint, so it works from its arguments alone and touches no
    // state of the grid.
    const QPainterPath shape = pictureShape(area);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.fillPath(shape, kPictureGround);
    p.setClipPath(shape);
    if (!image.isNull()) {
        // The whole picture is fitted and centred on the grey ground: a square one in an area of
        // 200 by 150 is drawn 150 by 150, with 25 of ground on each side.
        const QSizeF s = QSizeF(image.size()).scaled(area.size(), Qt::KeepAspectRatio);
        p.drawImage(
            QRectF(area.topLeft() + QPointF((area.width() - s.width()) / 2, (area.height() - s.height()) / 2), s),
            image);
    } else if (placeholder) {
        // About a third of the area's height, within limits: a height of 150 gives 48, while 300
        // would give 96 and is held at 64.
        const qreal side = qBound(20.0, area.height() * 0.32, 64.0);
        placeholder->paint(&p, QRectF(area.center() - QPointF(side / 2, side / 2), QSizeF(side, side)).toRect());
    }
    p.restore();
}

QImage CollectionGridView::composeArea(const QSize &size, qreal dpr, const QImage &image, const QIcon *placeholder)
{
    // The image holds device pixels but is drawn on in logical ones: 200 by 150 at a ratio of 2
    // makes 400 by 300 pixels. The transparent fill keeps what lies outside the rounded corners
    // from covering the card.
    QImage area(size * dpr, QImage::Format_ARGB32_Premultiplied);
    area.setDevicePixelRatio(dpr);
    area.fill(Qt::transparent);
    QPainter q(&area);
    drawPicture(q, QRectF(QPointF(0, 0), QSizeF(size)), image, placeholder);
    q.end();
    return area;
}

QImage CollectionGridView::pictureArea(int index, const QSize &size, const QImage &image)
{
    const Drawn wanted{shownPath(m_items.at(index).path), size, image.isNull() ? 0 : image.cacheKey(), {}};
    const auto it = m_drawn.constFind(index);
    if (it != m_drawn.cend() && it->sameAs(wanted))
        return it->picture;
    // A null return tells paintCard() that the area is not ready and the picture must be drawn in
    // place for this paint.
    if (!image.isNull()) {
        composeLater(index, wanted, image);
        return {};
    }
    // The placeholder is an icon, drawn here on the interface thread.
    Drawn drawn = wanted;
    drawn.picture = composeArea(size, devicePixelRatioF(), {}, &m_placeholder);
    m_drawn.insert(index, drawn);
    return drawn.picture;
}

void CollectionGridView::composeLater(int index, const Drawn &wanted, const QImage &image)
{
    // Each repaint of a card whose area is not ready comes through here, so a job already running
    // for the same picture and size must not be started twice.
    const auto busy = m_composing.constFind(index);
    if (busy != m_composing.cend() && busy->sameAs(wanted))
        return;
    // Made beside the first screen's decodes, an area would take a core
    // and fresh memory from the last of them: the card's picture is drawn
    // in place until they are in.
    if (m_widened) {
        m_held.insert(index, {wanted, image});
        return;
    }
    // An entry for an older picture or size is replaced, which makes that older job's result fail
    // the comparison on its return.
    m_composing.insert(index, wanted);
    QPointer<CollectionGridView> self(this);
    // Read before the job starts, since a widget must not be asked from a worker. The guarded
    // pointer is only carried through the worker and is tested back on the interface thread.
    const qreal dpr = devicePixelRatioF();
    (void)QtConcurrent::run(BackgroundPools::pictures(), [self, index, wanted, image, dpr] {
        Drawn made = wanted;
        made.picture = composeArea(wanted.size, dpr, image, nullptr);
        // Back on the interface thread, where the grid may be gone.
        QMetaObject::invokeMethod(
            qApp,
            [self, index, made = std::move(made)] {
                if (!self)
                    return;
                const auto it = self->m_composing.constFind(index);
                if (it == self->m_composing.cend() || !it->sameAs(made))
                    return; // the card changed meanwhile
                // Removed even when the card has scrolled away and the area is thrown out below; a
                // leftover entry would stop composeLater() from making it again when the card
                // returns.
                self->m_composing.erase(it);
                if (!self->visibleIndexes().contains(index))
                    return;
                self->m_drawn.insert(index, made);
                self->viewport()->update(self->cellRect(index));
            },
            Qt::QueuedConnection);
    });
}

void CollectionGridView::paintCard(QPainter &p, int index, const QRectF &card)
{
    const Item &item = m_items.at(index);
    QPainterPath shape;
    // Inset by half a pixel because a one pixel pen is centred on its path: the border then stays
    // inside the card. It is stroked after the picture, which would otherwise cover it.
    shape.addRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
    p.fillPath(shape, Qt::white);

    const QRectF picture(card.left(), card.top(), card.width(), card.width() * 0.75);
    QImage image;
    const QString path = shownPath(item.path);
    // A card without a path waits for nothing: it goes on with a null image, for which
    // pictureArea() returns the placeholder.
    bool ready = path.isEmpty();
    if (!ready) {
        auto &provider = AppImageProvider::instance();
        const QSize box = decodeBoxFor(index);
        if (auto hit = provider.cached(path, box)) {
            ready = true;
            image = *hit;
        } else {
            provider.request(path, box);
        }
    }
    // Rounded as pictureSize() rounds the same edges, so corner plus size ends on the rounded
    // right and bottom edges, and the kept area is drawn without being resized.
    const QPointF corner(std::round(picture.left()), std::round(picture.top()));
    const QSize area = pictureSize(index);
    const QImage drawn = ready ? pictureArea(index, area, image) : QImage();
    if (!drawn.isNull()) {
        p.drawImage(corner, drawn);
    } else if (ready) {
        // Its kept area is being made: the picture is drawn in place
        // meanwhile, which a first paint can afford.
        drawPicture(p, QRectF(corner, QSizeF(area)), image, nullptr);
    } else {
        // The ground alone while the picture decodes: filled in place, as a
        // picture of its own would cost more than the fill itself.
        m_drawn.remove(index);
        p.fillPath(pictureShape(QRectF(corner, QSizeF(area))), kPictureGround);
    }

    if (m_divider) {
        p.setPen(QPen(kCardBorder, 1));
        p.drawLine(QPointF(card.left(), picture.bottom() + 0.5), QPointF(card.right(), picture.bottom() + 0.5));
    }

    p.setPen(QPen(kCardBorder, 1));
    p.drawPath(shape);
    if (hasFocus() && index == m_current)
        FocusRing::paint(p, card, kRadius);

    // The caption: the name on one line, the second line beneath it.
    const QRectF caption(card.left() + kPad, picture.bottom() + 4, card.width() - 2 * kPad, kCaption - 8);
    QFont titleFont = font();
    titleFont.setPixelSize(m_columns >= 6 ? 12 : 14);
    titleFont.setBold(true);
    QFont subFont = font();
    subFont.setPixelSize(m_columns >= 6 ? 11 : 12);
    subFont.setItalic(m_italic);
    const QFontMetricsF titleMetrics(titleFont);
    const QFontMetricsF subMetrics(subFont);
    const bool twoLines = !item.subtitle.trimmed().isEmpty();
    const qreal block = titleMetrics.height() + (twoLines ? subMetrics.height() : 0);
    // Centres the one or two lines as a block: lines of 17 and 15 in a caption 44 high leave 12,
    // so the title starts 6 below the top.
    qreal y = caption.top() + (caption.height() - block) / 2;
    p.setFont(titleFont);
    p.setPen(AppTheme::textPrimary);
    p.drawText(QRectF(caption.left(), y, caption.width(), titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
               ShownText::elided(titleMetrics, item.title, caption.width()));
    if (twoLines) {
        y += titleMetrics.height();
        p.setFont(subFont);
        p.setPen(AppTheme::textMuted);
        p.drawText(QRectF(caption.left(), y, caption.width(), subMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   ShownText::elided(subMetrics, item.subtitle, caption.width()));
    }
}

void CollectionGridView::setCurrent(int index)
{
    if (index < 0 || index >= m_items.size())
        return;
    m_current = index;
    // Brought fully into view.
    const QRect r = cellRect(index);
    QScrollBar *bar = verticalScrollBar();
    // The rectangle is relative to the viewport, so its distance from the wanted edge is the
    // scroll still to be made. A card whose top is at -30 moves the bar back by 30 + kGap and ends
    // one gap below the top edge.
    if (r.top() < kGap)
        bar->setValue(bar->value() + r.top() - kGap);
    else if (r.bottom() > viewport()->height() - kGap)
        bar->setValue(bar->value() + r.bottom() - viewport()->height() + kGap);
    viewport()->update();
    // Sent after the scroll, so a reader that asks for the card's place gets the new one.
    CollectionGridAccessible::announceCurrent(this, index);
}

void CollectionGridView::openCard(int index)
{
    // The index can come from a screen reader's press, so one outside the list is ignored.
    if (index >= 0 && index < m_items.size())
        Q_EMIT activated(index);
}

void CollectionGridView::mousePressEvent(QMouseEvent *event)
{
    m_longPressFired = false;
    // Another button, or a press between cards, leaves -1, and neither a hold nor a tap can
    // follow.
    m_pressed = event->button() == Qt::LeftButton ? indexAt(event->position().toPoint()) : -1;
    m_pressPos = event->position().toPoint();
    if (m_pressed >= 0) {
        // Set directly, not through setCurrent(), which could scroll a half shown card away from
        // under the pointer before the release is compared with it.
        m_current = m_pressed;
        viewport()->update();
        m_longPress.start();
    }
    QAbstractScrollArea::mousePressEvent(event);
}

void CollectionGridView::mouseMoveEvent(QMouseEvent *event)
{
    // A press that wanders off is no tap and no hold.
    if (m_pressed >= 0 && (event->position().toPoint() - m_pressPos).manhattanLength() > 12) {
        // The distance adds both directions: 7 across and 6 down make 13, past the limit of 12.
        // The press does not come back if the pointer returns to the card.
        m_pressed = -1;
        m_longPress.stop();
    }
    QAbstractScrollArea::mouseMoveEvent(event);
}

void CollectionGridView::mouseReleaseEvent(QMouseEvent *event)
{
    m_longPress.stop();
    // Taken and cleared before the signal, so whatever answers it finds no press pending. A tap
    // needs the release on the card that was pressed, and no hold that has already fired.
    const int pressed = m_pressed;
    m_pressed = -1;
    if (!m_longPressFired && pressed >= 0 && event->button() == Qt::LeftButton
        && indexAt(event->position().toPoint()) == pressed)
        Q_EMIT activated(pressed);
    QAbstractScrollArea::mouseReleaseEvent(event);
}

void CollectionGridView::contextMenuEvent(QContextMenuEvent *event)
{
    // Ends the hold before the menu opens: exec() runs its own event loop, in which the timer
    // could still fire.
    m_longPress.stop();
    m_pressed = -1;
    int index = indexAt(event->pos());
    QPoint at = event->globalPos();
    if (event->reason() == QContextMenuEvent::Keyboard) {
        // The menu key concerns the current card, wherever the pointer is. Without a current card
        // the index is -1 and no menu opens.
        index = m_current;
        at = viewport()->mapToGlobal(cellRect(index).center());
    }
    if (index < 0)
        return;
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("collectionCardMenu"));
    QAction *remove = menu.addAction(QStringLiteral("Supprimer"));
    if (menu.exec(at) == remove)
        Q_EMIT deleteRequested(index);
}

void CollectionGridView::keyPressEvent(QKeyEvent *event)
{
    if (m_items.isEmpty())
        return QAbstractScrollArea::keyPressEvent(event);
    // With no current card, Right and Down go to the first card instead of stepping past it. Steps
    // are held inside the list: with 8 cards in 3 columns, Down from 6 gives 7, the last card, and
    // Up from 1 gives 0.
    const int current = m_current < 0 ? 0 : m_current;
    switch (event->key()) {
    case Qt::Key_Right: setCurrent(m_current < 0 ? 0 : qMin(current + 1, int(m_items.size()) - 1)); return;
    case Qt::Key_Left: setCurrent(qMax(current - 1, 0)); return;
    case Qt::Key_Down: setCurrent(m_current < 0 ? 0 : qMin(current + m_columns, int(m_items.size()) - 1)); return;
    case Qt::Key_Up: setCurrent(qMax(current - m_columns, 0)); return;
    case Qt::Key_Home: setCurrent(0); return;
    case Qt::Key_End: setCurrent(int(m_items.size()) - 1); return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // A key held down opens once.
        if (m_current >= 0 && !event->isAutoRepeat())
            Q_EMIT activated(m_current);
        // Returns even when nothing was emitted, so a repeated or unused key does not go on to the
        // scroll area.
        return;
    case Qt::Key_Delete:
        // The keypad's Delete counts as the plain one; with Shift, Ctrl or another modifier the
        // key goes to the base class.
        if ((event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            break;
        // Asked as the context menu's "Supprimer" asks; held down, once.
        if (m_current >= 0 && !event->isAutoRepeat())
            Q_EMIT deleteRequested(m_current);
        return;
    default: break;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void CollectionGridView::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    // Arriving by the keyboard, the first card on screen is the current
    // one, so that Enter opens something the grower can see.
    if (event->reason() != Qt::MouseFocusReason && !m_items.isEmpty()) {
        const QList<int> visible = visibleIndexes();
        // A current card still on screen is kept, so leaving the grid and coming back does not
        // lose the place.
        if (m_current < 0 || !visible.contains(m_current))
            setCurrent(visible.isEmpty() ? 0 : visible.first());
    }
    viewport()->update();
}

void CollectionGridView::focusOutEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusOutEvent(event);
    // The ring is painted only while the grid has the focus, so this repaint takes it away.
    viewport()->update();
}

bool CollectionGridView::viewportEvent(QEvent *event)
{
    // A cut name reads whole in the card's tool tip.
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const int index = indexAt(help->pos());
        if (index >= 0) {
            const Item &item = m_items.at(index);
            QToolTip::showText(help->globalPos(),
                               item.subtitle.isEmpty() ? item.title : item.title + QLatin1Char('\n') + item.subtitle,
                               viewport());
        } else {
            QToolTip::hideText();
        }
        // Handled in both cases: over a gap the tip is hidden, and the base class is not asked for
        // one.
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

} // namespace ormelune
