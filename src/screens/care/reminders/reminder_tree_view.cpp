/*
 * Draws the reminders tree as rounded cards and turns clicks and keys into folding or a request to
 * delete. The tree view gives each row the full width without indentation, and the delegate works
 * out margins, boxes and the bin's place itself. Painting, clicks, the tooltip and the cursor go
 * through the same box helpers, so what is drawn and what reacts stay together. Nothing is removed
 * from the model here: a deletion leaves as the deleteAsked signal, for the receiver to act on.
 */
#include "screens/care/reminders/reminder_tree_view.h"

#include "screens/care/reminders/reminder_marks.h"
#include "widgets/app_theme.h"
#include "widgets/line_icons.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>
#include <QToolTip>

namespace ormelune {

namespace {

using Model = ReminderTreeModel;

const QColor kInk(0x4D, 0x60, 0x4B);
const QColor kDeleteRed(0xF4, 0x43, 0x36);
const QColor kHighlightGreen(0x4C, 0xAF, 0x50);

constexpr int kSide = 12;      // the cards' margin in the page
constexpr int kCardGap = 12;   // above each card
constexpr int kCardInset = 14; // a block inside its card
constexpr int kBlockGap = 6;   // above each block
constexpr int kPad = 10;       // around a head's texts
constexpr int kMark = 20;
constexpr int kBin = 32;
constexpr int kChevron = 16;
constexpr qreal kRadius = 12;

// Gives 0 for a card, 1 for a block or a programme day, 2 for a reminder inside a block. paint
// counts on there being no deeper level.
int depthOf(const QModelIndex &index)
{
    int depth = 0;
    for (QModelIndex up = index.parent(); up.isValid(); up = up.parent())
        ++depth;
    return depth;
}

// Measuring and painting both take their fonts from here and from underFont. A size set in only
// one of the two would cut texts or leave gaps.
QFont titleFont(const QFont &base, const Model::Node &node)
{
    QFont font = base;
    if (node.kind == Model::Kind::Card) {
        font.setPixelSize(AppTheme::px(AppTheme::TextSize::SectionTitle));
        font.setWeight(QFont::Bold);
    } else if (node.strongTitle) {
        font.setWeight(QFont::DemiBold);
    }
    return font;
}

QFont underFont(const QFont &base, Model::Tone tone)
{
    QFont font = base;
    if (tone == Model::Tone::Opened || tone == Model::Tone::Repeat)
        font.setPixelSize(AppTheme::px(AppTheme::TextSize::Small));
    if (tone == Model::Tone::Opened)
        font.setWeight(QFont::DemiBold);
    return font;
}

QColor underColor(Model::Tone tone)
{
    switch (tone) {
    case Model::Tone::Plain: return AppTheme::textPrimary;
    case Model::Tone::Secondary: return AppTheme::textSecondary;
    case Model::Tone::Repeat: return AppTheme::color(QStringLiteral("slateDark"));
    case Model::Tone::Opened: return AppTheme::success;
    }
    return AppTheme::textSecondary;
}

// Height of a row's texts: its title and each line under it.
int textsHeight(const QFont &base, const Model::Node &node)
{
    // The extra pixel per line matches the one paint adds before each text under the title. With a
    // line spacing of 20 for the title and 18 for two texts below it, the height is 20 + 19 + 19 =
    // 58.
    int height = QFontMetrics(titleFont(base, node)).lineSpacing();
    for (const Model::Text &text : node.under)
        height += QFontMetrics(underFont(base, text.tone)).lineSpacing() + 1;
    return height;
}

// A slice of a rounded box whose corners are rounded only at the ends
// shown: a card or a block drawn over several rows.
void paintSlice(QPainter *p, const QRect &slice, bool top, bool bottom, const QColor &fill, const QColor &edge)
{
    // Half a pixel inwards, so that the one-pixel edge falls inside the slice instead of
    // straddling its border.
    QRectF box = QRectF(slice).adjusted(0.5, 0.5, -0.5, -0.5);
    // An end that continues in another row is pushed 24 pixels past the slice. Its corners and its
    // edge line then fall outside the clip, and only the straight sides show.
    if (!top)
        box.setTop(box.top() - 2 * kRadius);
    if (!bottom)
        box.setBottom(box.bottom() + 2 * kRadius);
    p->save();
    p->setClipRect(slice);
    p->setRenderHint(QPainter::Antialiasing);
    p->setPen(edge.isValid() ? QPen(edge, 1) : QPen(Qt::NoPen));
    p->setBrush(fill);
    p->drawRoundedRect(box, kRadius, kRadius);
    p->restore();
}

} // namespace

// Measures and paints the rows. Its pixmaps are made once, in the constructor, rather than at each
// paint.
class ReminderTreeView::Delegate : public QStyledItemDelegate
{
public:
    Delegate(ReminderTreeView *view) : QStyledItemDelegate(view), m_view(view)
    {
        m_bin = ReminderMarks::icon(ReminderMarks::Mark::Trash, kDeleteRed).pixmap(22, 22);
        m_clock = ReminderMarks::icon(ReminderMarks::Mark::Clock, kInk).pixmap(kMark, kMark);
        m_timer = ReminderMarks::icon(ReminderMarks::Mark::Timer, kInk).pixmap(kMark, kMark);
        m_calendar = LineIcons::calendar(kInk).pixmap(kMark, kMark);
        const QPixmap chevron = LineIcons::chevron(false, kInk).pixmap(kChevron, kChevron);
        m_closed = chevron;
        m_open = chevron.transformed(QTransform().rotate(90));
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const Model::Node &node = m_view->reminders()->nodeAt(index);
        const int texts = textsHeight(option.font, node);
        // These heights must agree with the offsets that boxOf and paint use. A card whose texts
        // take 24 pixels is 12 + 20 + 24 = 56 high. A line with texts of 20 is 38, since the bin's
        // 32 sets the least height; with texts of 40 it is 46.
        switch (node.kind) {
        case Model::Kind::Card: return QSize(200, kCardGap + 2 * kPad + texts);
        case Model::Kind::Block: return QSize(200, kBlockGap + 2 * 8 + texts);
        case Model::Kind::Line: return QSize(200, std::max(kBin, texts) + 6);
        }
        return QSize(200, texts);
    }

