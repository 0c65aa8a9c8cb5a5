/*
 * Shows logged deletions as hand-drawn cards under headings and reports which action the user
 * picks on one. The model holds the rows and a busy flag, the delegate computes the card and
 * button rectangles and paints them, and the view tests the mouse against those same rectangles,
 * since the buttons are not widgets. Clicks, the Delete key and the row menu all pass through
 * offers() and end in the actionChosen signal. The list itself removes nothing; its owner acts and
 * supplies new rows.
 */
#include "screens/transfer/deletion_log_list.h"

#include "widgets/app_theme.h"
#include "widgets/line_icons.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QToolTip>

namespace ormelune {

namespace {

const QColor kHeaderGrey(0x61, 0x61, 0x61);
const QColor kDateGrey(0x75, 0x75, 0x75);
const QColor kRed(0xD3, 0x2F, 0x2F);
constexpr int kColumnMaxWidth = 820;
constexpr int kSide = 12;
constexpr int kGap = 8;
constexpr int kPad = 10;
constexpr int kDismiss = 32;
constexpr int kMark = 20;
// More than a wide card holds on one line is never handed to the painter.
constexpr int kMostDrawn = 300;

// Used both to measure and to paint, like bodyFont(); if the two sides took different fonts, the
// text would no longer fit the row heights.
QFont smallFont(const QFont &base)
{
    QFont font = base;
    font.setPixelSize(AppTheme::px(AppTheme::TextSize::Small));
    return font;
}

QFont bodyFont(const QFont &base)
{
    QFont font = base;
    font.setPixelSize(AppTheme::px(AppTheme::TextSize::Body));
    return font;
}

// The column the cards stand in, at most kColumnMaxWidth wide, centred.
QRect columnOf(const QRect &row)
{
    // A row 1000 wide gives a column of 820 starting 90 in; a row 400 wide gives 376 starting 12
    // in.
    const int width = std::min(kColumnMaxWidth, row.width() - 2 * kSide);
    return QRect(row.left() + (row.width() - width) / 2, row.top(), width, row.height());
}

QString applyText()
{
    // One source for the drawn label, its measured width and the menu entry.
    return QStringLiteral("Supprimer");
}

} // namespace

// ---------------------------------------------------------------- model

void DeletionLogModel::setRows(QList<Item> rows)
{
    // The reset invalidates persistent indexes, so a mouse press begun on the old rows cannot end
    // as a click on the new ones.
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

int DeletionLogModel::rowOf(const QString &uuid, const QString &type) const
{
    // An entry is identified by uuid and type together, and headings are passed over. The result
    // is -1 when it is gone, which offers() turns down.
    for (int i = 0; i < m_rows.size(); ++i)
        if (!m_rows.at(i).heading && m_rows.at(i).uuid == uuid && m_rows.at(i).type == type)
            return i;
    return -1;
}

void DeletionLogModel::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    // Busy changes how all cards look, so the whole range is announced for repainting. An empty
    // model has no last index to name.
    if (!m_rows.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1));
}

int DeletionLogModel::rowCount(const QModelIndex &parent) const
{
    // Rows have no children, so a valid parent counts zero.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant DeletionLogModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Item &row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: return row.text;
    case Qt::AccessibleDescriptionRole: {
        if (row.heading)
            return QString();
        // What is painted on the card is put into words here, with the keys that replace the
        // buttons. The keys named must stay those that keyPressEvent() and contextMenuEvent()
        // answer to.
        QStringList said{row.deletedOn};
        if (row.changedSince)
            said.append(QStringLiteral("modifié après cette suppression"));
        if (row.canApply)
            said.append(QStringLiteral("Supprimer ") + row.text + QStringLiteral(" : touche Suppr"));
        said.append(QStringLiteral("Ignorer ") + row.text + QStringLiteral(" : touche Menu"));
        return said.join(QStringLiteral(", "));
    }
    case Qt::ToolTipRole: return row.heading ? QVariant() : QVariant(row.text);
    case UuidRole: return row.uuid;
    case TypeRole: return row.type;
    case HeadingRole: return row.heading;
    default: return {};
    }
}

Qt::ItemFlags DeletionLogModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Headings are enabled, so one can become the current row; the key and menu handlers therefore
    // test for it themselves.
    return Qt::ItemIsEnabled | (m_rows.at(index.row()).heading ? Qt::NoItemFlags : Qt::ItemIsSelectable);
}

// ---------------------------------------------------------------- drawing

