/*
 * Draws rows of a model as cards with buttons, and turns mouse, keyboard and screen reader input
 * into signals that carry a row and a button id. The delegate places and paints; the list asks it
 * for the same parts when painting, hit testing and walking by keyboard, so what is seen is what
 * is pressed. The keyboard's place is a pair: the view's current index for the row, and m_stop for
 * the stop inside it. The two must move together, and m_stop is set first, because a change of
 * current index calls currentChanged() at once.
 */
#include "widgets/action_card_list.h"

#include "utils/helpers.h"
#include "widgets/action_card_accessible.h"
#include "widgets/app_theme.h"
#include "widgets/card_rows_model.h"
#include "widgets/card_stops.h"
#include "widgets/focus_ring.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMetaMethod>
#include <QPainter>
#include <QScrollArea>

namespace ormelune {

QSize ActionCardDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The gap belongs to the row but not to the card: a card 64 high gives a row of 72, and
    // cardOf() takes the 8 off again.
    return QSize(200, cardHeight(index, option) + kGap);
}

QList<QRect> ActionCardDelegate::buttonRects(const QRect &card, int count, int top, int right)
{
    QList<QRect> out;
    const int y = top < 0 ? card.top() + (card.height() - kButton) / 2 : card.top() + top;
    // QRect::right() is the last pixel inside, hence the + 1. In a card 400 wide starting at 0,
    // two buttons with a margin of 8 start at 399 - 8 - 72 + 1 = 320 and end at 391, which leaves
    // 8 pixels free.
    int x = card.right() - right - count * kButton + 1;
    for (int i = 0; i < count; ++i, x += kButton)
        out.append(QRect(x, y, kButton, kButton));
    return out;
}

void ActionCardDelegate::paintCard(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index,
                                   const QColor &border, int radius) const
{
    const QRect card = cardOf(option.rect);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(border, 1));
    painter->setBrush(AppTheme::card);
    // Half a pixel inwards, the middle of the 1 pixel pen falls on the middle of the pixels, so
    // the border is sharp and stays inside the card.
    painter->drawRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    if (const auto *list = qobject_cast<const ActionCardList *>(option.widget))
        if (list->holdsKeyboard(index.row(), ActionCardList::kCard))
            FocusRing::paint(*painter, card, radius);
    painter->restore();
}

void ActionCardDelegate::paintParts(QPainter *painter, const QStyleOptionViewItem &option,
                                    const QModelIndex &index) const
{
    // Null when the delegate paints for another kind of widget: the buttons are then drawn with
    // neither hover nor ring.
    const auto *list = qobject_cast<const ActionCardList *>(option.widget);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    for (const ActionCardPart &part : partsOf(index, cardOf(option.rect))) {
        if (part.enabled && list && list->hoveredStop(index.row()) == part.id) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(AppTheme::surfaceHover);
            painter->drawEllipse(part.rect.adjusted(2, 2, -2, -2));
        }
        // A 22 pixel square in the middle of the button. For a button 36 wide at 0, center() is
        // 17, so the mark runs from 7 to 28 with 7 pixels free on either side.
        const QRect mark = QRect(0, 0, 22, 22).translated(part.rect.center() - QPoint(10, 10));
        if (!part.icon.isNull()) {
            part.icon.paint(painter, mark, Qt::AlignCenter, part.enabled ? QIcon::Normal : QIcon::Disabled);
        } else {
            QFont font = option.font;
            font.setPixelSize(AppTheme::px(AppTheme::TextSize::PageTitle));
            painter->setFont(font);
            painter->setPen(part.enabled ? AppTheme::textSecondary : AppTheme::textDisabled);
            painter->drawText(part.rect, Qt::AlignCenter, part.glyph);
        }
        if (list && list->holdsKeyboard(index.row(), part.id))
            FocusRing::paint(*painter, part.rect, part.rect.height() / 2.0);
    }
    painter->restore();
}

ActionCardList::ActionCardList(ActionCardDelegate *delegate, QWidget *parent)
    : CardListView(kNone, parent), m_delegate(delegate)
{
    ActionCardAccessible::install();
    // setItemDelegate() does not take ownership, so the list becomes the parent and deletes the
    // delegate with itself. One delegate must not be given to two lists.
    delegate->setParent(this);
    setItemDelegate(delegate);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    setTabKeyNavigation(true);
    // Without tracking, moves arrive only while a mouse button is held down, and the hover could
    // not follow the pointer.
    setMouseTracking(true);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    FocusRing::setMarkedInside(this);
}