    // Where the row's own box stands (a card's head below its gap, a
    // block's inside its card).
    static QRect boxOf(const QRect &row, const Model::Node &node, int depth)
    {
        // Blocks and lines sit 14 pixels further in than a card: 26 from the row's side instead of
        // 12.
        const int left = kSide + (depth >= 1 && node.kind != Model::Kind::Card ? kCardInset : 0);
        const int right = kSide + (depth >= 1 && node.kind != Model::Kind::Card ? kCardInset : 0);
        QRect box(row.left() + left, row.top(), row.width() - left - right, row.height());
        if (node.kind == Model::Kind::Card)
            box.setTop(row.top() + kCardGap);
        else if (node.kind == Model::Kind::Block)
            box.setTop(row.top() + kBlockGap);
        return box;
    }

    static QRect binOf(const QRect &box)
    {
        // QRect's right() is the last pixel inside, hence the + 1. In a box whose right() is 373
        // the bin spans 334 to 365, which leaves 8 pixels beside it.
        return QRect(box.right() - 8 - kBin + 1, box.top() + (box.height() - kBin) / 2, kBin, kBin);
    }

    // Works from back to front: the card's slice, the block's tint, the focus ring, then marks and
    // texts. A row paints only its own slice of the card and block it stands in, so whether the
    // bottom is rounded depends on what is open and on the next row in sight.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const Model::Node &node = m_view->reminders()->nodeAt(index);
        const int depth = depthOf(index);
        const QRect row = option.rect;
        painter->save();

        // The card this row stands in, drawn slice by slice.
        const QModelIndex below = m_view->indexBelow(index);
        const QModelIndex card = depth == 0 ? index : (depth == 1 ? index.parent() : index.parent().parent());
        const auto cardOf = [](QModelIndex at) {
            while (at.parent().isValid())
                at = at.parent();
            return at;
        };
        const bool lastOfCard = !below.isValid() || cardOf(below) != card;
        QRect cardSlice(row.left() + kSide, row.top(), row.width() - 2 * kSide, row.height());
        if (depth == 0) {
            cardSlice.setTop(row.top() + kCardGap);
            paintSlice(painter, cardSlice, true, !m_view->isExpanded(index), AppTheme::card, AppTheme::borderLight);
        } else {
            paintSlice(painter, cardSlice, false, lastOfCard, AppTheme::card, AppTheme::borderLight);
        }