class DeletionLogList::Delegate : public QStyledItemDelegate
{
public:
    Delegate(DeletionLogList *list, std::function<QIcon(const QString &)> iconOf)
        : QStyledItemDelegate(list), m_list(list), m_iconOf(std::move(iconOf))
    {
        m_cross = LineIcons::cross(kDateGrey).pixmap(16, 16);
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const DeletionLogModel::Item &row = m_list->entries()->itemAt(index.row());
        // 14 above, the taller of icon and text, and 2 below. paint() takes the same 16 off again,
        // so the two must change together.
        if (row.heading)
            return QSize(200, 14 + std::max(kMark, QFontMetrics(bodyFont(option.font)).lineSpacing()) + 2);
        const int small = QFontMetrics(smallFont(option.font)).lineSpacing();
        // With lines of 20 and 16, a card has 20 + 2 + 16 = 38 of text, and 38 + 20 + 8 = 66 in
        // all; the extra warning line makes it 82. The button height is the lower limit for the
        // text part.
        const int lines =
            QFontMetrics(bodyFont(option.font)).lineSpacing() + 2 + small + (row.changedSince ? small : 0);
        return QSize(200, std::max(kDismiss, lines) + 2 * kPad + kGap);
    }

    // The gap between cards belongs to the row but not to the card, so it is cut from the bottom
    // here and added in sizeHint().
    static QRect cardOf(const QRect &row) { return columnOf(row).adjusted(0, 0, 0, -kGap); }

    QRect dismissRect(const QRect &row) const
    {
        const QRect card = cardOf(row);
        // QRect::right() is the last pixel inside, hence the + 1. A card at 90 and 820 wide ends
        // on 909: the button starts at 870, covers up to 901 and leaves 8 pixels.
        return QRect(card.right() - 8 - kDismiss + 1, card.top() + (card.height() - kDismiss) / 2, kDismiss, kDismiss);
    }

    QRect applyRect(const QRect &row, const QFont &font) const
    {
        const QRect dismiss = dismissRect(row);
        // The text gets 10 pixels on either side, and the button ends 4 before the dismiss one.
        // The view passes its own font for hit tests, which has to measure like the one used in
        // painting.
        const int width = QFontMetrics(bodyFont(font)).horizontalAdvance(applyText()) + 20;
        return QRect(dismiss.left() - 4 - width, dismiss.top(), width, kDismiss);
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const DeletionLogModel::Item &row = m_list->entries()->itemAt(index.row());
        painter->save();
        const QRect column = columnOf(option.rect);
        if (row.heading) {
            const QFont font = bodyFont(option.font);
            QFont bold = font;
            bold.setWeight(QFont::Bold);
            const QRect line(column.left() + 4, option.rect.top() + 14, column.width() - 8, option.rect.height() - 16);
            // The reference points into the cache, so an icon is fetched on the first painting of
            // its type and reused later. The cache is mutable because paint() is const.
            QPixmap &mark = m_marks[row.type];
            if (mark.isNull())
                mark = m_iconOf(row.type).pixmap(kMark, kMark);
            painter->drawPixmap(line.left(), line.top() + (line.height() - kMark) / 2, mark);
            const int x = line.left() + kMark + kGap;
            painter->setFont(bold);
            painter->setPen(kHeaderGrey);
            painter->drawText(QRect(x, line.top(), line.right() - x, line.height()), Qt::AlignLeft | Qt::AlignVCenter,
                              QFontMetrics(bold).elidedText(row.text, Qt::ElideRight, line.right() - x));
            // This branch returns early, so it must balance the save() above by itself.
            painter->restore();
            return;
        }

        const QRect card = cardOf(option.rect);
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(AppTheme::borderLight, 1));
        painter->setBrush(AppTheme::card);
        // The half-pixel inset puts the one-pixel outline on whole pixels, which keeps it sharp
        // under antialiasing.
        painter->drawRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        if (option.state & QStyle::State_HasFocus) {
            painter->setPen(QPen(AppTheme::primary, 2));
            painter->setBrush(Qt::NoBrush);
            painter->drawRoundedRect(QRectF(card).adjusted(2, 2, -2, -2), 10, 10);
        }

