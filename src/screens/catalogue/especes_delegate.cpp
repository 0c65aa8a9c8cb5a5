/*
 * Draws each species either as a tile with its picture or as a row with initials and a bin, and
 * turns a left click into a call on the screen. The screen's grid flag picks the form for size,
 * painting and clicks alike, so the three agree. Texts and picture path come from the item's
 * roles, which the screen fills. A picture not yet decoded is requested while painting and appears
 * at a later repaint.
 */
#include "screens/catalogue/especes_delegate.h"

#include "screens/catalogue/especes_screen.h"
#include "services/photos/app_image_provider.h"
#include "widgets/app_theme.h"
#include "widgets/focus_ring.h"
#include "widgets/line_icons.h"
#include "widgets/shown_text.h"

#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollBar>

namespace ormelune {

using namespace EspecesItem;

namespace {

const QColor kPaleGreen(0xE6, 0xEE, 0xD6);
const QColor kGreen(0x5E, 0x7A, 0x3A);
const QColor kGrey(0x75, 0x75, 0x75);
constexpr int kTileGap = 10;
constexpr int kRowHeight = 68;
constexpr int kStep = 160;

// Rounds a side up to a multiple of 160, with 160 as the least: 150 gives 160 and 161 gives 320.
// While a window is resized, the tiles thus keep asking for the same box instead of a new one at
// each width.
int roundUp(int value)
{
    return qMax(kStep, ((value + kStep - 1) / kStep) * kStep);
}

// Draws in fractions of `r`, so the bin scales with it. The pen is a fourteenth of the width but
// not under 1.5: about 1.7 for the 24 pixel square paintRow() passes.
void paintTrash(QPainter &p, const QRectF &r, const QColor &color)
{
    p.save();
    p.setPen(QPen(color, qMax(1.5, r.width() / 14), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // Without this the can would be filled with the pale green brush left over from the row's
    // badge.
    p.setBrush(Qt::NoBrush);
    const qreal w = r.width(), h = r.height();
    p.drawLine(QPointF(r.left() + w * 0.18, r.top() + h * 0.26), QPointF(r.right() - w * 0.18, r.top() + h * 0.26));
    p.drawLine(QPointF(r.left() + w * 0.40, r.top() + h * 0.16), QPointF(r.right() - w * 0.40, r.top() + h * 0.16));
    QPainterPath can;
    can.moveTo(r.left() + w * 0.26, r.top() + h * 0.30);
    can.lineTo(r.left() + w * 0.32, r.bottom() - h * 0.14);
    can.lineTo(r.right() - w * 0.32, r.bottom() - h * 0.14);
    can.lineTo(r.right() - w * 0.26, r.top() + h * 0.30);
    p.drawPath(can);
    p.drawLine(QPointF(r.center().x(), r.top() + h * 0.40), QPointF(r.center().x(), r.bottom() - h * 0.26));
    p.restore();
}

} // namespace

EspecesDelegate::EspecesDelegate(EspecesScreen *screen) : QStyledItemDelegate(screen), m_screen(screen) { }

QSize EspecesDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    if (m_screen->m_gridMode)
        return m_screen->m_view->gridSize();
    return {m_screen->m_view->viewport()->width(), kRowHeight};
}

QRect EspecesDelegate::deleteRect(const QRect &row)
{
    // paintRow() draws the bin here and editorEvent() tests clicks against the same square, so the
    // two cannot drift apart. In a 68 pixel row it starts 14 pixels below the top.
    return {row.right() - 52, row.top() + (row.height() - 40) / 2, 40, 40};
}

void EspecesDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setRenderHint(QPainter::SmoothPixmapTransform);
    if (m_screen->m_gridMode)
        paintTile(p, option, index);
    else
        paintRow(p, option, index);
    // paintTile() leaves a clip on the painter; restoring first keeps the focus ring from being
    // cut by it.
    p->restore();
    if (option.state & QStyle::State_HasFocus) {
        const int inset = m_screen->m_gridMode ? kTileGap / 2 : 2;
        FocusRing::paint(*p, QRectF(option.rect.adjusted(inset, inset, -inset, -inset)), m_screen->m_gridMode ? 12 : 8);
    }
}

bool EspecesDelegate::editorEvent(QEvent *event, QAbstractItemModel *, const QStyleOptionViewItem &option,
                                  const QModelIndex &index)
{
    if (event->type() != QEvent::MouseButtonRelease)
        return false;
    auto *mouse = static_cast<QMouseEvent *>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    // Copied out now, because the index may no longer be valid when the posted call runs, for
    // example once rebuild() has cleared the model.
    const QString uuid = index.data(UuidRole).toString();
    if (!m_screen->m_gridMode && deleteRect(option.rect).contains(mouse->position().toPoint())) {
        // Posted, so that the view finishes with this mouse event before a dialog opens. The
        // QPointer covers a screen destroyed in between.
        QMetaObject::invokeMethod(
            m_screen,
            [s = QPointer<EspecesScreen>(m_screen), uuid] {
                if (s)
                    s->confirmDelete(uuid);
            },
            Qt::QueuedConnection);
        return true;
    }
    QMetaObject::invokeMethod(
        m_screen,
        [s = QPointer<EspecesScreen>(m_screen), uuid] {
            if (s)
                s->openDetail(uuid);
        },
        Qt::QueuedConnection);
    return true;
}

void EspecesDelegate::paintTile(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // Half the gap goes on each side: neighbouring tiles end up 10 pixels apart, and a 160 pixel
    // grid cell holds a 150 pixel tile.
    const QRect cell = option.rect.adjusted(kTileGap / 2, kTileGap / 2, -kTileGap / 2, -kTileGap / 2);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(cell), 12, 12);
    p->fillPath(clip, Qt::white);
    if (option.state & QStyle::State_MouseOver)
        p->fillPath(clip, QColor(0, 0, 0, 10));
    p->setClipPath(clip);

