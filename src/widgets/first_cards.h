#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <utility>

namespace ormelune {

// A long list's first screen of cards, read by the worker that reads the
// whole list next, is handed to its page ahead of the rest.
namespace FirstCards {

// Hands `first` (which holds `cards`) to `page` through `show(page, first)`
// on the interface thread, where alone the page is looked at and where it
// may be gone by then. Nothing when there is no card to show.
template <typename Page, typename Loaded, typename Show>
void handOver(const QPointer<Page> &page, Loaded first, Show show)
{
    if (first.cards.isEmpty())
        return;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [page, first = std::move(first), show = std::move(show)]() mutable {
            if (page)
                show(page.data(), std::move(first));
        },
        Qt::QueuedConnection);
}

} // namespace FirstCards

} // namespace ormelune