        const bool busy = m_list->entries()->busy();
        const QRect apply = applyRect(option.rect, option.font);
        const QFont body = bodyFont(option.font);
        painter->setFont(body);
        // The word is drawn even when it cannot be used, in grey. The condition mirrors offers(),
        // so the colour tells what a click will do.
        painter->setPen(row.canApply && !busy ? kRed : AppTheme::border);
        painter->drawText(apply, Qt::AlignCenter, applyText());
        const QRect dismiss = dismissRect(option.rect);
        painter->setOpacity(busy ? 0.4 : 1.0);
        painter->drawPixmap(dismiss.left() + (kDismiss - 16) / 2, dismiss.top() + (kDismiss - 16) / 2, m_cross);
        painter->setOpacity(1.0);

        // The grower's words are drawn as text, one line each, cut at the
        // card's edge (the whole name is in the tip).
        const int x = card.left() + 16;
        // The text stops 8 pixels before the apply button; on a very narrow card the width becomes
        // 0 rather than negative.
        const int width = std::max(0, apply.left() - kGap - x);
        const QFont small = smallFont(option.font);
        const int bodyLine = QFontMetrics(body).lineSpacing();
        const int smallLine = QFontMetrics(small).lineSpacing();
        const int texts = bodyLine + 2 + smallLine + (row.changedSince ? smallLine : 0);
        // The lines are centred as one block. drawLine() moves y down after each, so the order of
        // the calls is the order on the card, and the sum in `texts` must match what is drawn.
        int y = card.top() + (card.height() - texts) / 2;
        const auto drawLine = [&](const QString &text, const QFont &font, const QColor &color, int height) {
            painter->setFont(font);
            painter->setPen(color);
            painter->drawText(QRect(x, y, width, height), Qt::AlignLeft | Qt::AlignVCenter,
                              QFontMetrics(font).elidedText(text.left(kMostDrawn), Qt::ElideRight, width));
            y += height;
        };
        drawLine(row.text, body, AppTheme::textPrimary, bodyLine);
        y += 2;
        drawLine(row.deletedOn, small, kDateGrey, smallLine);
        // sizeHint() reserves room for this line under the same condition.
        if (row.changedSince)
            drawLine(QStringLiteral("Modifié après cette suppression : l’appliquer perdrait cette modification"), small,
                     kRed, smallLine);
        painter->restore();
    }

private:
    DeletionLogList *m_list;
    std::function<QIcon(const QString &)> m_iconOf;
    QPixmap m_cross;
    mutable QHash<QString, QPixmap> m_marks;
};

// ---------------------------------------------------------------- view

DeletionLogList::DeletionLogList(DeletionLogModel *model, std::function<QIcon(const QString &)> iconOf, QWidget *parent)
    : QListView(parent), m_model(model), m_delegate(new Delegate(this, std::move(iconOf)))
{
    setModel(model);
    setItemDelegate(m_delegate);
    // With selection off, the current index alone marks a card, and paint() shows it as the focus
    // ring.
    setSelectionMode(QAbstractItemView::NoSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Heights differ between headings, plain cards and cards with a warning, so the view must ask
    // for each one.
    setUniformItemSizes(false);
    setFrameShape(QFrame::NoFrame);
    // Move events have to arrive with no button held, or the pointer shape in viewportEvent()
    // would not follow the mouse.
    setMouseTracking(true);
    setSpacing(0);
    setStyleSheet(AppTheme::css(QStringLiteral("QListView { background: @surface; border: none; }")));
}

bool DeletionLogList::offers(int row, Action action) const
{
    // The one gate for all actions. It accepts any row number, -1 included, and refuses everything
    // while busy; otherwise an entry can be dismissed, and applied only if it says so.
    if (row < 0 || row >= m_model->rowCount() || m_model->busy())
        return false;
    const DeletionLogModel::Item &entry = m_model->itemAt(row);
    if (entry.heading)
        return false;
    return action == Action::Dismiss || entry.canApply;
}

QRect DeletionLogList::buttonRect(int row, Action action) const
{
    // An empty rectangle comes back for a missing row, a heading or a row with no visible area. It
    // contains no point, so callers can test against it without checking the row first.
    const QModelIndex index = m_model->index(row);
    if (!index.isValid() || m_model->itemAt(row).heading)
        return {};
    const QRect shown = visualRect(index);
    if (shown.isEmpty())
        return {};
    return action == Action::Apply ? m_delegate->applyRect(shown, font()) : m_delegate->dismissRect(shown);
}

void DeletionLogList::keyPressEvent(QKeyEvent *event)
{
    const QModelIndex current = currentIndex();
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (current.isValid() && plain && !m_model->itemAt(current.row()).heading) {
        switch (event->key()) {
        case Qt::Key_Delete:
            // The key is accepted even when the action is refused, so it does not go on to the
            // base class.
            if (offers(current.row(), Action::Apply))
                Q_EMIT actionChosen(current.row(), Action::Apply);
            event->accept();
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // The mouse is not involved, so the menu opens at the centre of the card.
            openMenu(current.row(), viewport()->mapToGlobal(visualRect(current).center()));
            event->accept();
            return;
        default: break;
        }
    }
    QListView::keyPressEvent(event);
}

void DeletionLogList::mousePressEvent(QMouseEvent *event)
{
    // Kept as a persistent index, which follows its row if the model changes before the release.
    m_pressed = indexAt(event->position().toPoint());
    QListView::mousePressEvent(event);
}

void DeletionLogList::mouseReleaseEvent(QMouseEvent *event)
{
    const QPoint at = event->position().toPoint();
    const QModelIndex index = indexAt(at);
    const int row = index.row();
    // Compared before the base class handles the release, and m_pressed is cleared whatever the
    // outcome. Pressing on one row and releasing on another does nothing.
    const bool pressedHere = index.isValid() && index == m_pressed;
    m_pressed = QPersistentModelIndex();
    QListView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton || !pressedHere)
        return;
    for (Action action : {Action::Apply, Action::Dismiss}) {
        if (buttonRect(row, action).contains(at)) {
            if (offers(row, action))
                Q_EMIT actionChosen(row, action);
            return;
        }
    }
}

