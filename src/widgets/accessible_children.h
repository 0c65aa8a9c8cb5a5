#pragma once

#include <QAccessible>
#include <QHash>
#include <functional>

namespace ormelune {

// The screen reader's interfaces of the parts a view paints (its cards, a
// card's buttons), made the first time each is asked for and kept under its
// key while their parent's interface lives, so that a part keeps one
// identity however often it is asked for; they go with the parent.
class AccessibleChildren
{
public:
    AccessibleChildren() = default;
    AccessibleChildren(const AccessibleChildren &) = delete;
    AccessibleChildren &operator=(const AccessibleChildren &) = delete;
    ~AccessibleChildren();

    // The interface kept under `key`, made by `make` when there is none yet.
    QAccessibleInterface *at(int key, const std::function<QAccessibleInterface *()> &make) const;
    // The key `child` is kept under; -1 when it is none of these.
    int keyOf(const QAccessibleInterface *child) const;

private:
    mutable QHash<int, QAccessible::Id> m_ids;
};

} // namespace ormelune
