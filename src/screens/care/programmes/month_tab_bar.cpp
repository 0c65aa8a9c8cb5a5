/*
 * Shows twelve month tabs and paints a dot beside the name of each marked month. The constructor
 * adds the tabs in calendar order, so a tab's index is its month minus one, and the marks follow
 * the same order. setMarks keeps the colour and the marks for paintEvent and puts the same colour
 * in the style sheet for the selected tab.
 */
#include "screens/care/programmes/month_tab_bar.h"

#include "screens/care/programmes/programme_look.h"
#include "utils/french_dates.h"
#include "widgets/app_theme.h"

#include <QPainter>

namespace ormelune {

MonthTabBar::MonthTabBar(QWidget *parent) : QTabBar(parent)
{
    setExpanding(false);
    setUsesScrollButtons(true);
    setDrawBase(false);
    for (int m = 1; m <= 12; ++m)
        addTab(FrenchDates::monthShortName(m));
}

void MonthTabBar::setMarks(const QColor &color, const QList<bool> &marked)
{
    m_color = color;
    m_marked = marked;
    // The theme's @ names are resolved first; arg then puts the colour in both places of %1.
    setStyleSheet(
        AppTheme::css(QStringLiteral("QTabBar { background: @surface; }"
                                     "QTabBar::tab { background: @surface; color: @textMuted; border: none;"
                                     " border-bottom: 3px solid transparent; padding: 10px 16px; font-weight: 600; }"
                                     "QTabBar::tab:selected { color: %1; border-bottom: 3px solid %1; }"
                                     // On a narrow window the months scroll: arrows a finger or a
                                     // pointer can find, on the bar's own ground.
                                     "QTabBar::scroller { width: 64px; }"
                                     "QTabBar QToolButton { background: @surface; border: none; }"
                                     "QTabBar QToolButton:hover { background: @tintLight; }"))
            .arg(color.name()));
    update();
}

void MonthTabBar::paintEvent(QPaintEvent *event)
{
    QTabBar::paintEvent(event);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(m_color);
    // Stops at the shorter of tabs and marks, so an empty list draws no dot.
    for (int i = 0; i < count() && i < m_marked.size(); ++i) {
        if (!m_marked.at(i))
            continue;
        const QRect r = tabRect(i);
        const QFontMetrics fm(font());
        // The text is centred, so its right end is half its width past the centre: centre 39 and
        // width 30 give 54, and the dot starts at 55.
        const int textRight = r.center().x() + fm.horizontalAdvance(tabText(i)) / 2;
        p.drawEllipse(QRectF(textRight + 1, r.top() + 6, 7, 7));
    }
}

} // namespace ormelune
