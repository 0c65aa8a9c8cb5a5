// The programme editor's month: the calendar of its days with their steps,
// and the summary tile of each step.
#include "screens/care/programmes/culture_template_edit_screen.h"

#include "models/tache_categorie.h"
#include "platform/clock.h"
#include "repositories/culture_template_repository.h"
#include "repositories/tache_type_repository.h"
#include "screens/care/programmes/day_cell.h"
#include "screens/care/programmes/month_tab_bar.h"
#include "screens/care/programmes/programme_look.h"
#include "services/care/culture_template_service.h"
#include "storage/text_bounds.h"
#include "utils/count_text.h"
#include "utils/errors.h"
#include "utils/french_dates.h"
#include "utils/french_locale.h"
#include "utils/log.h"
#include "widgets/app_theme.h"
#include "widgets/bounded_line_edit.h"
#include "widgets/bounded_text_edit.h"
#include "widgets/colour_names.h"
#include "widgets/failure_text.h"
#include "widgets/flow_layout.h"
#include "widgets/labelled_field.h"
#include "widgets/leave_guard.h"
#include "widgets/line_icons.h"
#include "widgets/navigator.h"
#include "widgets/search_picker_sheet.h"
#include "widgets/shown_text.h"
#include "widgets/snack_bar.h"
#include "widgets/toggle_switch.h"
#include "widgets/ui_helpers.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

