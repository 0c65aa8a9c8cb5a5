/*
 * Tags a page's refresh button with a dynamic property and finds it again by that property, so no
 * separate record ties pages to buttons.
 */
#include "widgets/refresh_key.h"

#include "widgets/screen_page.h"
#include "widgets/ui_helpers.h"

#include <QAbstractButton>
#include <QKeySequence>
#include <QVariant>

namespace ormelune {

namespace {

constexpr const char *kRefresh = "pageRefreshAction";

} // namespace

namespace RefreshKey {

void addAction(ScreenPage *page, QAbstractButton *button)
{
    page->addAppBarAction(button);
    mark(button);
}

void mark(QAbstractButton *button)
{
    button->setProperty(kRefresh, true);
    UiHelpers::nameKeyInToolTip(button, QKeySequence(Qt::Key_F5));
}

QAbstractButton *of(const ScreenPage *page)
{
    // The search is recursive: a marked button is found at any depth below the page, and the first
    // match wins.
    for (QAbstractButton *button : page->findChildren<QAbstractButton *>())
        if (button->property(kRefresh).toBool())
            return button;
    return nullptr;
}

} // namespace RefreshKey

} // namespace ormelune
