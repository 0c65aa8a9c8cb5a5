#include "widgets/tab_chain.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QHash>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTextEdit>
#include <QWidget>
#include <algorithm>

namespace ormelune {

namespace {

// A spin box or a combo box: one stop, whatever its inner parts.
bool isCompound(const QWidget *w)
{
    return qobject_cast<const QAbstractSpinBox *>(w) || qobject_cast<const QComboBox *>(w);
}

// A control Tab stops on. A widget handing its focus to another (a labelled
// field to its text) is represented by that one; the inner parts of a
// compound control stop with their owner.
bool isTabStop(const QWidget *w, const QWidget *root)
{
    if (!(w->focusPolicy() & Qt::TabFocus) || !w->isEnabled() || !w->isVisibleTo(root))
        return false;
    if (w->focusProxy() && !isCompound(w))
        return false;
    for (const QWidget *p = w->parentWidget(); p && p != root; p = p->parentWidget())
        if (p->isWindow() || isCompound(p))
            return false;
    return true;
}

// The outermost scrolling area between `w` and `base` (both excluded), if any.
const QAbstractScrollArea *outermostArea(const QWidget *w, const QWidget *base)
{
    // A scrolled content that takes the keyboard itself is read as one control
    // of its own content; the walk must never climb above `base`.
    if (w == base)
        return nullptr;
    const QAbstractScrollArea *found = nullptr;
    for (const QWidget *p = w->parentWidget(); p && p != base; p = p->parentWidget())
        if (const auto *area = qobject_cast<const QAbstractScrollArea *>(p))
            found = area;
    return found;
}

// `widgets` (all inside `base`) in reading order. What a scrolling area
// holds reads as one block where the area stands, in the order of its
// content rather than of where the content is scrolled to now: so the order
// is the same whatever the scroll position, and fixed bars around the area
// are never read in the middle of it.
QList<QWidget *> readingOrder(const QWidget *base, const QList<QWidget *> &widgets)
{
    struct Item
    {
        QRect rect;
        const QAbstractScrollArea *area; // null: one control
        QList<QWidget *> widgets;
    };
    QList<Item> items;
    QHash<const QAbstractScrollArea *, qsizetype> itemOfArea;
    for (QWidget *w : widgets) {
        const QAbstractScrollArea *area = outermostArea(w, base);
        if (!area) {
            items.append({QRect(w->mapTo(base, QPoint(0, 0)), w->size()), nullptr, {w}});
            continue;
        }
        const auto known = itemOfArea.constFind(area);
        if (known != itemOfArea.cend()) {
            items[*known].widgets.append(w);
            continue;
        }
        itemOfArea.insert(area, items.size());
        items.append({QRect(area->mapTo(base, QPoint(0, 0)), area->size()), area, {w}});
    }
    // Rows first: a control whose middle lies above the bottom of every
    // control of the row so far reads on that row (a tall picture beside a
    // form takes the first field only, buttons of unequal heights beside it
    // stay together); inside a row, left to right. The focus chain's order
    // settles what stays equal.
    std::stable_sort(items.begin(), items.end(),
                     [](const Item &a, const Item &b) { return a.rect.top() < b.rect.top(); });
    QList<QWidget *> out;
    for (qsizetype i = 0; i < items.size();) {
        int rowBottom = items[i].rect.top() + items[i].rect.height();
        qsizetype end = i + 1;
        while (end < items.size() && items[end].rect.center().y() < rowBottom) {
            rowBottom = qMin(rowBottom, items[end].rect.top() + items[end].rect.height());
            ++end;
        }
        std::stable_sort(items.begin() + i, items.begin() + end,
                         [](const Item &a, const Item &b) { return a.rect.left() < b.rect.left(); });
        for (qsizetype k = i; k < end; ++k) {
            const Item &item = items[k];
            if (!item.area) {
                out.append(item.widgets);
                continue;
            }
            const auto *scroll = qobject_cast<const QScrollArea *>(item.area);
            const QWidget *content = scroll && scroll->widget() ? scroll->widget() : item.area->viewport();
            QList<QWidget *> inside;
            for (QWidget *w : item.widgets)
                if (content->isAncestorOf(w))
                    inside.append(w);
                else
                    out.append(w); // a control of the area's own frame (a corner button)
            out.append(readingOrder(content, inside));
        }
        i = end;
    }
    return out;
}

} // namespace

namespace TabChain {

bool isTextEntry(const QWidget *w)
{
    if (const auto *line = qobject_cast<const QLineEdit *>(w))
        return !line->isReadOnly();
    if (const auto *spin = qobject_cast<const QAbstractSpinBox *>(w))
        return !spin->isReadOnly();
    if (const auto *text = qobject_cast<const QTextEdit *>(w))
        return !text->isReadOnly();
    if (const auto *plain = qobject_cast<const QPlainTextEdit *>(w))
        return !plain->isReadOnly();
    if (const auto *combo = qobject_cast<const QComboBox *>(w))
        return combo->isEditable();
    return false;
}

QList<QWidget *> controls(const QWidget *root)
{
    QList<QWidget *> stops;
    for (QWidget *w = root->nextInFocusChain(); w && w != root; w = w->nextInFocusChain())
        if (root->isAncestorOf(w) && isTabStop(w, root))
            stops.append(w);
    const QList<QWidget *> all = stops;
    stops.removeIf([&all](const QWidget *stop) {
        return qobject_cast<const QAbstractScrollArea *>(stop)
            && std::any_of(all.cbegin(), all.cend(),
                           [stop](const QWidget *other) { return other != stop && stop->isAncestorOf(other); });
    });
    return readingOrder(root, stops);
}

QWidget *initialFocus(const QWidget *root, const QWidget *within)
{
    if (!within)
        within = root;
    const auto inside = [within](const QWidget *w) { return within == w || within->isAncestorOf(w); };
    const QList<QWidget *> chain = controls(root);
    for (QWidget *w : chain)
        if (w->property("initialFocus").toBool() && inside(w))
            return w;
    QWidget *firstControl = nullptr;
    for (QWidget *w : chain) {
        if (!inside(w))
            continue;
        if (isTextEntry(w))
            return w;
        if (!firstControl)
            firstControl = w;
    }
    return firstControl;
}

bool walk(const QWidget *root, QWidget *from, bool forward)
{
    const QList<QWidget *> chain = controls(root);
    if (chain.isEmpty())
        return false;
    // The stop itself, else the compound control it is a part of.
    qsizetype at = chain.indexOf(from);
    for (qsizetype i = 0; i < chain.size() && at < 0 && from; ++i)
        if (chain[i]->isAncestorOf(from))
            at = i;
    qsizetype target = forward ? 0 : chain.size() - 1;
    if (at >= 0)
        target = (at + (forward ? 1 : chain.size() - 1)) % chain.size();
    QWidget *next = chain[target];
    next->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    for (QWidget *w = next->parentWidget(); w && w != root; w = w->parentWidget())
        if (auto *area = qobject_cast<QScrollArea *>(w))
            area->ensureWidgetVisible(next);
    return true;
}

} // namespace TabChain

} // namespace ormelune