namespace ormelune {

using namespace ProgrammeLook;
using UiHelpers::styledLabel;

namespace {

constexpr int kWeekdayRowHeight = 24;

} // namespace

// The steps come out as copies in the order of m_steps, not sorted by day. The calendar depends on
// that order when two steps share a day, and buildMonthCalendar does its own sorting for the
// tiles.
QList<CultureTemplateStep> CultureTemplateEditScreen::stepsForMonth(int month) const
{
    QList<CultureTemplateStep> out;
    for (const CultureTemplateStep &step : m_steps)
        if (step.mois() == month)
            out.append(step);
    return out;
}

int CultureTemplateEditScreen::computeWeekdayNth(const QDate &day)
{
    // Whole weeks before the day give the rank: the 15th has 14 / 7 = 2 weeks before it, so it is
    // the 3rd of its weekday.
    const int n = (day.day() - 1) / 7 + 1;
    // "Last" wins over the number as soon as the same weekday a week later falls outside the
    // month. In a month of 31 days the 24th gives 4, since 24 + 7 = 31 still fits, while the 25th
    // gives -1; in a month of 30 days the 24th already gives -1. A fifth occurrence is therefore
    // never returned as 5, because the 29th and later always take this branch.
    return day.day() + 7 > day.daysInMonth() ? -1 : n;
}

QString CultureTemplateEditScreen::weekdayNthLabel(std::optional<qint64> weekday, std::optional<qint64> rank)
{
    if (!weekday || !rank)
        return {};
    static const char *const names[] = {"Lundi", "Mardi", "Mercredi", "Jeudi", "Vendredi", "Samedi", "Dimanche"};
    // Weekdays count from 1 for Monday to 7 for Sunday, as QDate::dayOfWeek does, hence the - 1
    // into the table. The range is tested before the table is read, so a value outside it gives
    // "?" rather than a read past the end. Weekday 6 with rank -1 becomes "Dernier Samedi".
    const QString name = *weekday >= 1 && *weekday <= 7 ? QString::fromUtf8(names[*weekday - 1]) : QStringLiteral("?");
    switch (*rank) {
    case 1: return QStringLiteral("1er ") + name;
    case 2:
    case 3:
    case 4: return QStringLiteral("%1e ").arg(*rank) + name;
    case -1: return QStringLiteral("Dernier ") + name;
    default: return QStringLiteral("%1 e ").arg(*rank) + name;
    }
}

void CultureTemplateEditScreen::buildMonthCalendar(int month)
{
    if (!m_monthPage)
        return;
    // A new page replaces the old one whole: it holds at most 31 cells and
    // the month's list.
    QLayout *pageLayout = m_monthPage->layout();
    // The clicks that change the month come from buttons inside the old page, so its widgets are
    // detached now and deleted later: destroying a button while its own clicked signal is still
    // being handled would crash.
    UiHelpers::clearLayout(pageLayout, UiHelpers::LayoutWidgets::DetachThenDeleteLater);
    const QColor c = chosenColor();
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("monthCalendar_%1").arg(month));
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 8, 0, 0);
    layout->setSpacing(6);

    auto *heading = new QHBoxLayout;
    auto *name = styledLabel(
        FrenchDates::monthName(month),
        AppTheme::css(QStringLiteral("color: %1; font-weight: 700; font-size: @fontCardTitle;")).arg(c.name()));
    name->setObjectName(QStringLiteral("monthHeading"));
    heading->addWidget(name, 1);
    heading->addWidget(styledLabel(QStringLiteral("Réf. %1").arg(m_year),
                                   AppTheme::css(QStringLiteral("color: @textHint; font-size: @fontTiny;"))));
    layout->addLayout(heading);

    auto *gridBox = new QFrame;
    gridBox->setObjectName(QStringLiteral("monthGrid"));
    gridBox->setStyleSheet(QStringLiteral("#monthGrid { background: white; border-radius: 12px; }"));
    auto *grid = new QGridLayout(gridBox);
    grid->setContentsMargins(6, 6, 6, 6);
    grid->setHorizontalSpacing(0);
    grid->setVerticalSpacing(0);
    const QLocale fr = FrenchLocale::locale();
    // Row 0 holds the weekday names and Monday is column 0; the day cells below use the same
    // weekday - 1 rule and must keep it to stay under their names. Equal stretches keep the seven
    // columns in proportion, and Saturday and Sunday take the programme's colour.
    for (int wd = 1; wd <= 7; ++wd) {
        auto *head = styledLabel(fr.dayName(wd, QLocale::ShortFormat),
                                 AppTheme::css(QStringLiteral("color: %1; font-size: @fontSmall;"))
                                     .arg(wd >= 6 ? css(c, 0.70) : AppTheme::hex(AppTheme::textStrong)));
        head->setAlignment(Qt::AlignCenter);
        head->setFixedHeight(kWeekdayRowHeight);
        grid->addWidget(head, 0, wd - 1);
        grid->setColumnStretch(wd - 1, 1);
    }

    // Steps are keyed by day of the month so that each cell finds its own directly. A cell shows a
    // single step: for two on one day, insert keeps the one that comes later in m_steps, while the
    // list below still has a tile for both. A step without a day gets no cell.
    QHash<qint64, CultureTemplateStep> dayMap;
    const QList<CultureTemplateStep> monthSteps = stepsForMonth(month);
    for (const CultureTemplateStep &step : monthSteps)
        if (step.jour())
            dayMap.insert(*step.jour(), step);

    const QDate first(m_year, month, 1);
    const QDate today = Clock::today();
    int row = 1;
    // The loop stops when adding a day changes the month, so it needs no month length. The row
    // moves on after each Sunday: in a month that begins on a Saturday, the 1st goes to column 5,
    // the 2nd to column 6, and the 3rd opens row 2 at column 0. A step dated 29 February has no
    // cell in a year of 28 days, though its tile is still listed.
    for (QDate d = first; d.month() == month; d = d.addDays(1)) {
        const int col = d.dayOfWeek() - 1;
        auto *cell = new DayCell(d.day(), d.dayOfWeek() >= 6, d == today, c, gridBox);
        // Drawn, not written: a screen reader reads the day and its step.
        QString dayName = fr.toString(d, QStringLiteral("dddd d MMMM"));
        if (const auto found = dayMap.constFind(d.day()); found != dayMap.constEnd()) {
            const CultureTemplateStep &step = *found;
            const auto type = typeOf(step);
            QString caption;
            // The grower's comment has priority in the cell. Without one, a mark tells the two
            // kinds of anchor apart: the arrow for a step tied to a weekday, the dot for one tied
            // to a date.
            if (step.commentaire() && !step.commentaire()->isEmpty())
                caption = *step.commentaire();
            else
                caption = step.anchorMode() == QLatin1String("weekday") ? QStringLiteral("↻") : QStringLiteral("•");
            // A step whose type cannot be found is still drawn, in grey and read out as
            // "intervention", so that it stays visible and can be clicked.
            cell->setStep(type ? typeColor(type->couleur()) : kGrey, caption);
            dayName += QStringLiteral(" : ") + (type ? type->libelle() : QStringLiteral("intervention"));
            if (step.commentaire() && !step.commentaire()->isEmpty())
                dayName += QStringLiteral(" (") + *step.commentaire() + QLatin1Char(')');
        }
        cell->setAccessibleName(dayName);
        connect(cell, &QAbstractButton::clicked, this, [this, d] { tapDay(d); });
        grid->addWidget(cell, row, col);
        if (col == 6)
            ++row;
    }
    layout->addWidget(gridBox);

    if (monthSteps.isEmpty()) {
        auto *none = styledLabel(QStringLiteral("Aucune intervention ce mois-ci"),
                                 AppTheme::css(QStringLiteral("color: @textHint; font-size: @fontSmall;")));
        none->setObjectName(QStringLiteral("monthEmpty"));
        layout->addWidget(none);
    } else {
        auto *line = new QFrame;
        line->setFrameShape(QFrame::HLine);
        AppTheme::setRole(line, AppTheme::Role::Divider);
        layout->addWidget(line);
        QList<CultureTemplateStep> sorted = monthSteps;
        // The sort is stable so that steps of the same day keep their order from m_steps at each
        // rebuild. A step without a day counts as day 0 and comes first.
        std::stable_sort(sorted.begin(), sorted.end(), [](const CultureTemplateStep &a, const CultureTemplateStep &b) {
            return a.jour().value_or(0) < b.jour().value_or(0);
        });
        for (const CultureTemplateStep &step : sorted)
            layout->addWidget(buildSummaryTile(step));
    }
    pageLayout->addWidget(page);
}

