/*
 * Builds the year page once, then refills its counts on demand: a heading between two arrows, an
 * empty host for the year's counts and a grid of twelve month buttons. The constructor gives the
 * buttons and their pill rows object names, and setMonthCounts() finds them again through those
 * names, so both places must use the same ones. The page stores neither the year nor the counts.
 * Clicks leave as signals, and the owner answers by calling setYear(), filling recapHost() and
 * passing the counts month by month.
 */
#include "screens/care/calendar/calendar_year_page.h"

#include "screens/care/calendar/calendar_look.h"
#include "utils/french_dates.h"
#include "widgets/app_theme.h"
#include "widgets/clickable_card.h"
#include "widgets/line_icons.h"
#include "widgets/picker_keys.h"
#include "widgets/tool_buttons.h"
#include "widgets/ui_helpers.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace ormelune {

using namespace CalendarLook;

CalendarYearPage::CalendarYearPage(QWidget *parent) : QWidget(parent)
{
    auto *yl = new QVBoxLayout(this);
    yl->setContentsMargins(12, 4, 12, 12);
    auto *header = new QHBoxLayout;
    auto *prev =
        ToolButtons::iconButton(QStringLiteral("previousYearButton"), LineIcons::chevron(true, AppTheme::secondary),
                                QStringLiteral("Année précédente"), this);
    auto *next =
        ToolButtons::iconButton(QStringLiteral("nextYearButton"), LineIcons::chevron(false, AppTheme::secondary),
                                QStringLiteral("Année suivante"), this);
    m_yearLabel = new QLabel(this);
    m_yearLabel->setObjectName(QStringLiteral("yearLabel"));
    m_yearLabel->setStyleSheet(AppTheme::css(QStringLiteral("font-weight:bold; font-size:@fontSectionTitle;")));
    header->addStretch(1);
    header->addWidget(prev);
    header->addWidget(m_yearLabel);
    header->addWidget(next);
    header->addStretch(1);
    // The screen that holds the page owns the shortcuts for these two keys; here they are named
    // beside the arrows.
    UiHelpers::nameKeyInToolTip(prev, QKeySequence(Qt::Key_PageUp));
    UiHelpers::nameKeyInToolTip(next, QKeySequence(Qt::Key_PageDown));
    connect(prev, &QToolButton::clicked, this, &CalendarYearPage::previousYearClicked);
    connect(next, &QToolButton::clicked, this, &CalendarYearPage::nextYearClicked);
    yl->addLayout(header);
    // The host gets its layout at once because the owner clears and fills it through
    // recapHost()->layout().
    m_recapHost = new QWidget(this);
    new QVBoxLayout(m_recapHost);
    m_recapHost->layout()->setContentsMargins(0, 0, 0, 0);
    yl->addWidget(m_recapHost);
    m_tiles = new QGridLayout;
    m_tiles->setSpacing(10);
    yl->addLayout(m_tiles, 1);
    for (int month = 1; month <= 12; ++month) {
        auto *tile = new QPushButton(this);
        // setMonthCounts() looks the tile up by this name, and so does the screen when it gives
        // the focus back to a month.
        tile->setObjectName(QStringLiteral("monthTile%1").arg(month));
        tile->setCursor(Qt::PointingHandCursor);
        ClickableCard::install(tile);
        tile->setMinimumHeight(84);
        tile->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        tile->setStyleSheet(
            AppTheme::css(QStringLiteral("QPushButton { background:white; border:1px solid @divider;"
                                         " border-radius:10px; } QPushButton:hover { background:@tintPale; }")));
        auto *tl = new QVBoxLayout(tile);
        tl->setContentsMargins(6, 6, 6, 6);
        tl->setSpacing(4);
        // This stretch and the one after the pill rows keep the name and pills centred as the tile
        // grows in height.
        tl->addStretch(1);
        const QString monthName = FrenchDates::monthName(month);
        // Its words are labels inside it: a screen reader reads the month.
        tile->setAccessibleName(monthName);
        auto *name = new QLabel(monthName.toUpper(), tile);
        name->setObjectName(QStringLiteral("monthName"));
        name->setAlignment(Qt::AlignCenter);
        name->setStyleSheet(AppTheme::css(
            QStringLiteral("font-weight:bold; color:@textPrimary; background:transparent; border:none;")));
        tl->addWidget(name);
        // The rows are named tileRow1 and tileRow2: the first takes the late, planned and done
        // pills, the second the group and lone work pills.
        for (int row = 0; row < 2; ++row) {
            auto *pills = new QWidget(tile);
            pills->setObjectName(QStringLiteral("tileRow%1").arg(row + 1));
            // Transparent, so that the tile's white and its hover tint show behind the pills.
            pills->setStyleSheet(QStringLiteral("background:transparent; border:none;"));
            auto *pl = new QHBoxLayout(pills);
            pl->setContentsMargins(0, 0, 0, 0);
            pl->setSpacing(4);
            tl->addWidget(pills);
        }
        tl->addStretch(1);
        // The month is captured by value, so each tile keeps its own number after the loop has
        // moved on.
        connect(tile, &QPushButton::clicked, this, [this, month] { Q_EMIT monthClicked(month); });
        // Three tiles to a row: month 5 goes to row 4 / 3 = 1 and column 4 % 3 = 1, the middle of
        // the second row.
        m_tiles->addWidget(tile, (month - 1) / 3, (month - 1) % 3);
    }
    // The arrows walk the months (and the year's arrows above them).
    PickerKeys::arrowsWalk(this);
}

// Changes the heading alone; the tiles keep their pills until setMonthCounts() is called for each
// month.
void CalendarYearPage::setYear(int year)
{
    m_yearLabel->setText(QString::number(year));
}

// Replaces the pills of one tile, so it can be called again at each refresh. The month must be 1
// to 12, as the tile is found by its number.
void CalendarYearPage::setMonthCounts(int month, const CalendarWorkIndex::Counts &c)
{
    auto *tile = findChild<QPushButton *>(QStringLiteral("monthTile%1").arg(month));
    auto *row1 = tile->findChild<QWidget *>(QStringLiteral("tileRow1"));
    auto *row2 = tile->findChild<QWidget *>(QStringLiteral("tileRow2"));
    UiHelpers::clearLayout(row1->layout());
    UiHelpers::clearLayout(row2->layout());
    // A count of zero gets no pill, so a month without works shows its name alone.
    auto add = [](QWidget *row, int count, const QColor &colour, const QString &name) {
        if (count == 0)
            return;
        auto *pill = tileCounter(count, colour, row, 12);
        pill->setObjectName(name);
        row->layout()->addWidget(pill);
    };
    // Stretches on both sides centre the pills however many there are. The cast holds because the
    // constructor gave both rows a QHBoxLayout; QLayout itself has no addStretch().
    static_cast<QHBoxLayout *>(row1->layout())->addStretch(1);
    if (c.late > 0)
        add(row1, c.late, kRed, QStringLiteral("tileLate"));
    add(row1, c.planned, kBlue, QStringLiteral("tilePlanned"));
    add(row1, c.done, kGreen, QStringLiteral("tileDone"));
    static_cast<QHBoxLayout *>(row1->layout())->addStretch(1);
    static_cast<QHBoxLayout *>(row2->layout())->addStretch(1);
    add(row2, c.templates, kPurple, QStringLiteral("tileTemplates"));
    add(row2, c.manual, kOrange, QStringLiteral("tileManual"));
    static_cast<QHBoxLayout *>(row2->layout())->addStretch(1);
}

} // namespace ormelune
