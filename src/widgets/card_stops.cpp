/*
 * Climbs to the nearest ScreenPage above the list, or else takes the window, and walks the tab
 * chain within it.
 */
#include "widgets/card_stops.h"

#include "widgets/screen_page.h"
#include "widgets/tab_chain.h"

namespace ormelune {

bool CardStops::leave(QWidget *list, bool next)
{
    QWidget *root = list->window();
    for (QWidget *w = list->parentWidget(); w; w = w->parentWidget())
        if (qobject_cast<ScreenPage *>(w)) {
            root = w;
            break;
        }
    return TabChain::walk(root, list, next);
}

} // namespace ormelune