        // A block's tint, under its head and its lines.
        const QModelIndex block = node.kind == Model::Kind::Block ? index : depth == 2 ? index.parent() : QModelIndex();
        // A programme day stands directly under its card and has no block, so it gets no tint.
        if (block.isValid()) {
            const Model::Node &blockNode = m_view->reminders()->nodeAt(block);
            const bool lastOfBlock = !below.isValid() || (below != block && below.parent() != block);
            const bool top = node.kind == Model::Kind::Block;
            QRect slice = boxOf(row, blockNode, 1);
            // A line continues its block's tint from the row's very top.
            if (!top)
                slice.setTop(row.top());
            // A folded head closes its own tint; an open one leaves that to its last line.
            const bool bottom = top ? !m_view->isExpanded(index) : lastOfBlock;
            // The card's edge stays clear of the last block's tint.
            if (lastOfCard)
                slice.setBottom(slice.bottom() - 6);
            QColor tint = AppTheme::tintPale;
            QColor edge;
            if (blockNode.highlighted) {
                tint = QColor(0x8B, 0xC3, 0x4A);
                tint.setAlphaF(0.16);
                edge = kHighlightGreen;
            }
            paintSlice(painter, slice, top, bottom, tint, edge);
        }

        const QRect box = boxOf(row, node, depth);
        if (option.state & QStyle::State_HasFocus) {
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setPen(QPen(AppTheme::primary, 2));
            painter->setBrush(Qt::NoBrush);
            painter->drawRoundedRect(QRectF(box).adjusted(2, 2, -2, -2), 8, 8);
        }

        int x = box.left() + (node.kind == Model::Kind::Line ? 10 : kPad + 4);
        int right = box.right() - kPad;
        int y = box.top() + (node.kind == Model::Kind::Card ? kPad : node.kind == Model::Kind::Block ? 8 : 3);
        if (node.kind == Model::Kind::Line) {
            const QRect bin = binOf(box);
            painter->drawPixmap(bin.left() + (kBin - 22) / 2, bin.top() + (kBin - 22) / 2, m_bin);
            right = bin.left() - 6;
            const QPixmap &mark = node.mark == Model::Mark::Timer ? m_timer
                : node.mark == Model::Mark::Calendar              ? m_calendar
                                                                  : m_clock;
            const int markTop = node.under.isEmpty() ? box.top() + (box.height() - kMark) / 2 : y + 2;
            painter->drawPixmap(x, markTop, mark);
            x += kMark + 10;
            const int texts = textsHeight(option.font, node);
            // Replaces the starting y, because the bin can make a row taller than its texts, which
            // are then centred. Texts of 20 in a box of 38 start 9 pixels down.
            y = box.top() + (box.height() - texts) / 2;
        } else {
            const QPixmap &chevron = m_view->isExpanded(index) ? m_open : m_closed;
            painter->drawPixmap(right - kChevron, box.top() + (box.height() - kChevron) / 2, chevron);
            right -= kChevron + 8;
        }

        // The grower's words are drawn as text, one line each, cut to the row.
        const int width = std::max(0, right - x);
        // Draws at the shared y and moves it down one line, so the calls below have to come in
        // reading order.
        const auto drawLine = [&](const QString &text, const QFont &font, const QColor &color) {
            const QFontMetrics fm(font);
            painter->setFont(font);
            painter->setPen(color);
            painter->drawText(QRect(x, y, width, fm.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter,
                              fm.elidedText(text, Qt::ElideRight, width));
            y += fm.lineSpacing();
        };
        drawLine(node.title, titleFont(option.font, node), AppTheme::textPrimary);
        for (const Model::Text &text : node.under) {
            y += 1;
            drawLine(text.text, underFont(option.font, text.tone), underColor(text.tone));
        }
        painter->restore();
    }

