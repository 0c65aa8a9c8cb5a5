#pragma once

class QAbstractButton;

namespace ormelune {

class ScreenPage;

// The "⟳" of a page: F5 and Ctrl+R press it too, as a pull does on a touch
// screen (PageKeyboard reads it). The key is named in its tooltip.
namespace RefreshKey {

// Adds `button` to the page's app bar as its refresh action.
void addAction(ScreenPage *page, QAbstractButton *button);
// Makes `button`, wherever it stands in its page, the page's refresh action
// while it is shown.
void mark(QAbstractButton *button);
// The page's refresh action, or null.
QAbstractButton *of(const ScreenPage *page);

} // namespace RefreshKey

} // namespace ormelune