void ActionCardList::setModel(QAbstractItemModel *model)
{
    QListView::setModel(model);
    if (!model)
        return;
    // A read gives the rows anew: the keyboard stays on its card when it is
    // still there, and the list takes the height of its cards.
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        // Read before the reset, since the index no longer stands for the row afterwards; the key
        // is what finds the card again.
        const QModelIndex current = currentIndex();
        m_keptKey = current.isValid() ? current.data(CardRowsModel::KeyRole).toString() : QString();
        forgetPointer();
    });
    // Connected after QListView::setModel() has made its own connections, so it runs once the view
    // has dropped its current index; the other way round, the restored card would be lost.
    connect(model, &QAbstractItemModel::modelReset, this, [this] {
        keepCurrent();
        updateGeometry();
    });
    // The height comes from the rows, so the layout has to ask sizeHint() again when their number
    // changes.
    connect(model, &QAbstractItemModel::rowsInserted, this, &QWidget::updateGeometry);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &QWidget::updateGeometry);
}

QList<ActionCardPart> ActionCardList::partsOf(int row) const
{
    if (!model() || row < 0 || row >= model()->rowCount())
        return {};
    return m_delegate->partsOf(model()->index(row, 0), cardRect(row));
}

QList<int> ActionCardList::stopsOf(int row) const
{
    QList<int> out;
    if (!model() || row < 0 || row >= model()->rowCount())
        return out;
    // The card comes before its buttons. A card that activates, with button 1 enabled and button 2
    // disabled, gives {-1, 1}.
    if (m_cardActivates)
        out.append(kCard);
    for (const ActionCardPart &part : partsOf(row))
        if (part.enabled)
            out.append(part.id);
    return out;
}

QRect ActionCardList::cardRect(int row) const
{
    if (!model() || row < 0 || row >= model()->rowCount())
        return {};
    return ActionCardDelegate::cardOf(visualRect(model()->index(row, 0)));
}

bool ActionCardList::holdsKeyboard(int row, int stop) const
{
    // m_stop keeps its value while the focus is elsewhere, so the focus is asked as well. Without
    // a current card, row() is -1 and matches no real row.
    return hasFocus() && currentIndex().row() == row && m_stop == stop;
}

void ActionCardList::setCurrent(int row, int stop)
{
    const QList<int> stops = stopsOf(row);
    if (stops.isEmpty())
        return;
    moveTo(row, stops.contains(stop) ? stop : stops.first());
}

void ActionCardList::pressStop(int row, int stop)
{
    // Checked before setCurrent(), which would fall back to the first stop while press() still
    // sent the id that was asked for.
    if (!stopsOf(row).contains(stop))
        return;
    setCurrent(row, stop);
    press(row, stop);
}

// Checks nothing itself: pressStop() and keyPressEvent() make sure that the stop exists before
// they call it.
void ActionCardList::press(int row, int stop)
{
    if (stop == kCard)
        Q_EMIT cardActivated(row);
    else
        Q_EMIT partActivated(row, stop);
}

// Adds up the rows with their gaps: three cards 64 high ask for 3 × 72 = 216 pixels, plus the
// frame. It walks the whole model, so cardHeight() should stay cheap.
QSize ActionCardList::sizeHint() const
{
    int height = 0;
    if (model()) {
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        for (int row = 0; row < model()->rowCount(); ++row)
            height += m_delegate->sizeHint(option, model()->index(row, 0)).height();
    }
    return QSize(QListView::sizeHint().width(), height + 2 * frameWidth());
}

QSize ActionCardList::minimumSizeHint() const
{
    // The width may shrink to nothing, but the height may not: a shorter list would hide cards, as
    // its own scroll bars are off.
    return QSize(0, sizeHint().height());
}