QWidget *CultureTemplateEditScreen::buildSummaryTile(const CultureTemplateStep &step)
{
    const auto type = typeOf(step);
    const QColor color = type ? typeColor(type->couleur()) : kGrey;
    auto *tile = new QWidget;
    tile->setObjectName(QStringLiteral("stepSummary"));
    tile->setProperty("stepUuid", step.uuid());
    auto *row = new QHBoxLayout(tile);
    row->setContentsMargins(4, 4, 0, 4);
    row->setSpacing(10);
    auto *day = styledLabel(
        step.jour() ? QString::number(*step.jour()) : QString(),
        QStringLiteral("background: %1; color: white; font-weight: 700; border-radius: 6px;").arg(color.name()));
    day->setFixedSize(32, 32);
    day->setAlignment(Qt::AlignCenter);
    row->addWidget(day);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto *title =
        styledLabel(type ? ShownText::head(type->libelle(), ShownText::kMostOnOneLine) : QStringLiteral("Non défini"),
                    QStringLiteral("font-weight: 500;"));
    title->setObjectName(QStringLiteral("stepSummaryTitle"));
    texts->addWidget(title);
    QStringList parts;
    if (step.commentaire() && !step.commentaire()->isEmpty())
        parts.append(ShownText::head(*step.commentaire(), ShownText::kMostOnOneLine));
    // The subtitle tells how the step is anchored: a weekday step reads like "2e Dimanche",
    // another like "Le 14". The badge shows the day number in both cases.
    parts.append(step.anchorMode() == QLatin1String("weekday")
                     ? weekdayNthLabel(step.weekday(), step.weekdayNth())
                     : QStringLiteral("Le ") + (step.jour() ? QString::number(*step.jour()) : QString()));
    auto *subtitle = styledLabel(parts.join(QStringLiteral(" · ")), AppTheme::Role::Caption);
    subtitle->setObjectName(QStringLiteral("stepSummarySubtitle"));
    subtitle->setWordWrap(true);
    texts->addWidget(subtitle);
    row->addLayout(texts, 1);

    auto *remove = new QToolButton;
    remove->setObjectName(QStringLiteral("stepRemoveButton"));
    remove->setIcon(LineIcons::cross(kGrey));
    remove->setIconSize(QSize(16, 16));
    remove->setToolTip(QStringLiteral("Retirer"));
    remove->setAutoRaise(true);
    remove->setCursor(Qt::PointingHandCursor);
    // The uuid is copied for the click handler because `step` refers to an element of the caller's
    // local list, which is gone by the time the button is pressed.
    const QString uuid = step.uuid();
    connect(remove, &QToolButton::clicked, this, [this, uuid] { removeStep(uuid); });
    row->addWidget(remove);
    return tile;
}

} // namespace ormelune