    const QRect picture(cell.left(), cell.top(), cell.width(), cell.width() * 3 / 4);
    const QString path = index.data(PathRole).toString();
    const int iconSide = qBound(20, picture.height() / 3, 64);
    const QRect iconRect(picture.center().x() - iconSide / 2, picture.center().y() - iconSide / 2, iconSide, iconSide);
    if (path.isEmpty()) {
        p->fillRect(picture, kPaleGreen);
        LineIcons::flower(kGreen).paint(p, iconRect);
    } else {
        p->fillRect(picture, AppTheme::subtle);
        const QSize box(roundUp(picture.width()), roundUp(picture.height()));
        AppImageProvider &provider = AppImageProvider::instance();
        // No value means the picture is not there yet: it is requested, and the plain background
        // stays until imageLoaded repaints the view. A null image gets the grey flower and no
        // further request, so painting does not ask for it again and again.
        const std::optional<QImage> hit = provider.cached(path, box);
        if (!hit) {
            provider.request(path, box);
        } else if (hit->isNull()) {
            LineIcons::flower(AppTheme::textHint).paint(p, iconRect);
        } else {
            // Shows the whole picture, centred and uncropped: a 400 x 200 image in a 150 x 112
            // frame becomes 150 x 75, placed 18 pixels down.
            const QSize fitted = hit->size().scaled(picture.size(), Qt::KeepAspectRatio);
            const QRect target(picture.left() + (picture.width() - fitted.width()) / 2,
                               picture.top() + (picture.height() - fitted.height()) / 2, fitted.width(),
                               fitted.height());
            p->drawImage(target, *hit);
        }
    }

    // The two lines share what the picture leaves, the second one smaller.
    const QRect text(cell.left() + 10, picture.bottom() + 1, cell.width() - 20, cell.bottom() - picture.bottom());
    QFont nameFont = option.font;
    nameFont.setBold(true);
    QFont subFont = option.font;
    subFont.setPointSizeF(option.font.pointSizeF() * 0.88);
    const QString subtitle = index.data(SubtitleRole).toString();
    const int nameH = QFontMetrics(nameFont).height();
    const int subH = subtitle.isEmpty() ? 0 : QFontMetrics(subFont).height();
    // Centres the block of one or two lines; qMax keeps it from starting over the picture when the
    // tile is too small for both.
    const int top = text.top() + qMax(0, (text.height() - nameH - subH - 2) / 2);
    p->setFont(nameFont);
    p->setPen(Qt::black);
    p->drawText(QRect(text.left(), top, text.width(), nameH), Qt::AlignLeft | Qt::AlignVCenter,
                ShownText::elided(QFontMetrics(nameFont), index.data(NameRole).toString(), text.width()));
    if (!subtitle.isEmpty()) {
        p->setFont(subFont);
        p->setPen(kGrey);
        p->drawText(QRect(text.left(), top + nameH + 2, text.width(), subH), Qt::AlignLeft | Qt::AlignVCenter,
                    ShownText::elided(QFontMetrics(subFont), subtitle, text.width()));
    }
}

void EspecesDelegate::paintRow(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QRect row = option.rect;
    if (option.state & QStyle::State_MouseOver)
        p->fillRect(row, QColor(0, 0, 0, 10));
    p->setPen(AppTheme::sand);
    p->drawLine(row.left() + 16, row.bottom(), row.right() - 16, row.bottom());

    const QRect badge(row.left() + 16, row.top() + (row.height() - 40) / 2, 40, 40);
    p->setPen(Qt::NoPen);
    p->setBrush(kPaleGreen);
    p->drawEllipse(badge);
    QFont badgeFont = option.font;
    badgeFont.setBold(true);
    p->setFont(badgeFont);
    p->setPen(AppTheme::secondary);
    p->drawText(badge, Qt::AlignCenter, EspecesScreen::initiales(index.data(NameRole).toString()));

    const QRect bin = deleteRect(row);
    paintTrash(*p, QRectF(bin).adjusted(8, 8, -8, -8), AppTheme::error);

    // The width stops 8 pixels before the bin, so a long name is elided instead of running under
    // it.
    const QRect text(badge.right() + 16, row.top(), bin.left() - badge.right() - 24, row.height());
    QFont nameFont = option.font;
    nameFont.setPointSizeF(option.font.pointSizeF() * 1.05);
    QFont subFont = option.font;
    subFont.setPointSizeF(option.font.pointSizeF() * 0.9);
    const QString subtitle = index.data(SubtitleRole).toString();
    const int nameH = QFontMetrics(nameFont).height();
    const int subH = subtitle.isEmpty() ? 0 : QFontMetrics(subFont).height();
    const int top = text.top() + (text.height() - nameH - subH - 2) / 2;
    p->setFont(nameFont);
    p->setPen(Qt::black);
    p->drawText(QRect(text.left(), top, text.width(), nameH), Qt::AlignLeft | Qt::AlignVCenter,
                ShownText::elided(QFontMetrics(nameFont), index.data(NameRole).toString(), text.width()));
    if (!subtitle.isEmpty()) {
        p->setFont(subFont);
        p->setPen(kGrey);
        p->drawText(QRect(text.left(), top + nameH + 2, text.width(), subH), Qt::AlignLeft | Qt::AlignVCenter,
                    ShownText::elided(QFontMetrics(subFont), subtitle, text.width()));
    }
}

} // namespace ormelune