void ActionCardList::keyboardSearch(const QString &search)
{
    // Letters typed in a row add up, as in a list, and the search goes on
    // from the card that holds the keyboard; after a pause, or with the same
    // letter again, it starts from the card after it.
    if (!model() || model()->rowCount() == 0)
        return;
    if (!m_typedAt.isValid() || m_typedAt.elapsed() > QApplication::keyboardInputInterval())
        m_typed.clear();
    m_typedAt.start();
    const QString key = normalizeForCompare(search);
    // Typing "m" looks from the next card; "a" soon after makes "ma" and may stay on the current
    // one; "m" followed by "m" stays "m" and goes on to the next match.
    const bool fromNext = m_typed.isEmpty() || m_typed == key;
    if (m_typed != key)
        m_typed += key;
    const int count = model()->rowCount();
    const int current = currentIndex().row();
    const int from = current < 0 ? 0 : current + (fromNext ? 1 : 0);
    // Wraps round the end: with 5 rows and the last one current, from is 5 and the first row tried
    // is 5 % 5 = 0. Without a match, the keyboard stays where it is.
    for (int k = 0; k < count; ++k) {
        const int row = (from + k) % count;
        if (normalizeForCompare(model()->index(row, 0).data().toString()).startsWith(m_typed)) {
            setCurrent(row, m_stop);
            return;
        }
    }
}

void ActionCardList::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    // The list is as tall as its cards: the page around it scrolls.
    for (QWidget *w = parentWidget(); w; w = w->parentWidget())
        if (auto *area = qobject_cast<QScrollArea *>(w)) {
            // The nearest scroll area decides alone: if the list is not inside its content,
            // nothing scrolls, not even an area further out.
            if (!index.isValid() || !area->widget() || !area->widget()->isAncestorOf(this))
                return;
            const QRect item = visualRect(index);
            const QPoint centre = viewport()->mapTo(area->widget(), item.center());
            // The margins are half the item around its centre, plus 8 pixels: a row 72 high asks
            // for 44 above and below. The hint plays no part here.
            area->ensureVisible(centre.x(), centre.y(), item.width() / 2, item.height() / 2 + 8);
            return;
        }
    QListView::scrollTo(index, hint);
}

void ActionCardList::keepCurrent()
{
    // No match gives an empty list, whose value(0) is an invalid index with row -1, the same as
    // having no key.
    const int row = m_keptKey.isEmpty() || !model()
        ? -1
        : model()->match(model()->index(0, 0), CardRowsModel::KeyRole, m_keptKey, 1, Qt::MatchExactly).value(0).row();
    if (row >= 0)
        selectionModel()->setCurrentIndex(model()->index(row, 0), QItemSelectionModel::NoUpdate);
}

CardListView::Hit ActionCardList::hitAt(const QPoint &pos) const
{
    const QModelIndex index = indexAt(pos);
    if (!index.isValid())
        return noHit();
    // Buttons are tried before the card they lie on. A disabled one answers with kNone, so that a
    // click on it does not open the card beneath.
    for (const ActionCardPart &part : partsOf(index.row()))
        if (part.rect.contains(pos))
            return {index.row(), part.enabled ? part.id : kNone};
    if (cardRect(index.row()).contains(pos))
        return {index.row(), m_cardActivates ? kCard : kNone};
    // The gap under a card belongs to its row, yet counts as outside.
    return noHit();
}

void ActionCardList::moveTo(int row, int stop)
{
    // Set first, so that currentChanged() finds the new stop on the new card and leaves it alone.
    m_stop = stop;
    const QModelIndex index = model()->index(row, 0);
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    // Needed when only the stop changes: the current index is then the same and currentChanged()
    // does not run, so neither scroll nor repaint would follow.
    scrollTo(index);
    viewport()->update();
}

bool ActionCardList::focusNextPrevChild(bool next)
{
    // Tab walks the stops of the current card, then those of the next one;
    // past the last (or before the first) it leaves the list for the next
    // control of the page, as the page's own Tab would.
    if (!hasFocus() || !isVisible())
        return QAbstractScrollArea::focusNextPrevChild(next);
    const QModelIndex current = currentIndex();
    if (current.isValid() && model()) {
        const auto to = CardStops::tabStep(current.row(), m_stop, next, model()->rowCount(),
                                           [this](int row) { return stopsOf(row); });
        if (to) {
            moveTo(to->first, to->second);
            return true;
        }
    }
    // Also reached when no card is current, so an empty list does not trap Tab.
    return CardStops::leave(this, next);
}

