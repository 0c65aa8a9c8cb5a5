#include "widgets/picker_keys.h"

#include "widgets/tab_chain.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollArea>
#include <limits>

namespace ormelune {

namespace {

constexpr int kPageStep = 10;

bool plainKey(const QKeyEvent *key)
{
    return (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

// Moves the keyboard among the Tab stops of one container with the arrows.
class ArrowWalker : public QObject
{
public:
    explicit ArrowWalker(QWidget *container) : QObject(container), m_container(container)
    {
        // Seen before the control: a button may use the arrows its own way.
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        auto *from = static_cast<QWidget *>(watched);
        const int k = key->key();
        if (!plainKey(key) || (k != Qt::Key_Left && k != Qt::Key_Right && k != Qt::Key_Up && k != Qt::Key_Down))
            return false;
        if (from != QApplication::focusWidget() || !m_container->isAncestorOf(from) || TabChain::isTextEntry(from)
            || qobject_cast<QAbstractItemView *>(from))
            return false;
        if (QWidget *next = nearest(from, k)) {
            next->setFocus(Qt::TabFocusReason);
            for (QWidget *w = next->parentWidget(); w && w != m_container; w = w->parentWidget())
                if (auto *area = qobject_cast<QScrollArea *>(w))
                    area->ensureWidgetVisible(next);
        }
        return true;
    }

private:
    // The stop nearest to `from` in the arrow's direction: the one least far
    // along it, a step aside counting double.
    QWidget *nearest(QWidget *from, int key) const
    {
        const QPoint origin = from->mapTo(m_container, from->rect().center());
        QWidget *best = nullptr;
        qint64 bestScore = std::numeric_limits<qint64>::max();
        for (QWidget *w : TabChain::controls(m_container)) {
            if (w == from)
                continue;
            const QPoint d = w->mapTo(m_container, w->rect().center()) - origin;
            int along = 0, aside = 0;
            switch (key) {
            case Qt::Key_Right:
                along = d.x();
                aside = d.y();
                break;
            case Qt::Key_Left:
                along = -d.x();
                aside = d.y();
                break;
            case Qt::Key_Down:
                along = d.y();
                aside = d.x();
                break;
            default:
                along = -d.y();
                aside = d.x();
                break;
            }
            if (along <= 0)
                continue;
            const qint64 score = qint64(along) + 2 * qint64(qAbs(aside));
            if (score < bestScore) {
                bestScore = score;
                best = w;
            }
        }
        return best;
    }

    QWidget *m_container;
};

} // namespace

PickerKeys::PickerKeys(QLineEdit *field, QWidget *list, Rows rows)
    : QObject(field), m_field(field), m_list(list), m_rows(std::move(rows))
{
    field->installEventFilter(this);
    if (list)
        list->installEventFilter(this);
}

void PickerKeys::arrowsWalk(QWidget *container)
{
    if (container)
        new ArrowWalker(container);
}

bool PickerKeys::moveBy(int step)
{
    const int count = m_rows.count();
    if (count <= 0)
        return false;
    // Nothing highlighted yet: down starts above the first row, up below the last.
    const int current = m_rows.current();
    const int from = current >= 0 ? current : step > 0 ? -1 : count;
    m_rows.setCurrent(qBound(0, from + step, count - 1));
    return true;
}

bool PickerKeys::takeCurrent()
{
    const int count = m_rows.count();
    if (count <= 0)
        return false;
    int row = m_rows.current();
    if (row < 0 || row >= count) {
        // Nothing highlighted: the best match of what was typed.
        if (!m_field || m_field->text().trimmed().isEmpty())
            return false;
        row = 0;
    }
    m_rows.take(row);
    return true;
}

bool PickerKeys::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || (watched != m_field && watched != m_list))
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    if (!plainKey(key))
        return false;
    switch (key->key()) {
    case Qt::Key_Down: return moveBy(1);
    case Qt::Key_Up: return moveBy(-1);
    case Qt::Key_PageDown: return moveBy(kPageStep);
    case Qt::Key_PageUp: return moveBy(-kPageStep);
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Without a choice to take, Return goes on to the dialog's main action.
        return takeCurrent();
    default: break;
    }
    // Typing in the list goes on in the field.
    if (watched == m_list && m_field && !key->text().isEmpty() && key->text().at(0).isPrint()) {
        m_field->setFocus(Qt::OtherFocusReason);
        QCoreApplication::sendEvent(m_field, key);
        return true;
    }
    return false;
}

} // namespace ormelune
