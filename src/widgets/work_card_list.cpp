#include "widgets/work_card_list.h"

#include "services/photos/app_image_provider.h"
#include "widgets/card_stops.h"
#include "widgets/focus_ring.h"
#include "widgets/work_card_accessible.h"
#include "widgets/work_card_delegate.h"
#include "widgets/work_card_model.h"

#include <QKeyEvent>
#include <QScrollBar>
#include <QTimer>

namespace ormelune {

namespace {

// Where the first card starts (its room above it), for the first card seen.
constexpr int kFirstCardAt = 12;

} // namespace

WorkCardList::WorkCardList(WorkCardModel *model, Look look, QWidget *parent)
    : CardListView(-1, parent),
      m_model(model),
      m_delegate(new WorkCardDelegate(this, model, std::move(look))),
      m_askPictures(new QTimer(this))
{
    WorkCardAccessible::install();
    m_askPictures->setSingleShot(true);
    m_askPictures->setInterval(0);
    connect(m_askPictures, &QTimer::timeout, this, [this] {
        m_model->askPictures(m_wantedPictures);
        m_wantedPictures.clear();
    });
    setModel(model);
    setItemDelegate(m_delegate);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    // Tab walks the cards' parts (the page's own Tab leaves the list alone).
    setTabKeyNavigation(true);
    setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(24);
    FocusRing::setMarkedInside(this);
    // A reload or a filter gives the list anew: the keyboard stays on its
    // card when it is still there, and the list where it was scrolled.
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        const QModelIndex current = currentIndex();
        m_keptUuid = current.isValid() ? current.data(WorkCardModel::UuidRole).toString() : QString();
        m_keptScroll = verticalScrollBar()->value();
        forgetPointer();
    });
    connect(model, &QAbstractItemModel::modelReset, this, &WorkCardList::keepScroll);
    // A card changed (a picture, a saved work) may change height.
    connect(model, &QAbstractItemModel::dataChanged, this, [this] { scheduleDelayedItemsLayout(); });
    // A thumbnail decoded on a worker thread: draw the cards again.
    connect(&AppImageProvider::instance(), &AppImageProvider::imageLoaded, viewport(), qOverload<>(&QWidget::update));
}

WorkCardList::~WorkCardList() = default;

void WorkCardList::keepScroll()
{
    const int row = m_keptUuid.isEmpty() ? -1 : m_model->rowOf(m_keptUuid);
    if (row >= 0) {
        const QList<Part> parts = partsOf(row);
        if (!parts.contains(m_part))
            m_part = parts.last();
        selectionModel()->setCurrentIndex(m_model->index(row), QItemSelectionModel::NoUpdate);
    }
    // Laid out now only when shown: a hidden list is laid out once it shows,
    // at the width it then has.
    if (!isVisible())
        return;
    executeDelayedItemsLayout();
    verticalScrollBar()->setValue(m_keptScroll);
}

void WorkCardList::setNarrow(bool narrow)
{
    if (narrow == m_narrow)
        return;
    m_narrow = narrow;
    m_delegate->forget();
    scheduleDelayedItemsLayout();
    viewport()->update();
}

QList<WorkCardList::Part> WorkCardList::partsOf(int row) const
{
    if (row < 0 || row >= m_model->rowCount())
        return {};
    return m_delegate->partsOf(m_model->cardAt(row));
}

QString WorkCardList::partName(Part part) const
{
    return m_delegate->look().partNames.value(int(part));
}

QString WorkCardList::partWords(Part part) const
{
    switch (part) {
    case Part::Picture: return QStringLiteral("Photos de l’intervention");
    case Part::Tree: return QStringLiteral("Ouvrir bonsaï");
    case Part::Substrat: {
        const QString tip = m_delegate->look().substratTip;
        return tip.isEmpty() ? QStringLiteral("Substrat") : tip;
    }
    case Part::Edit: return QStringLiteral("Modifier");
    case Part::Delete: return QStringLiteral("Supprimer");
    }
    return {};
}

void WorkCardList::wantPicture(int row)
{
    m_wantedPictures.append(row);
    m_askPictures->start();
}

QString WorkCardList::currentPartName() const
{
    return currentIndex().isValid() ? partName(m_part) : QString();
}

void WorkCardList::setCurrent(int row, Part part)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    m_part = part;
    setCurrentIndex(m_model->index(row));
    viewport()->update();
}

void WorkCardList::pressPart(int row, Part part)
{
    if (!partsOf(row).contains(part))
        return;
    setCurrent(row, part);
    Q_EMIT partActivated(row, part);
}

QRect WorkCardList::partRect(int row, Part part) const
{
    if (row < 0 || row >= m_model->rowCount())
        return {};
    const WorkCardGeometry g = m_delegate->geometryOf(row, visualRect(m_model->index(row)));
    for (const auto &[p, rect] : g.parts)
        if (p == part)
            return rect;
    return {};
}

QString WorkCardList::shownName(int row) const
{
    if (row < 0 || row >= m_model->rowCount())
        return {};
    return m_delegate->shownName(m_model->cardAt(row), m_delegate->geometryOf(row, visualRect(m_model->index(row))));
}

QStringList WorkCardList::shownComment(int row) const
{
    if (row < 0 || row >= m_model->rowCount())
        return {};
    return m_delegate->commentLines(m_model->cardAt(row), m_delegate->geometryOf(row, visualRect(m_model->index(row))));
}