void ActionCardList::focusInEvent(QFocusEvent *event)
{
    // Arriving by Tab, the keyboard lands on the first stop of the first
    // card; by Shift+Tab, on the last stop of the last one.
    const bool forward = event->reason() == Qt::TabFocusReason;
    const bool backward = event->reason() == Qt::BacktabFocusReason;
    if ((forward || backward) && model() && model()->rowCount() > 0) {
        const int row = forward ? 0 : model()->rowCount() - 1;
        const QList<int> stops = stopsOf(row);
        if (!stops.isEmpty()) {
            // Set before the index for the same reason as in moveTo(); otherwise currentChanged()
            // could pick another stop.
            m_stop = forward ? stops.first() : stops.last();
            selectionModel()->setCurrentIndex(model()->index(row, 0), QItemSelectionModel::NoUpdate);
            scrollTo(model()->index(row, 0));
        }
    } else if (!currentIndex().isValid() && model() && model()->rowCount() > 0) {
        // The focus came by a click or from code and no card is current. When one is, its row and
        // stop are left as they were.
        const QList<int> stops = stopsOf(0);
        if (!stops.isEmpty()) {
            m_stop = stops.first();
            selectionModel()->setCurrentIndex(model()->index(0, 0), QItemSelectionModel::NoUpdate);
        }
    }
    QListView::focusInEvent(event);
    viewport()->update();
}

void ActionCardList::keyPressEvent(QKeyEvent *event)
{
    const QModelIndex current = currentIndex();
    // The keypad flag is set aside so that the keypad's Enter counts as a plain key.
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)) {
        // A key held down presses once.
        if (current.isValid() && !event->isAutoRepeat() && stopsOf(current.row()).contains(m_stop))
            press(current.row(), m_stop);
        // Accepted even when nothing was pressed, so the key does not travel on to a parent
        // widget.
        event->accept();
        return;
    }
    if (plain && current.isValid() && (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right)) {
        const QList<int> stops = stopsOf(current.row());
        // With stops {-1, 1, 2} and m_stop 1, Right goes from position 1 to 2, and a further Right
        // does nothing: there is no wrapping. A stop that is no longer there gives -1, from which
        // Right reaches the first stop.
        const int at = int(stops.indexOf(m_stop)) + (event->key() == Qt::Key_Right ? 1 : -1);
        if (at >= 0 && at < stops.size())
            moveTo(current.row(), stops.at(at));
        event->accept();
        return;
    }
    // Without a listener the key goes on to the base class instead of being swallowed.
    if (plain && event->key() == Qt::Key_Delete && current.isValid()
        && isSignalConnected(QMetaMethod::fromSignal(&ActionCardList::deleteRequested))) {
        Q_EMIT deleteRequested(current.row());
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

void ActionCardList::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QListView::currentChanged(current, previous);
    if (current.isValid()) {
        // The same stop on the new card, or the nearest it has.
        const QList<int> before = stopsOf(previous.row());
        // With {-1, 1, 2} before, m_stop 2 stands at position 2; on a card with {-1, 1} that is
        // bounded to 1, so button 1 takes over. An unknown position (-1) becomes 0.
        const QList<int> now = stopsOf(current.row());
        if (!now.contains(m_stop) && !now.isEmpty()) {
            const int at = before.isEmpty() ? 0 : int(before.indexOf(m_stop));
            m_stop = now.value(qBound(0, at, int(now.size()) - 1));
        }
        scrollTo(current);
    }
    viewport()->update();
}

void ActionCardList::stopPressed(int row, int stop)
{
    // A mouse press only brings the keyboard here; the signal is sent from stopClicked().
    m_stop = stop;
    selectionModel()->setCurrentIndex(model()->index(row, 0), QItemSelectionModel::NoUpdate);
}

void ActionCardList::stopClicked(int row, int stop)
{
    press(row, stop);
}

// Disabled buttons show their words as well; elsewhere the tip is empty.
QString ActionCardList::toolTipAt(const QPoint &pos) const
{
    const QModelIndex index = indexAt(pos);
    QString tip;
    if (index.isValid())
        for (const ActionCardPart &part : partsOf(index.row()))
            if (part.rect.contains(pos))
                tip = part.words;
    return tip;
}

} // namespace ormelune
