#pragma once

#include "widgets/app_theme.h"

#include <QDateTime>
#include <QKeySequence>
#include <QString>

class QLabel;
class QLayout;
class QListView;
class QWidget;

namespace ormelune {

// Small building blocks that many screens need alike.
namespace UiHelpers {

// A label that shows `text` as plain text (never as markup: names typed by the
// user may hold '<'), word-wrapped, with `style` when it is not empty.
QLabel *plainLabel(const QString &text, QWidget *parent = nullptr, const QString &style = {});
// The same on a single line.
QLabel *styledLabel(const QString &text, const QString &style, QWidget *parent = nullptr);
// The same two with a look of the theme instead of a style sheet.
QLabel *plainLabel(const QString &text, QWidget *parent, AppTheme::Role role);
QLabel *styledLabel(const QString &text, AppTheme::Role role, QWidget *parent = nullptr);

// What becomes of the widgets of a layout that is emptied.
enum class LayoutWidgets
{
    // Hidden at once, deleted once control returns to the event loop: one
    // may be the sender of the signal being handled.
    DeleteLater,
    // The same, and taken out of their parent at once: the page's children
    // no longer count them.
    DetachThenDeleteLater,
    // Deleted at once: none of them can be handling a signal.
    DeleteNow,
    // Left to their parent, for the caller to lay them out again.
    Keep,
};

// Empties `layout` and the layouts nested in it, deleting every item and the
// nested layouts; its widgets go as `widgets` says.
void clearLayout(QLayout *layout, LayoutWidgets widgets = LayoutWidgets::DeleteLater);

// Names the key that does what `control` does at the end of its tooltip
// ("Enregistrer (Ctrl+S)"); the control's text stands for a missing tooltip.
void nameKeyInToolTip(QWidget *control, const QKeySequence &key);

// Sets `view` up as a grid of same-size tiles that wrap to its width,
// scrolled by pixel, with nothing selected or edited in place and no frame.
// Its vertical bar stays: one that came and went would change the width,
// hence the tiles.
void setUpTileGrid(QListView *view);

} // namespace UiHelpers

} // namespace ormelune