CardListView::Hit WorkCardList::hitAt(const QPoint &pos) const
{
    const QModelIndex index = indexAt(pos);
    if (!index.isValid())
        return noHit();
    const WorkCardGeometry g = m_delegate->geometryOf(index.row(), visualRect(index));
    for (const auto &[part, rect] : g.parts)
        if (rect.contains(pos))
            return {index.row(), int(part)};
    return {g.card.contains(pos) ? index.row() : -1, -1};
}

void WorkCardList::moveTo(int row, Part part)
{
    m_part = part;
    const QModelIndex index = m_model->index(row);
    setCurrentIndex(index);
    scrollTo(index);
    viewport()->update();
}

bool WorkCardList::focusNextPrevChild(bool next)
{
    // Tab walks the parts of the current card, then those of the next one;
    // past the last (or before the first) it leaves the list for the next
    // control of the page, as the page's own Tab would.
    if (!hasFocus() || !isVisible())
        return QAbstractScrollArea::focusNextPrevChild(next);
    const QModelIndex current = currentIndex();
    if (current.isValid()) {
        const auto to = CardStops::tabStep(current.row(), m_part, next, m_model->rowCount(),
                                           [this](int row) { return partsOf(row); });
        if (to) {
            moveTo(to->first, to->second);
            return true;
        }
    }
    return CardStops::leave(this, next);
}

void WorkCardList::focusInEvent(QFocusEvent *event)
{
    // Arriving by Tab, the keyboard lands on the first part of a card the
    // grower sees; by Shift+Tab, on the last part.
    const bool forward = event->reason() == Qt::TabFocusReason;
    const bool backward = event->reason() == Qt::BacktabFocusReason;
    if ((forward || backward) && m_model->rowCount() > 0) {
        executeDelayedItemsLayout();
        QModelIndex current = currentIndex();
        const QRect sight = viewport()->rect();
        if (!current.isValid() || !sight.intersects(visualRect(current))) {
            current = indexAt(forward ? QPoint(kFirstCardAt, kFirstCardAt) : QPoint(kFirstCardAt, sight.height() - 1));
            if (!current.isValid())
                current = m_model->index(forward ? 0 : m_model->rowCount() - 1);
        }
        const QList<Part> parts = partsOf(current.row());
        m_part = forward ? parts.first() : parts.last();
        selectionModel()->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
        scrollTo(current);
    }
    QListView::focusInEvent(event);
    viewport()->update();
}

void WorkCardList::keyPressEvent(QKeyEvent *event)
{
    const QModelIndex current = currentIndex();
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)) {
        // A key held down presses once.
        if (current.isValid() && !event->isAutoRepeat()) {
            scrollTo(current);
            Q_EMIT partActivated(current.row(), m_part);
        }
        event->accept();
        return;
    }
    if (plain && current.isValid() && (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right)) {
        const QList<Part> parts = partsOf(current.row());
        const int at = int(parts.indexOf(m_part)) + (event->key() == Qt::Key_Right ? 1 : -1);
        if (at >= 0 && at < parts.size())
            moveTo(current.row(), parts.at(at));
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

void WorkCardList::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QListView::currentChanged(current, previous);
    if (current.isValid()) {
        // The same part on the new card, or the nearest it has.
        const QList<Part> before = partsOf(previous.row());
        const QList<Part> now = partsOf(current.row());
        if (!now.contains(m_part)) {
            const int at = before.isEmpty() ? 0 : int(before.indexOf(m_part));
            m_part = now.value(qBound(0, at, int(now.size()) - 1), Part::Picture);
        }
    }
    viewport()->update();
}

void WorkCardList::rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end)
{
    // The card holding the keyboard goes (done, deleted): the keyboard goes
    // to the card that takes its place, else to the one before it.
    const int current = currentIndex().row();
    if (current >= start && current <= end && end + 1 < m_model->rowCount())
        selectionModel()->setCurrentIndex(m_model->index(end + 1), QItemSelectionModel::NoUpdate);
    QListView::rowsAboutToBeRemoved(parent, start, end);
}

void WorkCardList::stopPressed(int, int stop)
{
    m_part = Part(stop);
}

void WorkCardList::stopClicked(int row, int stop)
{
    Q_EMIT partActivated(row, Part(stop));
}

QString WorkCardList::toolTipAt(const QPoint &pos) const
{
    const QModelIndex index = indexAt(pos);
    if (!index.isValid())
        return {};
    const WorkCard &card = m_model->cardAt(index.row());
    const WorkCardGeometry g = m_delegate->geometryOf(index.row(), visualRect(index));
    const Hit hit = hitAt(pos);
    if (hit.stop == int(Part::Substrat))
        return m_delegate->look().substratTip;
    if (hit.stop == int(Part::Edit) || hit.stop == int(Part::Delete))
        return partWords(Part(hit.stop));
    if (g.name.contains(pos) && m_delegate->shownName(card, g) != index.data().toString())
        return index.data().toString();
    if (g.comment.contains(pos))
        return card.comment();
    return {};
}

void WorkCardList::resizeEvent(QResizeEvent *event)
{
    // The card holding the keyboard, when in sight, stays in sight.
    const QPersistentModelIndex current = currentIndex();
    const bool inSight = current.isValid() && viewport()->rect().intersects(visualRect(current));
    QListView::resizeEvent(event);
    // Names and comments break at other places: the cards are measured anew,
    // and those above the current one may take less or more room.
    if (event->size().width() != event->oldSize().width()) {
        m_delegate->forget();
        scheduleDelayedItemsLayout();
        if (inSight)
            QTimer::singleShot(0, this, [this, current] {
                if (!current.isValid())
                    return;
                executeDelayedItemsLayout();
                scrollTo(current);
            });
    }
}

} // namespace ormelune
