#pragma once

#include "screens/library/bibliotheque_screen.h"

#include <QScrollArea>
#include <QStringList>
#include <functional>

class QHBoxLayout;

namespace ormelune {

// The row of filter chips above the documents: reading status, favourites,
// then one chip per category. A tap hands the change it makes to the
// owner, to apply to the filters as they are by then (the search may have
// changed since the chips were built).
class LibraryFilterChips : public QScrollArea
{
public:
    using Filters = BibliothequeScreen::Filters;
    using Edit = std::function<void(Filters &)>;

    LibraryFilterChips(std::function<void(const Edit &)> onTap, QWidget *parent = nullptr);

    void rebuild(const Filters &filters, const QStringList &categories);

private:
    std::function<void(const Edit &)> m_onTap;
    QWidget *m_chipRow = nullptr;
    QHBoxLayout *m_chipLayout = nullptr;
};

} // namespace ormelune
