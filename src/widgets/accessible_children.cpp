/*
 * Makes each interface on first request and stores the id Qt's registry gives it, not the pointer;
 * the registry owns the interface until the destructor deletes it by id.
 */
#include "widgets/accessible_children.h"

namespace ormelune {

AccessibleChildren::~AccessibleChildren()
{
    for (QAccessible::Id id : std::as_const(m_ids))
        QAccessible::deleteAccessibleInterface(id);
}

QAccessibleInterface *AccessibleChildren::at(int key, const std::function<QAccessibleInterface *()> &make) const
{
    if (const auto found = m_ids.constFind(key); found != m_ids.cend())
        return QAccessible::accessibleInterface(*found);
    QAccessibleInterface *made = make();
    m_ids.insert(key, QAccessible::registerAccessibleInterface(made));
    return made;
}

int AccessibleChildren::keyOf(const QAccessibleInterface *child) const
{
    // The hash runs from key to id, so the reverse lookup tries each entry.
    for (auto it = m_ids.cbegin(); it != m_ids.cend(); ++it)
        if (QAccessible::accessibleInterface(it.value()) == child)
            return it.key();
    return -1;
}

} // namespace ormelune