void DeletionLogList::contextMenuEvent(QContextMenuEvent *event)
{
    const bool byKey = event->reason() == QContextMenuEvent::Keyboard;
    // A request from the keyboard concerns the current row, wherever the mouse happens to be.
    const QModelIndex index = byKey ? currentIndex() : indexAt(event->pos());
    if (!index.isValid())
        return;
    openMenu(index.row(), byKey ? viewport()->mapToGlobal(visualRect(index).center()) : event->globalPos());
}

void DeletionLogList::openMenu(int row, const QPoint &globalAt)
{
    if (row < 0 || m_model->itemAt(row).heading)
        return;
    setCurrentIndex(m_model->index(row));
    // popup() returns at once, so the menu must outlive this method: it lives on the heap and
    // deletes itself when closed. The handlers copy uuid and type for the same reason.
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("deletionRowMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QString uuid = m_model->itemAt(row).uuid;
    const QString type = m_model->itemAt(row).type;
    QPointer<DeletionLogList> self(this);
    const auto add = [&](const QString &text, const QString &name, Action action) {
        QAction *item = menu->addAction(text);
        item->setObjectName(name);
        item->setEnabled(offers(row, action));
        // Found again by its entry: a reading may have come meanwhile.
        connect(item, &QAction::triggered, this, [self, uuid, type, action] {
            if (!self)
                return;
            // The state may have changed since the menu opened, so offers() is asked again; it
            // also rejects the -1 of an entry that has gone.
            const int now = self->m_model->rowOf(uuid, type);
            if (self->offers(now, action))
                Q_EMIT self->actionChosen(now, action);
        });
    };
    add(applyText(), QStringLiteral("deletionRowApply"), Action::Apply);
    add(QStringLiteral("Ignorer"), QStringLiteral("deletionRowDismiss"), Action::Dismiss);
    menu->popup(globalAt);
}

bool DeletionLogList::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const int row = indexAt(help->pos()).row();
        QString tip;
        // The dismiss button shows a cross without words, so its tip comes first; elsewhere on a
        // card the tip is the full name, which may be cut in the drawing.
        if (buttonRect(row, Action::Dismiss).contains(help->pos()))
            tip = QStringLiteral("Ignorer");
        else if (row >= 0 && !m_model->itemAt(row).heading)
            tip = m_model->itemAt(row).text;
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, viewport());
        // Handled here in full, so the base class does not show a tip of its own.
        return true;
    }
    if (event->type() == QEvent::MouseMove) {
        auto *move = static_cast<QMouseEvent *>(event);
        const QPoint at = move->position().toPoint();
        const int row = indexAt(at).row();
        // The hand appears only where a click would do something, by the same two tests as in
        // mouseReleaseEvent(). The move then still goes to the base class.
        const bool pointing = (buttonRect(row, Action::Apply).contains(at) && offers(row, Action::Apply))
            || (buttonRect(row, Action::Dismiss).contains(at) && offers(row, Action::Dismiss));
        viewport()->setCursor(pointing ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }
    return QListView::viewportEvent(event);
}

} // namespace ormelune