    // Uses the same boxOf and binOf as paint. A card or a block gives an empty rectangle, which
    // contains no point, so callers need not ask for the row's kind.
    QRect binRect(const QRect &row, const QModelIndex &index) const
    {
        const Model::Node &node = m_view->reminders()->nodeAt(index);
        if (node.kind != Model::Kind::Line)
            return {};
        return binOf(boxOf(row, node, depthOf(index)));
    }

private:
    ReminderTreeView *m_view;
    QPixmap m_bin, m_clock, m_timer, m_calendar, m_open, m_closed;
};

ReminderTreeView::ReminderTreeView(ReminderTreeModel *model, QWidget *parent) : QTreeView(parent), m_model(model)
{
    setObjectName(QStringLiteral("reminderList"));
    setAccessibleName(QStringLiteral("Rappels"));
    setModel(model);
    setItemDelegate(new Delegate(this));
    setHeaderHidden(true);
    setRootIsDecorated(false);
    // Without indentation each row spans the full width, which boxOf takes for granted when it
    // adds its own margins.
    setIndentation(0);
    setItemsExpandable(true);
    // A click already folds or unfolds on release, so the built-in double-click action is off.
    setExpandsOnDoubleClick(false);
    setUniformRowHeights(false);
    setAnimated(false);
    setSelectionMode(QAbstractItemView::NoSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setFrameShape(QFrame::NoFrame);
    // Moves without a pressed button have to arrive too: viewportEvent picks the cursor from them.
    setMouseTracking(true);
    // Room under the last card for the floating button.
    setViewportMargins(0, 0, 0, 80);
    setStyleSheet(AppTheme::css(QStringLiteral("QTreeView { background: @surface; border: none; }")));
}

QRect ReminderTreeView::binRect(const QModelIndex &index) const
{
    // In viewport coordinates, like the mouse positions it is compared with. A row inside a closed
    // card has an empty rectangle and so no bin. The cast below relies on the delegate set in the
    // constructor staying in place.
    const QRect row = visualRect(index);
    if (!index.isValid() || row.isEmpty())
        return {};
    return static_cast<Delegate *>(itemDelegate())->binRect(row, index);
}

void ReminderTreeView::toggle(const QModelIndex &index)
{
    if (m_model->rowCount(index) > 0)
        setExpanded(index, !isExpanded(index));
}

void ReminderTreeView::keyPressEvent(QKeyEvent *event)
{
    const QModelIndex current = currentIndex();
    // The keypad's own modifier is let through, so its Enter and Delete work like the main ones.
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (current.isValid() && plain) {
        const bool isLine = m_model->nodeAt(current).kind == ReminderTreeModel::Kind::Line;
        switch (event->key()) {
        case Qt::Key_Delete:
            if (isLine)
                Q_EMIT deleteAsked(current);
            event->accept();
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
        case Qt::Key_Select:
            if (!isLine) {
                toggle(current);
                event->accept();
                return;
            }
            break;
        default: break;
        }
    }
    QTreeView::keyPressEvent(event);
}

void ReminderTreeView::mousePressEvent(QMouseEvent *event)
{
    // Kept as a persistent index, which turns invalid if the model is reset before the release.
    m_pressed = indexAt(event->position().toPoint());
    QTreeView::mousePressEvent(event);
}

void ReminderTreeView::mouseReleaseEvent(QMouseEvent *event)
{
    // The row and the bin are read before the base class handles the release. m_pressed is emptied
    // before the early return, so that a later release can't match an old press. A press on one
    // row released on another neither folds nor deletes.
    const QPersistentModelIndex index = indexAt(event->position().toPoint());
    const bool onBin = index.isValid() && binRect(index).contains(event->position().toPoint());
    const bool pressedHere = index.isValid() && index == m_pressed;
    m_pressed = QPersistentModelIndex();
    QTreeView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton || !pressedHere)
        return;
    setCurrentIndex(index);
    if (onBin)
        Q_EMIT deleteAsked(index);
    else
        toggle(index);
}

void ReminderTreeView::contextMenuEvent(QContextMenuEvent *event)
{
    const bool byKey = event->reason() == QContextMenuEvent::Keyboard;
    // A menu opened from the keyboard belongs to the current row, wherever the mouse is, and
    // appears at that row's centre.
    const QModelIndex index = byKey ? currentIndex() : indexAt(event->pos());
    if (!index.isValid() || m_model->nodeAt(index).kind != ReminderTreeModel::Kind::Line)
        return;
    const ReminderTreeModel::Node &node = m_model->nodeAt(index);
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("reminderRowMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction *remove =
        menu->addAction(node.deletesSeries ? QStringLiteral("Supprimer la série") : QStringLiteral("Supprimer"));
    remove->setObjectName(QStringLiteral("reminderRowDelete"));
    // popup returns at once, and the model may be reset while the menu is open. The persistent
    // index then turns invalid and choosing the entry asks for nothing.
    const QPersistentModelIndex kept(index);
    connect(remove, &QAction::triggered, this, [this, kept] {
        if (kept.isValid())
            Q_EMIT deleteAsked(kept);
    });
    const QRect shown = visualRect(index);
    menu->popup(byKey ? viewport()->mapToGlobal(shown.center()) : event->globalPos());
}

bool ReminderTreeView::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const QModelIndex index = indexAt(help->pos());
        if (index.isValid() && binRect(index).contains(help->pos()))
            QToolTip::showText(help->globalPos(), QStringLiteral("Supprimer"), viewport());
        else
            QToolTip::hideText();
        return true;
    }
    if (event->type() == QEvent::MouseMove) {
        auto *move = static_cast<QMouseEvent *>(event);
        const QModelIndex index = indexAt(move->position().toPoint());
        // The hand shows over what a click acts on: a row that folds, or a line's bin. The event
        // still goes on to the base class.
        const bool pointing =
            index.isValid() && (m_model->rowCount(index) > 0 || binRect(index).contains(move->position().toPoint()));
        viewport()->setCursor(pointing ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }
    return QTreeView::viewportEvent(event);
}

} // namespace ormelune
