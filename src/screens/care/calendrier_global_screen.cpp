/*
 * Shows bonsai works on a calendar, either as twelve month tiles for a year or as one month with
 * the list of a chosen day, and lets the user add, complete or delete works and edit their
 * reminders. loadData reads the repositories, _buildIndex files works by day and month as
 * positions in the loaded list, and the filters and _buildGroups turn those positions into counts,
 * markers and tiles. Navigation and filter changes end in _refresh; actions write to the
 * repositories, then reload. Positions hold until the next load, so loading, indexing and
 * refreshing must keep that order.
 */
#include "screens/care/calendrier_global_screen.h"

#include "screens/catalogue/group_entry_screen.h"
#include "platform/clock.h"
#include "repositories/bonsai_repository.h"
#include "repositories/culture_template_repository.h"
#include "repositories/tache_type_repository.h"
#include "repositories/travail_repository.h"
#include "screens/collection/bonsai_detail_screen.h"
#include "screens/care/travaux_planifies_screen.h"
#include "repositories/notification_service.h"
#include "services/care/travail_status_service.h"
#include "utils/errors.h"
#include "widgets/confirm_dialog.h"
#include "widgets/filter_chip_button.h"
#include "widgets/floating_button_stack.h"
#include "widgets/french_date_dialog.h"
#include "widgets/line_icons.h"
#include "widgets/navigator.h"
#include "widgets/overlay_dialog.h"
#include "widgets/reminder_fields.h"
#include "widgets/search_picker_sheet.h"
#include "widgets/snack_bar.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QUuid>
#include <QVBoxLayout>
#include <algorithm>

// The range of the month calendar. showMonth clamps to it and MarkedCalendar passes it to Qt, so a
// day outside these bounds can't become the shown page. The year view isn't bound by it: its
// arrows can reach years before 2020 or after 2030.
const QDate CalendrierGlobalScreen::kFirstDay(2020, 1, 1);
const QDate CalendrierGlobalScreen::kLastDay(2030, 12, 31);

namespace {

// Shared by all instances of the screen. It is the wait between two reminders in _recordReminders;
// at 0 that method handles its whole list in one call without a timer.
int g_reminderPauseMs = 200;

const QColor kRed(0xF4, 0x43, 0x36);
const QColor kBlue(0x21, 0x96, 0xF3);
const QColor kGreen(0x4C, 0xAF, 0x50);
const QColor kPurple(0x67, 0x3A, 0xB7);
const QColor kOrange(0xF5, 0x7C, 0x00);
const QColor kGrey(0x9E, 0x9E, 0x9E);
const QColor kTextGrey(0x61, 0x61, 0x61);
const QColor kTeal(0x00, 0x96, 0x88);

using GrpStatus = CalendrierGlobalScreen::GrpStatus;

// "#RRGGBB" (or "#AARRGGBB") read as an ARGB number: a missing alpha is 0,
// so only the 8-digit form is opaque unless "0xFF" is put in front.
QColor colourOf(const QString &text, const QColor &fallback)
{
    // A leading '#' is replaced by "FF", so "#4CAF50" becomes "FF4CAF50", an opaque green. Without
    // the '#', "4CAF50" keeps six digits, its alpha byte is 0 and the colour is fully transparent.
    QString hex = text.trimmed();
    if (hex.startsWith(QLatin1Char('#')))
        hex = QStringLiteral("FF") + hex.mid(1);
    bool ok = false;
    const qulonglong value = hex.toULongLong(&ok, 16);
    // Text that isn't hexadecimal, is empty or has more than eight digits gives the fallback.
    // _buildGroups counts on this when a work has no known type: it passes an empty colour and
    // gets grey.
    if (!ok || hex.isEmpty() || hex.size() > 8)
        return fallback;
    return QColor::fromRgba(QRgb(value & 0xFFFFFFFFu));
}

// Sets the alpha outright instead of scaling the one already there, so a half-transparent base and
// an opaque one end up with the same opacity. The colour is taken by value, which leaves the
// shared constants untouched.
QColor withAlpha(QColor c, double alpha)
{
    c.setAlphaF(float(alpha));
    return c;
}

// Fades a colour by how far the work is from completion: 0.65 when late, 0.4 when planned,
// unchanged when done. _getEventColor uses the same two figures for single works, so change both
// together or the discs of groups and lone works will no longer match.
QColor applyStatusAlpha(const QColor &c, GrpStatus status)
{
    switch (status) {
    case GrpStatus::late:
        return withAlpha(c, 0.65);
    case GrpStatus::planned:
        return withAlpha(c, 0.4);
    case GrpStatus::done:
        break;
    }
    return c;
}

QColor statusColour(GrpStatus status)
{
    switch (status) {
    case GrpStatus::late:
        return QColor(0xD3, 0x2F, 0x2F);
    case GrpStatus::planned:
        return QColor(0x19, 0x76, 0xD2);
    case GrpStatus::done:
        break;
    }
    return QColor(0x38, 0x8E, 0x3C);
}

// The status icon: a warning triangle, a clock or a check in a disc.
QPixmap statusIcon(GrpStatus status, int size)
{
    // The pixmap holds twice the pixels in each direction to stay sharp on dense displays. With
    // the ratio set before the painter starts, drawing uses logical units: a size of 14 gives 28 x
    // 28 pixels, yet the coordinates below still run from 0 to 14.
    const qreal dpr = 2.0;
    QPixmap pm(int(size * dpr), int(size * dpr));
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor c = statusColour(status);
    const qreal s = size;
    if (status == GrpStatus::late) {
        QPolygonF tri({QPointF(s / 2, 1), QPointF(s - 1, s - 1.5), QPointF(1, s - 1.5)});
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawPolygon(tri);
        p.setPen(QPen(Qt::white, s / 9, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(s / 2, s * 0.38), QPointF(s / 2, s * 0.64));
        // With a round-capped pen a single point comes out as a dot as wide as the pen, here s /
        // 9, which forms the lower part of the exclamation mark.
        p.drawPoint(QPointF(s / 2, s * 0.78));
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawEllipse(QRectF(1, 1, s - 2, s - 2));
        p.setPen(QPen(Qt::white, s / 10, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        if (status == GrpStatus::done) {
            p.drawPolyline(QPolygonF({QPointF(s * 0.28, s * 0.52), QPointF(s * 0.44, s * 0.68), QPointF(s * 0.72, s * 0.36)}));
        } else {
            // Two strokes from the centre, one straight up and one down to the right, make the
            // hands of the clock.
            p.drawLine(QPointF(s / 2, s / 2), QPointF(s / 2, s * 0.25));
            p.drawLine(QPointF(s / 2, s / 2), QPointF(s * 0.7, s * 0.6));
        }
    }
    return pm;
}

// Draws the round lead of a list line. With an overlay, a small status icon sits in the lower
// right corner, so the size should be at least 16 for the badge to fit inside.
QPixmap disc(const QColor &fill, int size, std::optional<GrpStatus> overlay = std::nullopt)
{
    const qreal dpr = 2.0;
    QPixmap pm(int(size * dpr), int(size * dpr));
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawEllipse(QRectF(0, 0, size, size));
    if (overlay) {
        // The white disc is 16 wide and the icon 14, placed one unit further in, which leaves a
        // white rim of one unit around it. On a disc of 36 the white part starts at 20 and the
        // icon at 21.
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(size - 16, size - 16, 16, 16));
        p.drawPixmap(QPointF(size - 15, size - 15), statusIcon(*overlay, 14));
    }
    return pm;
}

QString statusLabel(const Travail &t)
{
    // Done is tested first, so a completed work is labelled as such whatever its planned date;
    // lateness matters just for open works.
    if (t.done == 1)
        return QStringLiteral("Réalisé");
    return TravailStatusService::isLate(t) ? QStringLiteral("En retard") : QStringLiteral("Planifié");
}

QString pillStyle(const QColor &c, int fontPx)
{
    // The markers are filled from the lowest number up, so the order of the arg calls must follow
    // them. The alpha of 38 out of 255 is about 0.15, the same tint that paintCell gives its
    // pills. Font sizes 12 and 13 both give 8px of side padding, because fontPx / 2 is an integer
    // division.
    return QStringLiteral("color:%1; background:rgba(%2,%3,%4,38); border-radius:%5px; padding:1px %6px;"
                          " font-weight:bold; font-size:%7px;")
        .arg(c.name())
        .arg(c.red())
        .arg(c.green())
        .arg(c.blue())
        .arg(fontPx)
        .arg(fontPx / 2 + 2)
        .arg(fontPx);
}

QLabel *tileCounter(int count, const QColor &c, QWidget *parent, int fontPx = 13)
{
    auto *l = new QLabel(QString::number(count), parent);
    l->setStyleSheet(pillStyle(c, fontPx));
    l->setAlignment(Qt::AlignCenter);
    return l;
}

QToolButton *iconButton(const QIcon &icon, const QString &tip, const QString &name, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setIcon(icon);
    b->setIconSize(QSize(22, 22));
    b->setToolTip(tip);
    b->setObjectName(name);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

QIcon bellIcon(const QColor &c)
{
    QPixmap pm(48, 48);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    QPainterPath path;
    path.moveTo(10, 34);
    path.cubicTo(14, 30, 14, 24, 14, 20);
    path.cubicTo(14, 12, 19, 8, 24, 8);
    path.cubicTo(29, 8, 34, 12, 34, 20);
    path.cubicTo(34, 24, 34, 30, 38, 34);
    path.closeSubpath();
    p.drawPath(path);
    p.drawEllipse(QRectF(20, 35, 8, 7));
    p.setPen(QPen(c, 3, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. This arc
    // covers 100 to 190 degrees on the left of the bell, and the next one covers -10 to 80 degrees
    // on the right.
    p.drawArc(QRectF(3, 6, 10, 18), 100 * 16, 90 * 16);
    p.drawArc(QRectF(35, 6, 10, 18), -10 * 16, 90 * 16);
    return QIcon(pm);
}

QString pickerFieldStyle()
{
    return QStringLiteral("QPushButton { text-align:left; padding:8px 10px; border:1px solid #9E9E9E;"
                          " border-radius:6px; background:white; color:black; font-weight:normal; }");
}

QString textButtonStyle()
{
    return QStringLiteral("QPushButton { background:transparent; color:#4D604B; border:none; padding:6px 10px; }"
                          " QPushButton:hover { background:rgba(138,154,91,40); }");
}

} // namespace

// The month calendar: French, weeks from Sunday, each day with its marker;
// today in a light green circle and the selected day in a green one.
class MarkedCalendar : public QCalendarWidget
{
public:
    // The screen is kept in m_screen besides being the first parent, because the constructor of
    // the screen later moves the calendar into the month page. paintCell reads the selection and
    // the markers through that pointer, not through parentWidget().
    explicit MarkedCalendar(CalendrierGlobalScreen *screen) : QCalendarWidget(screen), m_screen(screen)
    {
        setObjectName(QStringLiteral("monthCalendar"));
        setLocale(QLocale(QLocale::French, QLocale::France));
        setFirstDayOfWeek(Qt::Sunday);
        setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
        setHorizontalHeaderFormat(QCalendarWidget::ShortDayNames);
        setDateRange(CalendrierGlobalScreen::kFirstDay, CalendrierGlobalScreen::kLastDay);
        setGridVisible(false);
        setMinimumHeight(320);
        // The inner table would paint its own highlight on the current date. Making that
        // transparent leaves the circles from paintCell as the sole sign of selection. The table
        // is looked up by type, so the result is checked before use.
        if (auto *view = findChild<QTableView *>())
            view->setStyleSheet(QStringLiteral("QTableView { selection-background-color: transparent; }"));
    }

protected:
    // Draws the whole cell without calling the base class, hence the white fill first. It runs for
    // each visible cell at each repaint, including days of the neighbouring months, and asks the
    // screen for the marker every time, so markerFor must stay cheap and work from memory.
    void paintCell(QPainter *p, const QRect &rect, QDate date) const override
    {
        // The painter is shared by the cells of the table. Pen, brush, font and render hints set
        // here would leak into the next cell without this save and the matching restore.
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        p->fillRect(rect, Qt::white);
        const bool inMonth = date.month() == monthShown() && date.year() == yearShown();
        const bool selected = m_screen->m_selected && *m_screen->m_selected == date;
        const bool today = date == Clock::today();
        // Twelve pixels of height are kept free for the pills under the day number. A cell of 60 x
        // 50 gives d = min(60, 38) = 38 and a circle 27.36 wide, centred by starting 0.36 * d left
        // of the middle.
        const int d = std::min(rect.width(), rect.height() - 12);
        const QRectF circle(rect.center().x() - d * 0.36, rect.top() + 3, d * 0.72, d * 0.72);
        QColor text = inMonth ? QColor(Qt::black) : QColor(0xBD, 0xBD, 0xBD);
        // Selection wins over today: when the current day is selected it gets the strong green
        // circle and white digits, not the light one.
        if (selected) {
            p->setPen(Qt::NoPen);
            p->setBrush(kGreen);
            p->drawEllipse(circle);
            text = Qt::white;
        } else if (today) {
            p->setPen(Qt::NoPen);
            p->setBrush(QColor(0xB9, 0xF6, 0xCA));
            p->drawEllipse(circle);
        }
        p->setPen(text);
        p->drawText(circle, Qt::AlignCenter, QString::number(date.day()));

        const CalendrierGlobalScreen::DayMarker m = m_screen->markerFor(date);
        // markerFor returns an invalid dot colour when no work of that day passes the filters, and
        // then the cell shows its number alone.
        if (m.dot.isValid()) {
            QFont f = p->font();
            f.setPixelSize(9);
            f.setBold(true);
            p->setFont(f);
            const QFontMetrics fm(f);
            struct Pill { QString text; QColor colour; };
            QList<Pill> pills;
            if (m.groups > 0)
                pills.append({QString::number(m.groups), kPurple});
            if (m.lone > 0)
                pills.append({QString::number(m.lone), kOrange});
            // Starts with the 6 pixels of the dot; each pill adds its text, 8 of padding and a gap
            // of 2. Two pills with digits 5 wide need 6 + 15 + 15 = 36.
            int width = 6;
            for (const Pill &pill : pills)
                width += fm.horizontalAdvance(pill.text) + 8 + 2;
            const int h = 11;
            // Shrinks the row when the cell is too narrow, and never enlarges it. A row of 36 in a
            // cell 30 wide gets 28 / 36, about 0.78. The factor applies to widths, gaps and the
            // dot, while the font and the pill height stay as they are.
            const qreal scale = std::min(1.0, qreal(rect.width() - 2) / width);
            qreal x = rect.center().x() - width * scale / 2;
            const qreal y = rect.bottom() - h - 2;
            for (const Pill &pill : pills) {
                const qreal w = (fm.horizontalAdvance(pill.text) + 8) * scale;
                p->setPen(Qt::NoPen);
                p->setBrush(withAlpha(pill.colour, 0.15));
                p->drawRoundedRect(QRectF(x, y, w, h), 5, 5);
                p->setPen(pill.colour);
                p->drawText(QRectF(x, y, w, h), Qt::AlignCenter, pill.text);
                // Moves past the pill and its gap. After the last pill x stands where the dot
                // belongs, so the dot must be drawn after this loop.
                x += w + 2 * scale;
            }
            p->setPen(Qt::NoPen);
            p->setBrush(m.dot);
            p->drawEllipse(QRectF(x, y + h / 2.0 - 3 * scale, 6 * scale, 6 * scale));
        }
        p->restore();
    }

private:
    CalendrierGlobalScreen *m_screen;
};

// ------------------------------------------------------------------ screen

CalendrierGlobalScreen::CalendrierGlobalScreen(std::optional<QString> bonsaiUuid, std::optional<QDateTime> focusDate,
                                               QWidget *parent)
    : ScreenPage(QString(), parent), m_initialBonsai(std::move(bonsaiUuid)), m_initialFocus(std::move(focusDate))
{
    setObjectName(QStringLiteral("calendrierGlobalScreen"));
    // Must be set before the first _refresh, since the title, both views and the year opened by
    // the grid button all read the focused date.
    m_focused = Clock::today();

    m_gridButton = iconButton(LineIcons::grid(2, Qt::white), QString(), QStringLiteral("yearViewButton"), this);
    // The year is read at the click, not here, so the button returns to the year of the month then
    // on screen. _refresh hides the button in the year view.
    connect(m_gridButton, &QToolButton::clicked, this, [this] { showYear(m_focused.year()); });
    addAppBarAction(m_gridButton);
    auto *group = iconButton(LineIcons::notePencil(Qt::white), QStringLiteral("Saisie groupée"),
                             QStringLiteral("groupEntryButton"), this);
    connect(group, &QToolButton::clicked, this, &CalendrierGlobalScreen::_openGroupEntry);
    addAppBarAction(group);
    auto *planned = iconButton(LineIcons::clearAll(Qt::white), QStringLiteral("Voir les tâches planifiées"),
                               QStringLiteral("plannedWorksButton"), this);
    connect(planned, &QToolButton::clicked, this, &CalendrierGlobalScreen::_openTravauxPlanifies);
    addAppBarAction(planned);

    auto *layout = new QVBoxLayout(body());
    layout->setContentsMargins(0, 8, 0, 0);
    layout->setSpacing(6);

    auto *filters = new QWidget(body());
    filters->setObjectName(QStringLiteral("filtersBar"));
    auto *fl = new QHBoxLayout(filters);
    fl->setContentsMargins(12, 0, 12, 0);
    fl->setSpacing(8);
    m_treeChip = new FilterChipButton(filters);
    m_treeChip->setObjectName(QStringLiteral("treeFilterChip"));
    m_typeChip = new FilterChipButton(filters);
    m_typeChip->setObjectName(QStringLiteral("typeFilterChip"));
    for (FilterChipButton *chip : {m_treeChip, m_typeChip}) {
        // Ignoring the size hint and giving both chips the same stretch splits the bar in equal
        // halves, so a long tree name can't push the type chip aside.
        chip->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        fl->addWidget(chip, 1);
    }
    connect(m_treeChip, &QAbstractButton::clicked, this, &CalendrierGlobalScreen::_pickTreeFilter);
    // Clicking the chip itself opens the picker, whereas this separate signal drops the filter
    // directly without a dialog.
    connect(m_treeChip, &FilterChipButton::clearRequested, this, [this] { setTreeFilter(std::nullopt); });
    connect(m_typeChip, &QAbstractButton::clicked, this, &CalendrierGlobalScreen::_pickTypeFilter);
    connect(m_typeChip, &FilterChipButton::clearRequested, this, [this] { setTypeFilter(std::nullopt); });
    layout->addWidget(filters);

    m_stack = new QStackedWidget(body());
    layout->addWidget(m_stack, 1);

    // Year view.
    auto *yearScroll = new QScrollArea(m_stack);
    yearScroll->setObjectName(QStringLiteral("yearView"));
    yearScroll->setWidgetResizable(true);
    yearScroll->setFrameShape(QFrame::NoFrame);
    m_yearPage = new QWidget;
    auto *yl = new QVBoxLayout(m_yearPage);
    yl->setContentsMargins(12, 4, 12, 12);
    auto *header = new QHBoxLayout;
    auto *prev = iconButton(LineIcons::chevron(true, QColor(0x4D, 0x60, 0x4B)), QStringLiteral("Année précédente"),
                            QStringLiteral("previousYearButton"), m_yearPage);
    auto *next = iconButton(LineIcons::chevron(false, QColor(0x4D, 0x60, 0x4B)), QStringLiteral("Année suivante"),
                            QStringLiteral("nextYearButton"), m_yearPage);
    m_yearLabel = new QLabel(m_yearPage);
    m_yearLabel->setObjectName(QStringLiteral("yearLabel"));
    m_yearLabel->setStyleSheet(QStringLiteral("font-weight:bold; font-size:18px;"));
    header->addStretch(1);
    header->addWidget(prev);
    header->addWidget(m_yearLabel);
    header->addWidget(next);
    header->addStretch(1);
    connect(prev, &QToolButton::clicked, this, [this] {
        // The day goes back to 1 so that the date exists in the other year. From 29 February 2024,
        // keeping the day would ask for 29 February 2023, which is an invalid QDate.
        m_focused = QDate(m_focused.year() - 1, m_focused.month(), 1);
        _refresh();
    });
    connect(next, &QToolButton::clicked, this, [this] {
        m_focused = QDate(m_focused.year() + 1, m_focused.month(), 1);
        _refresh();
    });
    yl->addLayout(header);
    m_yearRecapHost = new QWidget(m_yearPage);
    new QVBoxLayout(m_yearRecapHost);
    m_yearRecapHost->layout()->setContentsMargins(0, 0, 0, 0);
    yl->addWidget(m_yearRecapHost);
    m_tiles = new QGridLayout;
    m_tiles->setSpacing(10);
    yl->addLayout(m_tiles, 1);
    // The twelve tiles are created once and found again by object name in _buildYearView, which
    // then refills just the two pill rows. The names monthTile, tileRow1 and tileRow2 must
    // therefore match on both sides.
    for (int month = 1; month <= 12; ++month) {
        auto *tile = new QPushButton(m_yearPage);
        tile->setObjectName(QStringLiteral("monthTile%1").arg(month));
        tile->setCursor(Qt::PointingHandCursor);
        tile->setMinimumHeight(84);
        tile->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        tile->setStyleSheet(QStringLiteral("QPushButton { background:white; border:1px solid #E0E0E0;"
                                           " border-radius:10px; } QPushButton:hover { background:#F7F9F2; }"));
        auto *tl = new QVBoxLayout(tile);
        tl->setContentsMargins(6, 6, 6, 6);
        tl->setSpacing(4);
        tl->addStretch(1);
        auto *name = new QLabel(QLocale(QLocale::French, QLocale::France).monthName(month).toUpper(), tile);
        name->setObjectName(QStringLiteral("monthName"));
        name->setAlignment(Qt::AlignCenter);
        name->setStyleSheet(QStringLiteral("font-weight:bold; color:#212121; background:transparent; border:none;"));
        tl->addWidget(name);
        for (int row = 0; row < 2; ++row) {
            auto *pills = new QWidget(tile);
            pills->setObjectName(QStringLiteral("tileRow%1").arg(row + 1));
            pills->setStyleSheet(QStringLiteral("background:transparent; border:none;"));
            auto *pl = new QHBoxLayout(pills);
            pl->setContentsMargins(0, 0, 0, 0);
            pl->setSpacing(4);
            tl->addWidget(pills);
        }
        tl->addStretch(1);
        // The month is fixed per tile but the year is read at the click, so the tiles needn't be
        // reconnected when the arrows change the year. Beyond the calendar range showMonth takes
        // the nearest day: a tile of 2031 opens December 2030.
        connect(tile, &QPushButton::clicked, this, [this, month] { showMonth(QDate(m_focused.year(), month, 1)); });
        // Three tiles per row: May, month 5, goes to row (5 - 1) / 3 = 1 and column (5 - 1) % 3 =
        // 1.
        m_tiles->addWidget(tile, (month - 1) / 3, (month - 1) % 3);
    }
    yearScroll->setWidget(m_yearPage);
    // The year view must be added to the stack before the month view, because _refresh selects
    // them as index 0 and index 1.
    m_stack->addWidget(yearScroll);

    // Month view.
    m_monthScroll = new QScrollArea(m_stack);
    m_monthScroll->setObjectName(QStringLiteral("monthView"));
    m_monthScroll->setWidgetResizable(true);
    m_monthScroll->setFrameShape(QFrame::NoFrame);
    auto *monthPage = new QWidget;
    auto *ml = new QVBoxLayout(monthPage);
    // The wide bottom margin lets the last lines of the day list scroll clear of the floating
    // button, which lies over the body of the page.
    ml->setContentsMargins(12, 4, 12, 96);
    m_monthRecapHost = new QWidget(monthPage);
    new QVBoxLayout(m_monthRecapHost);
    m_monthRecapHost->layout()->setContentsMargins(0, 0, 0, 0);
    ml->addWidget(m_monthRecapHost);
    m_calendar = new MarkedCalendar(this);
    // Built with the screen as argument so that it gets its m_screen pointer, then handed to the
    // page that scrolls it.
    m_calendar->setParent(monthPage);
    ml->addWidget(m_calendar);
    auto *line = new QFrame(monthPage);
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color:#E0E0E0;"));
    ml->addWidget(line);
    m_dayHost = new QWidget(monthPage);
    m_dayHost->setObjectName(QStringLiteral("dayEvents"));
    new QVBoxLayout(m_dayHost);
    m_dayHost->layout()->setContentsMargins(0, 0, 0, 0);
    ml->addWidget(m_dayHost);
    ml->addStretch(1);
    m_monthScroll->setWidget(monthPage);
    m_stack->addWidget(m_monthScroll);
    connect(m_calendar, &QCalendarWidget::clicked, this, [this](QDate day) { selectDay(day); });
    connect(m_calendar, &QCalendarWidget::currentPageChanged, this, [this](int year, int month) {
        // Nothing is left to do when the page already shows the focused month. Otherwise the user
        // has turned the page inside the calendar, and the focus has to follow it.
        if (year == m_focused.year() && month == m_focused.month())
            return;
        const QDate first(year, month, 1);
        // Keeps the day number where the new month has it and shortens it otherwise: 31 January
        // becomes 28 or 29 February. The selected day isn't touched, so its list stays below while
        // other months are browsed.
        m_focused = QDate(year, month, std::min(m_focused.day(), first.daysInMonth()));
        // The view and the selection are the same as before, so the buttons and filter chips need
        // no update; the title and the month view are enough.
        _refreshTitle();
        _buildMonthView();
    });

    m_fabs = new FloatingButtonStack(body());
    m_addButton = m_fabs->addButton(LineIcons::plus(Qt::white), QStringLiteral("Ajouter une intervention"), kGreen);
    m_addButton->setObjectName(QStringLiteral("addTravailButton"));
    connect(m_addButton, &QPushButton::clicked, this, [this] {
        // The button is hidden while no day is selected. The test still guards the dereference, as
        // an empty optional must not be read.
        if (m_selected)
            addTravailDialog(*m_selected);
    });

    // Drawn once before loading, because loadData returns without a refresh when it fails; the
    // page would otherwise have no title and no filter labels.
    _refresh();
    loadData();
    // The tree and the day given by the opener apply once the data are in.
    if (m_initialBonsai)
        setTreeFilter(m_initialBonsai);
    // The selection is set before showMonth so that its single refresh already shows the add
    // button and the list of that day. Clamping first keeps the selected day and the shown month
    // the same: a focus in 2035 gives 31 December 2030 for both.
    if (m_initialFocus && m_initialFocus->isValid()) {
        const QDate day = std::clamp(m_initialFocus->date(), kFirstDay, kLastDay);
        m_selected = day;
        showMonth(day);
    }
}

// Negative values are raised to 0, which means no pause. The setting applies to every open
// calendar screen and to runs in progress, since it is read again before each wait.
void CalendrierGlobalScreen::setReminderPauseMs(int ms) { g_reminderPauseMs = std::max(0, ms); }
int CalendrierGlobalScreen::reminderPauseMs() { return g_reminderPauseMs; }

bool CalendrierGlobalScreen::isMonthView() const { return m_monthView; }

// ------------------------------------------------------------------- data

void CalendrierGlobalScreen::loadData()
{
    // Everything is read into local variables first, and the members are replaced after the last
    // query has succeeded. An exception in any of the five reads therefore leaves the earlier
    // lists and indexes together, instead of new works beside old types.
    try {
        QList<Travail> travaux = TravailRepository::instance().fetchAllTravaux();
        QList<TacheType> types = TacheTypeRepository::instance().fetchAllTacheTypes();
        QList<Bonsai> trees = BonsaiRepository::instance().fetchAllBonsais();
        const QList<CultureTemplate> templates = CultureTemplateRepository::instance().fetchAllTemplates();
        QHash<QString, QString> steps = CultureTemplateRepository::instance().fetchStepTemplateMap();
        m_travaux = std::move(travaux);
        m_types = std::move(types);
        m_trees = std::move(trees);
        m_stepToTemplate = std::move(steps);
        m_templates.clear();
        for (const CultureTemplate &t : templates)
            m_templates.insert(t.uuid(), t);
    } catch (const std::exception &e) {
        // The previous data stay on screen.
        showErrorSnackBar(this, QStringLiteral("Erreur : ") + errorText(e));
        return;
    }
    // These maps hold positions in m_types and m_trees, so they must be rebuilt whenever the lists
    // are replaced. A stale position would return another type or tree, or run past the end.
    m_typeIndex.clear();
    for (int i = 0; i < m_types.size(); ++i)
        m_typeIndex.insert(m_types.at(i).uuid(), i);
    m_treeIndex.clear();
    for (int i = 0; i < m_trees.size(); ++i)
        m_treeIndex.insert(m_trees.at(i).uuid(), i);
    // The day and month buckets must exist before _refresh, which takes its counts and markers
    // from them. The filters and the selected day survive a reload and apply to the new data.
    _buildIndex();
    _refresh();
}

// Files each work under one day and one month. The buckets hold positions in m_travaux, so they
// are emptied and refilled in full after a load. Filters play no part here, which is why changing
// one needs no new index.
void CalendrierGlobalScreen::_buildIndex()
{
    m_effective.clear();
    m_effective.reserve(m_travaux.size());
    m_byDay.clear();
    m_byMonth.clear();
    // Reading a moment as a local date is slow and most works share a few
    // moments of the day; time-zone changes fall on quarter hours, so the
    // date of a quarter hour holds for every moment inside it.
    constexpr qint64 kQuarterMs = 15 * 60 * 1000;
    QHash<qint64, QDate> quarterDays;
    for (int i = 0; i < m_travaux.size(); ++i) {
        const Travail &t = m_travaux.at(i);
        // A completed work appears on the day it was done, an open one on its planned day. One
        // planned for 10 May and done on 8 May shows on 8 May. A completed work whose done date is
        // absent, zero or negative stays on its planned day.
        const qint64 ms = (t.done == 1 && t.doneDate && *t.doneDate >= 1) ? *t.doneDate : t.plannedDate;
        // Integer division rounds towards zero, so moments before 1970 need this second form to
        // round down. For ms = -1 it gives -1, the quarter that begins at -900000, where a plain
        // division would give 0 and could land on the next day.
        const qint64 quarter = ms >= 0 ? ms / kQuarterMs : -((-ms + kQuarterMs - 1) / kQuarterMs);
        auto cached = quarterDays.constFind(quarter);
        if (cached == quarterDays.constEnd())
            cached = quarterDays.insert(quarter, QDateTime::fromMSecsSinceEpoch(quarter * kQuarterMs).date());
        const QDate day = *cached;
        m_effective.append(day);
        // Works are appended in loaded order, so the positions in a bucket are ascending;
        // _buildGroups depends on that order to decide which work comes first in a group.
        m_byDay[day].append(i);
        // Months are numbered without gaps: March 2024 is 2024 * 12 + 3 - 1 = 24290.
        // _eventsForMonth must compute the same key.
        m_byMonth[day.year() * 12 + day.month() - 1].append(i);
    }
}

// A work must satisfy both filters when both are set, and an unset filter accepts anything.
bool CalendrierGlobalScreen::_passes(int index) const
{
    const Travail &t = m_travaux.at(index);
    if (m_treeFilter && t.bonsaiUuid() != *m_treeFilter)
        return false;
    // Two optionals are compared here, so a work without a type is rejected as soon as a type
    // filter is set.
    if (m_typeFilter && t.tacheTypeUuid() != m_typeFilter)
        return false;
    return true;
}

QList<int> CalendrierGlobalScreen::_eventsForDay(const QDate &day) const
{
    QList<int> out;
    // value() returns an empty list for a day that has no works and doesn't add an entry to the
    // map, so painting empty days leaves the index as it is.
    for (const int i : m_byDay.value(day))
        if (_passes(i))
            out.append(i);
    return out;
}

QList<int> CalendrierGlobalScreen::_eventsForMonth(int year, int month) const
{
    QList<int> out;
    for (const int i : m_byMonth.value(year * 12 + month - 1))
        if (_passes(i))
            out.append(i);
    return out;
}

QList<int> CalendrierGlobalScreen::_eventsForYear(int year) const
{
    QList<int> out;
    for (int month = 1; month <= 12; ++month)
        out += _eventsForMonth(year, month);
    // Joining the months puts the works in date order. Sorting the positions brings back the order
    // of m_travaux, so that the first work of a group, which gives it its colour and programme
    // name, is chosen as it is for a day or a month.
    std::sort(out.begin(), out.end());   // the loaded order
    return out;
}

// Returns a copy, or nothing when the work has no type or the type isn't in the loaded list.
// Callers supply their own wording for that case, such as "Autre" or "?".
std::optional<TacheType> CalendrierGlobalScreen::_type(const std::optional<QString> &uuid) const
{
    if (!uuid)
        return std::nullopt;
    const auto it = m_typeIndex.constFind(*uuid);
    return it == m_typeIndex.constEnd() ? std::nullopt : std::optional<TacheType>(m_types.at(*it));
}

std::optional<Bonsai> CalendrierGlobalScreen::_tree(const QString &uuid) const
{
    const auto it = m_treeIndex.constFind(uuid);
    return it == m_treeIndex.constEnd() ? std::nullopt : std::optional<Bonsai>(m_trees.at(*it));
}

// Reduces several works to one status. Done requires every work to be done; failing that, a single
// late work makes the whole late. Two done works and one late one give late, one done and one
// planned give planned. An empty list would count as done, but the callers pass at least one work.
GrpStatus CalendrierGlobalScreen::_groupStatus(const QList<int> &works) const
{
    bool allDone = true;
    bool anyLate = false;
    for (const int i : works) {
        const Travail &t = m_travaux.at(i);
        if (t.done != 1)
            allDone = false;
        if (TravailStatusService::isLate(t))
            anyLate = true;
    }
    if (allDone)
        return GrpStatus::done;
    return anyLate ? GrpStatus::late : GrpStatus::planned;
}

// Follows the work's step to its template and takes the colour of that template. If a link is
// missing, because the work has no step or the step or template isn't loaded, the result is grey.
QColor CalendrierGlobalScreen::_templateBaseColor(const Travail &t) const
{
    if (!t.templateStepUuid())
        return kGrey;
    const auto step = m_stepToTemplate.constFind(*t.templateStepUuid());
    if (step == m_stepToTemplate.constEnd())
        return kGrey;
    const auto tpl = m_templates.constFind(*step);
    if (tpl == m_templates.constEnd())
        return kGrey;
    return colourOf(tpl->couleur(), kGrey);
}

// Lists each type of the group once, in the order met. A group with three waterings and one
// pruning shows two names, not four.
QString CalendrierGlobalScreen::_groupLabel(const QList<int> &works) const
{
    QStringList uuids;
    for (const int i : works) {
        const auto &uuid = m_travaux.at(i).tacheTypeUuid();
        if (uuid && !uuids.contains(*uuid))
            uuids.append(*uuid);
    }
    // Reached with no type on any of the works. A type that is set but no longer known is a
    // different case and shows as "?" below.
    if (uuids.isEmpty())
        return QStringLiteral("Intervention");
    QStringList labels;
    for (const QString &uuid : uuids) {
        const auto type = _type(uuid);
        labels.append(type ? type->libelle() : QStringLiteral("?"));
    }
    return labels.join(QStringLiteral(", "));
}

// Gives the disc of a lone work in the day list. The colour comes from the type of the work,
// whereas a group takes its colour from the template.
QColor CalendrierGlobalScreen::_getEventColor(const Travail &t) const
{
    const auto type = _type(t.tacheTypeUuid());
    const QColor base = colourOf(type ? type->couleur() : QStringLiteral("#9E9E9E"), kGrey);
    if (t.done == 1)
        return base;
    return withAlpha(base, TravailStatusService::isLate(t) ? 0.65 : 0.4);
}

// Gathers works that share a group uuid and turns each of the others into an entry without a key.
// That missing key is what callers test to tell the two kinds apart. Just the works passed in are
// seen, so under a filter the status, label and size of a group describe its matching part alone.
QList<CalendrierGlobalScreen::TravailGroup> CalendrierGlobalScreen::_buildGroups(const QList<int> &works) const
{
    // QHash has no stable order, so the keys are noted as they first appear. Without this list the
    // groups could change places from one refresh to the next.
    QList<QString> order;
    QHash<QString, QList<int>> buckets;
    QList<int> lone;
    for (const int i : works) {
        const auto &g = m_travaux.at(i).groupUuid();
        if (!g) {
            lone.append(i);
            continue;
        }
        if (!buckets.contains(*g))
            order.append(*g);
        buckets[*g].append(i);
    }
    QList<TravailGroup> out;
    for (const QString &key : order) {
        const QList<int> &bucket = buckets[key];
        // The first work speaks for the group in colour and programme name, while the status and
        // the label take all its works into account. A bucket is created together with its first
        // entry, so first() always has something to return.
        const Travail &first = m_travaux.at(bucket.first());
        TravailGroup g;
        g.key = key;
        g.works = bucket;
        g.status = _groupStatus(bucket);
        g.colour = applyStatusAlpha(_templateBaseColor(first), g.status);
        g.label = _groupLabel(bucket);
        if (first.templateStepUuid()) {
            const auto step = m_stepToTemplate.constFind(*first.templateStepUuid());
            if (step != m_stepToTemplate.constEnd()) {
                const auto tpl = m_templates.constFind(*step);
                if (tpl != m_templates.constEnd())
                    g.programmeName = tpl->nom();
            }
        }
        out.append(g);
    }
    // Lone works come after the groups whatever their place in the input, which also fixes the
    // layout of the day list.
    for (const int i : lone) {
        const Travail &t = m_travaux.at(i);
        TravailGroup g;
        g.works = {i};
        g.status = _groupStatus(g.works);
        const auto type = _type(t.tacheTypeUuid());
        g.label = type ? type->libelle() : QStringLiteral("Autre");
        g.colour = applyStatusAlpha(colourOf(type ? type->couleur() : QString(), kGrey), g.status);
        out.append(g);
    }
    return out;
}

// A group counts once however many works it has. A group of five works plus two lone ones gives
// templates = 1, manual = 2 and three entries spread over late, planned and done. The two ways of
// counting therefore reach the same total.
CalendrierGlobalScreen::Counts CalendrierGlobalScreen::_counts(const QList<int> &works) const
{
    Counts c;
    for (const TravailGroup &g : _buildGroups(works)) {
        switch (g.status) {
        case GrpStatus::late:
            ++c.late;
            break;
        case GrpStatus::planned:
            ++c.planned;
            break;
        case GrpStatus::done:
            ++c.done;
            break;
        }
        if (g.key)
            ++c.templates;
        else
            ++c.manual;
    }
    return c;
}

// A group with works in March and April counts once here, but once in each month's tile as well,
// so the tiles of a year can add up to more than its recap.
CalendrierGlobalScreen::Counts CalendrierGlobalScreen::countsForYear(int year) const
{
    return _counts(_eventsForYear(year));
}

CalendrierGlobalScreen::Counts CalendrierGlobalScreen::countsForMonth(int year, int month) const
{
    return _counts(_eventsForMonth(year, month));
}

// Sums up a day for paintCell: how many groups, how many lone works, and one colour for the whole.
// With no matching work the marker is returned untouched, and its invalid dot tells the calendar
// to draw nothing.
CalendrierGlobalScreen::DayMarker CalendrierGlobalScreen::markerFor(const QDate &day) const
{
    DayMarker m;
    const QList<int> works = _eventsForDay(day);
    if (works.isEmpty())
        return m;
    bool anyLate = false;
    bool allDone = true;
    for (const TravailGroup &g : _buildGroups(works)) {
        if (g.key)
            ++m.groups;
        else
            ++m.lone;
        if (g.status == GrpStatus::late)
            anyLate = true;
        if (g.status != GrpStatus::done)
            allDone = false;
    }
    // One late entry is enough for red, and green requires all entries to be done. A completed
    // group next to a planned lone work gives blue.
    m.dot = anyLate ? kRed : (allDone ? kGreen : kBlue);
    return m;
}

// ------------------------------------------------------------- navigation

void CalendrierGlobalScreen::showYear(int year)
{
    m_monthView = false;
    // Day 1 exists in every month, so the date stays valid whichever day was focused before. The
    // month is kept and serves again when the arrows change the year.
    m_focused = QDate(year, m_focused.month(), 1);
    _refresh();
}

// Changes the month on view but not the selected day, so the list below the calendar may belong to
// a day of another month until the user clicks a new one.
void CalendrierGlobalScreen::showMonth(const QDate &day)
{
    m_monthView = true;
    // The month calendar holds only its own range: a day beyond it opens the nearest month.
    m_focused = std::clamp(day, kFirstDay, kLastDay);
    _refresh();
}

void CalendrierGlobalScreen::selectDay(const QDate &day)
{
    // Focus and selection move together, so the recap and the calendar page follow when the
    // clicked day belongs to a neighbouring month.
    m_selected = day;
    m_focused = day;
    _refresh();
}

// The value is a tree uuid, or nothing for all trees. Besides counts and markers it affects the
// month title, the tree proposed in addTravailDialog and the list opened by _openTravauxPlanifies.
void CalendrierGlobalScreen::setTreeFilter(const std::optional<QString> &uuid)
{
    m_treeFilter = uuid;
    _refresh();
}

void CalendrierGlobalScreen::setTypeFilter(const std::optional<QString> &uuid)
{
    m_typeFilter = uuid;
    _refresh();
}

// Brings the page in line with the view mode, the focus, the selection and the filters; code that
// changes one of these calls it afterwards. Just the visible view is rebuilt. The hidden one may
// be out of date, which does no harm because showYear and showMonth come through here before it is
// seen.
void CalendrierGlobalScreen::_refresh()
{
    _refreshTitle();
    _refreshFilters();
    m_gridButton->setVisible(m_monthView);
    m_addButton->setVisible(m_monthView && m_selected.has_value());
    if (m_monthView) {
        m_stack->setCurrentIndex(1);
        _buildMonthView();
    } else {
        m_stack->setCurrentIndex(0);
        _buildYearView();
    }
}

// The year view shows the year in its title. The month view names the filtered tree instead, and
// when that tree isn't in the loaded list the title ends after its fixed words.
void CalendrierGlobalScreen::_refreshTitle()
{
    if (!m_monthView) {
        setTitle(QStringLiteral("Calendrier  — ") + QString::number(m_focused.year()));
    } else if (!m_treeFilter) {
        setTitle(QStringLiteral("Calendrier mensuel"));
    } else {
        const auto tree = _tree(*m_treeFilter);
        setTitle(QStringLiteral("Calendrier de ") + (tree ? tree->nom() : QString()));
    }
}

void CalendrierGlobalScreen::_refreshFilters()
{
    if (m_treeFilter) {
        const auto tree = _tree(*m_treeFilter);
        // A filter may point to a tree that is no longer loaded. The filter stays active with a
        // general label, and the chip can still be used to clear it.
        m_treeChip->setLabel(tree ? tree->nom() : QStringLiteral("Bonsaï"));
    } else {
        m_treeChip->setLabel(QStringLiteral("Tous les bonsaïs"));
    }
    m_treeChip->setActive(m_treeFilter.has_value());
    if (m_typeFilter) {
        const auto type = _type(m_typeFilter);
        m_typeChip->setLabel(type ? type->libelle() : QStringLiteral("Autre"));
    } else {
        m_typeChip->setLabel(QStringLiteral("Tous les types"));
    }
    m_typeChip->setActive(m_typeFilter.has_value());
}

void CalendrierGlobalScreen::_pickTreeFilter()
{
    // The picker answers through a callback, by which time the screen may have been closed. The
    // guarded pointer turns null in that case and the choice is dropped.
    QPointer<CalendrierGlobalScreen> self(this);
    std::optional<Bonsai> current = m_treeFilter ? _tree(*m_treeFilter) : std::nullopt;
    SearchPickerSheet::show<Bonsai>(
        this, m_trees, [](const Bonsai &b) { return b.nom(); },
        [](const Bonsai &b) { return b.espece().value_or(QString()); }, QStringLiteral("Filtrer par bonsaï"),
        [self](const std::optional<Bonsai> &chosen) {
            // A callback without a tree means all trees, so it removes the filter instead of being
            // ignored. The pickers in addTravailDialog treat an empty choice differently and keep
            // the earlier value.
            if (self)
                self->setTreeFilter(chosen ? std::optional<QString>(chosen->uuid()) : std::nullopt);
        },
        {.selected = current, .showAllOption = true, .allOptionLabel = QStringLiteral("Tous les bonsaïs")});
}

void CalendrierGlobalScreen::_pickTypeFilter()
{
    QPointer<CalendrierGlobalScreen> self(this);
    SearchPickerSheet::show<TacheType>(
        this, m_types, [](const TacheType &t) { return t.libelle(); },
        [](const TacheType &t) { return t.categorie(); }, QStringLiteral("Filtrer par type"),
        [self](const std::optional<TacheType> &chosen) {
            if (self)
                self->setTypeFilter(chosen ? std::optional<QString>(chosen->uuid()) : std::nullopt);
        },
        {.leadingBuilder = [](const TacheType &t) { return LineIcons::disc(colourOf(t.couleur(), kGrey)); },
         .selected = _type(m_typeFilter),
         .showAllOption = true,
         .allOptionLabel = QStringLiteral("Tous les types")});
}

// Group entry is opened from this one place.
void CalendrierGlobalScreen::_openGroupEntry()
{
    if (Navigator *nav = Navigator::of(this))
        nav->push(new GroupEntryScreen);
}

void CalendrierGlobalScreen::_openTravauxPlanifies()
{
    // The tree filter goes along, so the list of planned works opens for the same tree; the type
    // filter isn't passed on.
    if (Navigator *nav = Navigator::of(this))
        nav->push(new TravauxPlanifiesScreen(m_treeFilter));
}

void CalendrierGlobalScreen::_openBonsai(const QString &bonsaiUuid)
{
    // Works and trees are loaded separately, so a work can name a tree that isn't in the list. The
    // user then gets a message, since the detail page needs a complete Bonsai.
    const auto tree = _tree(bonsaiUuid);
    if (!tree) {
        showInfoSnackBar(this, QStringLiteral("Bonsaï introuvable"));
        return;
    }
    if (Navigator *nav = Navigator::of(this))
        nav->push(new BonsaiDetailScreen(*tree));
}

// ------------------------------------------------------------------ views

QWidget *CalendrierGlobalScreen::_statusRecap(const Counts &c, QWidget *parent)
{
    // The first row splits the entries by status and the second by origin. Both describe the same
    // entries, so each row adds up to the same total, and a group counts as one in both.
    auto *recap = new QWidget(parent);
    recap->setObjectName(QStringLiteral("statusRecap"));
    auto *v = new QVBoxLayout(recap);
    v->setContentsMargins(0, 4, 0, 4);
    v->setSpacing(6);
    auto item = [recap](int count, const QColor &colour, const QString &label, const QString &name) {
        auto *w = new QWidget(recap);
        w->setObjectName(name);
        auto *h = new QHBoxLayout(w);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(4);
        auto *pill = tileCounter(count, colour, w);
        pill->setObjectName(QStringLiteral("count"));
        h->addWidget(pill);
        h->addWidget(new QLabel(label, w));
        return w;
    };
    auto *row1 = new QHBoxLayout;
    row1->addStretch(1);
    row1->addWidget(item(c.late, kRed, QStringLiteral("En retard"), QStringLiteral("recapLate")));
    row1->addStretch(1);
    row1->addWidget(item(c.planned, kBlue, QStringLiteral("Planifiées"), QStringLiteral("recapPlanned")));
    row1->addStretch(1);
    row1->addWidget(item(c.done, kGreen, QStringLiteral("Réalisées"), QStringLiteral("recapDone")));
    row1->addStretch(1);
    auto *row2 = new QHBoxLayout;
    row2->addStretch(1);
    row2->addWidget(item(c.templates, kPurple, QStringLiteral("Groupes templates"), QStringLiteral("recapTemplates")));
    row2->addSpacing(16);
    row2->addWidget(item(c.manual, kOrange, QStringLiteral("Manuelles"), QStringLiteral("recapManual")));
    row2->addStretch(1);
    v->addLayout(row1);
    v->addLayout(row2);
    return recap;
}

namespace {
// Empties a layout but keeps the layout itself for the next fill. Nested layouts are emptied
// first, as deleting their item would leave their widgets behind in the parent. Spacers and
// stretches go too, so the callers have to add them again.
void clearLayout(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // Deletion waits for the event loop because the widget may be the sender of the
            // running click, as with the expand button of a group line. Hiding it at once keeps
            // the old content from showing beside the new until then.
            w->hide();
            w->deleteLater();
        }
        if (QLayout *l = item->layout())
            clearLayout(l);
        delete item;
    }
}
} // namespace

void CalendrierGlobalScreen::_buildYearView()
{
    const int year = m_focused.year();
    m_yearLabel->setText(QString::number(year));
    clearLayout(m_yearRecapHost->layout());
    m_yearRecapHost->layout()->addWidget(_statusRecap(countsForYear(year), m_yearRecapHost));
    for (int month = 1; month <= 12; ++month) {
        auto *tile = m_yearPage->findChild<QPushButton *>(QStringLiteral("monthTile%1").arg(month));
        const Counts c = countsForMonth(year, month);
        auto *row1 = tile->findChild<QWidget *>(QStringLiteral("tileRow1"));
        auto *row2 = tile->findChild<QWidget *>(QStringLiteral("tileRow2"));
        clearLayout(row1->layout());
        clearLayout(row2->layout());
        auto add = [](QWidget *row, int count, const QColor &colour, const QString &name) {
            // A zero count gets no pill, so a month without matching works shows its name alone.
            if (count == 0)
                return;
            auto *pill = tileCounter(count, colour, row, 12);
            pill->setObjectName(name);
            row->layout()->addWidget(pill);
        };
        // One stretch on each side centres the pills. They are added at every build, because
        // clearLayout has just removed the previous ones.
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
}

void CalendrierGlobalScreen::_buildMonthView()
{
    clearLayout(m_monthRecapHost->layout());
    m_monthRecapHost->layout()->addWidget(
        _statusRecap(countsForMonth(m_focused.year(), m_focused.month()), m_monthRecapHost));
    {
        // Setting the page from code would emit currentPageChanged, whose handler can move the
        // focus and call this method again. The blocker ends with the inner block, so page turns
        // by the user still arrive.
        const QSignalBlocker block(m_calendar);
        const QDate shown = std::clamp(m_focused, kFirstDay, kLastDay);
        if (m_calendar->yearShown() != shown.year() || m_calendar->monthShown() != shown.month())
            m_calendar->setCurrentPage(shown.year(), shown.month());
    }
    // The calendar can't know that works, filters or the selection have changed, as these live in
    // the screen. The cells are painted on the viewport of the inner table, so that needs its own
    // update for paintCell to run.
    m_calendar->update();
    if (auto *view = m_calendar->findChild<QTableView *>())
        view->viewport()->update();
    _buildDayEvents();
}

// Rebuilds the list under the calendar from nothing. It ends in one of three states: a prompt when
// no day is selected, a notice when no work of the day passes the filters, or the groups followed
// by the lone works.
void CalendrierGlobalScreen::_buildDayEvents()
{
    QLayout *layout = m_dayHost->layout();
    clearLayout(layout);
    if (!m_selected) {
        auto *l = new QLabel(QStringLiteral("Sélectionnez un jour"), m_dayHost);
        l->setObjectName(QStringLiteral("dayPrompt"));
        l->setAlignment(Qt::AlignCenter);
        layout->addWidget(l);
        return;
    }
    const QList<int> works = _eventsForDay(*m_selected);
    if (works.isEmpty()) {
        auto *l = new QLabel(QStringLiteral("Aucune intervention ce jour"), m_dayHost);
        l->setObjectName(QStringLiteral("dayEmpty"));
        l->setAlignment(Qt::AlignCenter);
        layout->addWidget(l);
        return;
    }
    for (const TravailGroup &g : _buildGroups(works)) {
        if (!g.key) {
            layout->addWidget(_buildTravailTile(g.works.first(), false, m_dayHost));
            continue;
        }
        layout->addWidget(_groupLine(g, m_dayHost));
        // Open groups are remembered by uuid, not by widget, so a group stays open when the list
        // is rebuilt after an action, a filter change or a visit to another day.
        if (m_expanded.contains(*g.key))
            for (const int i : g.works)
                layout->addWidget(_buildTravailTile(i, true, m_dayHost));
        auto *line = new QFrame(m_dayHost);
        line->setFrameShape(QFrame::HLine);
        line->setStyleSheet(QStringLiteral("color:#E0E0E0;"));
        layout->addWidget(line);
    }
}

// Builds the heading of a group, with its status, progress and expand button. The key of the group
// is dereferenced, so lone works must not be passed here.
QWidget *CalendrierGlobalScreen::_groupLine(const TravailGroup &g, QWidget *parent)
{
    auto *w = new QWidget(parent);
    w->setObjectName(QStringLiteral("groupLine_") + *g.key);
    auto *h = new QHBoxLayout(w);
    h->setContentsMargins(4, 6, 4, 6);
    auto *lead = new QLabel(w);
    lead->setPixmap(disc(g.colour, 36, g.status));
    lead->setFixedSize(36, 36);
    h->addWidget(lead);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(6);
    auto *title = new QLabel(g.label, w);
    title->setObjectName(QStringLiteral("groupTitle"));
    // Names come from stored data. Plain text stops a label containing markup characters from
    // being rendered as rich text.
    title->setTextFormat(Qt::PlainText);
    title->setStyleSheet(QStringLiteral("font-weight:600;"));
    titleRow->addWidget(title);
    auto *icon = new QLabel(w);
    icon->setObjectName(QStringLiteral("groupStatusIcon_") + QString::number(int(g.status)));
    icon->setPixmap(statusIcon(g.status, 20));
    titleRow->addWidget(icon);
    auto *badge = new QLabel(QStringLiteral("TEMPLATE"), w);
    badge->setObjectName(QStringLiteral("templateBadge"));
    badge->setStyleSheet(QStringLiteral("color:#512DA8; background:#EDE7F6; border:1px solid #673AB7;"
                                        " border-radius:4px; font-size:10px; font-weight:bold; padding:0 4px;"));
    titleRow->addWidget(badge);
    titleRow->addStretch(1);
    texts->addLayout(titleRow);
    int done = 0;
    for (const int i : g.works)
        if (m_travaux.at(i).done == 1)
            ++done;
    // Counts works, not distinct trees, so a tree with two works in the group counts twice. Three
    // works with one done read "3 bonsaïs — 1/3 réalisé", as the plural starts at two for each
    // word separately.
    const int n = int(g.works.size());
    QString subtitle = g.programmeName ? *g.programmeName + QStringLiteral(" · ") : QString();
    subtitle += QString::number(n) + QStringLiteral(" bonsaï") + (n >= 2 ? QStringLiteral("s") : QString())
                + QStringLiteral(" — ") + QString::number(done) + QLatin1Char('/') + QString::number(n)
                + QStringLiteral(" réalisé") + (done >= 2 ? QStringLiteral("s") : QString());
    auto *sub = new QLabel(subtitle, w);
    sub->setObjectName(QStringLiteral("groupSubtitle"));
    sub->setTextFormat(Qt::PlainText);
    sub->setStyleSheet(QStringLiteral("color:#616161;"));
    texts->addWidget(sub);
    h->addLayout(texts, 1);
    const bool open = m_expanded.contains(*g.key);
    auto *expand = new QToolButton(w);
    expand->setObjectName(QStringLiteral("expandButton"));
    expand->setArrowType(open ? Qt::UpArrow : Qt::DownArrow);
    expand->setAutoRaise(true);
    // The group passed in is a temporary of the caller's loop and is gone when the button is
    // clicked, so the closure needs its own copy of the key.
    const QString key = *g.key;
    connect(expand, &QToolButton::clicked, this, [this, key] {
        if (m_expanded.contains(key))
            m_expanded.remove(key);
        else
            m_expanded.insert(key);
        // Opening or closing a group changes no count or marker, so rebuilding the day list is
        // enough. The clicked button is itself replaced in the process.
        _buildDayEvents();
    });
    h->addWidget(expand);
    return w;
}

// Builds the line of one work, either alone or as a member below its group line. A member is
// titled with the tree, since the heading already gives the types; a lone work is titled with its
// type and status, and the tree moves to the second line.
QWidget *CalendrierGlobalScreen::_buildTravailTile(int index, bool isInGroup, QWidget *parent)
{
    // Copied because the buttons below capture the work. The index and any reference into
    // m_travaux stop being valid when loadData replaces the list.
    const Travail t = m_travaux.at(index);
    const auto type = _type(t.tacheTypeUuid());
    const auto tree = _tree(t.bonsaiUuid());
    const QString treeName = tree ? tree->nom() : QStringLiteral("Inconnu");
    const bool done = t.done == 1;
    const QColor ink = done ? QColor(Qt::black) : kTextGrey;

    auto *w = new QWidget(parent);
    w->setObjectName(QStringLiteral("travailLine_") + t.uuid());
    auto *h = new QHBoxLayout(w);
    h->setContentsMargins(isInGroup ? 48 : 4, 4, 4, 4);
    if (!isInGroup) {
        auto *lead = new QLabel(w);
        lead->setPixmap(disc(_getEventColor(t), 28));
        lead->setFixedSize(28, 28);
        h->addWidget(lead);
    }
    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    QString titleText;
    QString subText;
    if (isInGroup) {
        titleText = treeName;
        subText = t.commentaire().value_or(QString());
    } else {
        titleText = (type ? type->libelle() : QStringLiteral("Autre")) + QStringLiteral(" — ") + statusLabel(t);
        subText = treeName + QStringLiteral(" — ") + t.commentaire().value_or(QString());
    }
    auto *title = new QLabel(titleText, w);
    title->setObjectName(QStringLiteral("travailTitle"));
    title->setTextFormat(Qt::PlainText);
    title->setStyleSheet(QStringLiteral("font-weight:600; color:%1;").arg(ink.name()));
    // Ignoring the width hint lets a long title be cut at the edge instead of widening the whole
    // month page.
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(title);
    // Lone works always have text here because of the separator, so this skips the second line
    // just for group members without a comment.
    if (!subText.isEmpty()) {
        auto *sub = new QLabel(subText, w);
        sub->setObjectName(QStringLiteral("travailSubtitle"));
        sub->setTextFormat(Qt::PlainText);
        sub->setStyleSheet(QStringLiteral("color:rgba(%1,%2,%3,230);").arg(ink.red()).arg(ink.green()).arg(ink.blue()));
        sub->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        texts->addWidget(sub);
    }
    h->addLayout(texts, 1);
    // Open works offer reminders and completion, completed ones a link to the tree. Deleting is
    // possible in both states.
    if (!done) {
        auto *bell = iconButton(bellIcon(kBlue), QStringLiteral("Modifier les rappels"),
                                QStringLiteral("remindersButton"), w);
        connect(bell, &QToolButton::clicked, this, [this, t] { editRemindersDialog(t); });
        h->addWidget(bell);
        auto *check = iconButton(LineIcons::check(kGreen), QStringLiteral("Marquer comme fait"),
                                 QStringLiteral("markDoneButton"), w);
        connect(check, &QToolButton::clicked, this, [this, t] { markDone(t); });
        h->addWidget(check);
    } else {
        auto *open = iconButton(LineIcons::openInNew(kTeal), QStringLiteral("Voir le bonsaï"),
                                QStringLiteral("openBonsaiButton"), w);
        const QString uuid = t.bonsaiUuid();
        connect(open, &QToolButton::clicked, this, [this, uuid] { _openBonsai(uuid); });
        h->addWidget(open);
    }
    auto *del = iconButton(LineIcons::dustbin(kRed), QStringLiteral("Supprimer"), QStringLiteral("deleteButton"), w);
    connect(del, &QToolButton::clicked, this, [this, t] { deleteTravail(t); });
    h->addWidget(del);
    return w;
}

// ---------------------------------------------------------------- actions

void CalendrierGlobalScreen::markDone(const Travail &travail)
{
    QPointer<CalendrierGlobalScreen> self(this);
    // Completion goes up to 2035, further than the calendar, which ends in 2030. A done date in
    // between is stored and counted in its year, though the month view can't show that day.
    FrenchDateDialog::pick(this, Clock::today(), QDate(2020, 1, 1), QDate(2035, 12, 31),
                           [self, travail](std::optional<QDate> day) {
                               // Without a date the choice was abandoned, and without the screen
                               // there is nothing to update; in both cases the work stays as it
                               // was.
                               if (!self || !day)
                                   return;
                               // The captured work is const inside the closure, so the changes are
                               // made on a copy.
                               Travail t = travail;
                               try {
                                   // Notifications go before the work is written. If this call
                                   // throws, the work is still open in the database, and the user
                                   // sees the error with the list unchanged.
                                   NotificationService::removeNotificationsForTravail(t);
                                   t.done = 1;
                                   // Stored as local midnight of the chosen day, which _buildIndex
                                   // turns back into the same date, so the work moves to that day
                                   // after the reload.
                                   t.doneDate = QDateTime(*day, QTime(0, 0)).toMSecsSinceEpoch();
                                   // The reminder days go with the reminders, so they never come back.
                                   t.remindersJson.reset();
                                   TravailRepository::instance().updateTravail(t);
                               } catch (const std::exception &e) {
                                   showErrorSnackBar(self, QStringLiteral("Erreur : ") + errorText(e));
                                   return;
                               }
                               self->loadData();
                               showSuccessSnackBar(self, QStringLiteral("Travail marqué comme fait (le ")
                                                             + day->toString(QStringLiteral("dd/MM/yyyy"))
                                                             + QLatin1Char(')'));
                           });
}

void CalendrierGlobalScreen::deleteTravail(const Travail &travail)
{
    // The answer is awaited here, and nothing is touched until the user has confirmed.
    if (!ConfirmDialog::ask(this, QStringLiteral("Supprimer cette intervention ?"),
                            QStringLiteral("Cette action supprimera aussi les notifications associées."),
                            QStringLiteral("Supprimer"), QStringLiteral("Annuler"), true))
        return;
    try {
        // The notifications are found through the work, so they are removed while its record still
        // exists. An error in either step skips the reload and the success message.
        NotificationService::removeNotificationsForTravail(travail);
        TravailRepository::instance().deleteTravail(travail.uuid());
    } catch (const std::exception &e) {
        showErrorSnackBar(this, QStringLiteral("Erreur : ") + errorText(e));
        return;
    }
    loadData();
    showSuccessSnackBar(this, QStringLiteral("Travail et notifications supprimés"));
}

namespace {

// Prepares the days typed by the user: drops zero and negative values, removes duplicates and
// sorts upwards. {7, 0, 3, 7} becomes {3, 7}. Unique days matter to _recordReminders, which
// derives the uuid of each reminder from the day number.
QList<int> cleanDays(const QList<int> &days)
{
    QList<int> out;
    for (const int d : days)
        if (d > 0 && !out.contains(d))
            out.append(d);
    std::sort(out.begin(), out.end());
    return out;
}

// An empty list becomes no value at all instead of an empty JSON list, so works without reminders
// are stored in one way, the same one that markDone uses.
std::optional<QString> daysJson(const QList<int> &days)
{
    return days.isEmpty() ? std::nullopt : std::optional<QString>(ReminderFields::toJson(days));
}

// Builds the frame shared by the add and reminder dialogs. The last three parameters are outputs:
// the layout to fill and the two buttons. Cancel is already connected, whereas the caller must
// connect Save, name the buttons and open the dialog.
OverlayDialog *workDialog(QWidget *context, const QString &title, const QString &name, QVBoxLayout *&content,
                          QPushButton *&cancel, QPushButton *&save)
{
    auto *dialog = new OverlayDialog(context);
    dialog->setObjectName(name);
    // Keeps a margin around the panel and caps its size: a window of 400 x 700 gives 368 x 620.
    // Longer content scrolls inside, while the title and the buttons stay in view.
    dialog->setPanelSizer([](QSize window) {
        return QSize(std::min(480, window.width() - 32), std::min(620, window.height() - 48));
    });
    auto *outer = new QVBoxLayout(dialog->panel());
    outer->setContentsMargins(20, 16, 20, 12);
    auto *heading = new QLabel(title, dialog->panel());
    heading->setStyleSheet(QStringLiteral("font-size:18px; font-weight:600;"));
    outer->addWidget(heading);
    auto *scroll = new QScrollArea(dialog->panel());
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *inner = new QWidget;
    inner->setObjectName(QStringLiteral("dialogContent"));
    // The selector names the inner widget, so the white background applies to it and to the scroll
    // area but not to the fields placed inside.
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QWidget#dialogContent { background: white; }"));
    content = new QVBoxLayout(inner);
    content->setContentsMargins(0, 8, 0, 8);
    content->setSpacing(10);
    scroll->setWidget(inner);
    outer->addWidget(scroll, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    cancel = new QPushButton(QStringLiteral("Annuler"), dialog->panel());
    cancel->setFlat(true);
    cancel->setStyleSheet(textButtonStyle());
    save = new QPushButton(QStringLiteral("Enregistrer"), dialog->panel());
    save->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(save);
    outer->addLayout(buttons);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    return dialog;
}

} // namespace

// Schedules one reminder per day in the list, with a pause between two. The list is taken by value
// and shrinks as it goes; after each pause the method calls itself with what is left. Done is
// called once, with true at the end or false at the first error, but not at all if the screen is
// destroyed during a pause.
void CalendrierGlobalScreen::_recordReminders(const Travail &travail, const QString &tacheLabel,
                                              const QString &bonsaiNom, const QString &comment, QList<int> days,
                                              std::function<void(bool ok)> done)
{
    QPointer<CalendrierGlobalScreen> self(this);
    const QDateTime planned = QDateTime::fromMSecsSinceEpoch(travail.plannedDate);
    while (!days.isEmpty()) {
        const int n = days.takeFirst();
        // The value n counts days back from the planned date. A work planned for 20 May at
        // midnight with n = 7 is due on 13 May at midnight.
        const QDateTime due = planned.addDays(-n);
        // Reminders whose moment has passed are skipped without an error or a pause. Because
        // planned works are stored at midnight, a reminder that would fall today is already past.
        if (!due.isValid() || due < Clock::now())
            continue;
        // Made from the work and the day number, so the same reminder gets the same uuid and the
        // same notification id each time it is scheduled, while two days of one work stay
        // distinct.
        const QString uuid = travail.uuid() + QLatin1Char('_') + QString::number(n);
        // A comment takes the place of the planned date in the text. With n = 7 and no comment the
        // body reads "J-7 · Prévu le 20/05/2025".
        const QString body = QStringLiteral("J-") + QString::number(n) + QStringLiteral(" · ")
                             + (comment.trimmed().isEmpty()
                                    ? QStringLiteral("Prévu le ") + planned.toString(QStringLiteral("dd/MM/yyyy"))
                                    : comment.trimmed());
        try {
            NotificationService::scheduleNotification(
                {.title = QStringLiteral("N'oublie pas ") + tacheLabel + QStringLiteral(" – ") + bonsaiNom
                          + QStringLiteral(" 🌱"),
                 .body = body,
                 .dateTime = due,
                 .uuid = uuid,
                 .groupUuid = travail.uuid(),
                 .isCustom = false,
                 .id = NotificationService::idFromUuid(uuid),
                 .payload = travail.uuid(),
                 .bonsaiUuid = travail.bonsaiUuid(),
                 .travailUuid = travail.uuid()});
        } catch (const std::exception &e) {
            showErrorSnackBar(this, QStringLiteral("Erreur : ") + errorText(e));
            // The run stops at the first error: the remaining days aren't tried, and reminders
            // scheduled before it stay in place.
            done(false);
            return;
        }
        // Waits just when days remain, so the last reminder is followed at once by done(true). For
        // {3, 7, 14} and 200 ms there are two waits, counted from the end of each scheduling.
        if (g_reminderPauseMs > 0 && !days.isEmpty()) {
            // Using the screen as context cancels the timer when the screen is destroyed. The
            // event loop runs during the wait, so the user can go on working, and even close the
            // dialog that started the run.
            QTimer::singleShot(g_reminderPauseMs, this, [self, travail, tacheLabel, bonsaiNom, comment, days, done] {
                if (self)
                    self->_recordReminders(travail, tacheLabel, bonsaiNom, comment, days, done);
            });
            // The timer call carries on with the rest of the list. Continuing the loop here would
            // schedule the same days twice.
            return;
        }
    }
    done(true);
}

void CalendrierGlobalScreen::addTravailDialog(const QDate &day)
{
    struct State
    {
        std::optional<TacheType> type;
        std::optional<Bonsai> tree;
        QList<int> days;
        bool done = false;
        QDateTime doneDate;
    };
    // The dialog is opened without waiting, so this method returns while it is still on screen.
    // The closures share ownership of the state, which lives as long as one of them does.
    auto state = std::make_shared<State>();
    state->doneDate = Clock::now();
    // With a tree filter the form starts with that tree, or with the first tree loaded if the
    // filtered one isn't found. Without a filter the field stays open and the user has to choose.
    if (m_treeFilter) {
        state->tree = _tree(*m_treeFilter);
        if (!state->tree && !m_trees.isEmpty())
            state->tree = m_trees.first();
    }

    QVBoxLayout *content = nullptr;
    QPushButton *cancel = nullptr;
    QPushButton *save = nullptr;
    OverlayDialog *dialog = workDialog(this, QStringLiteral("Ajouter une intervention"),
                                       QStringLiteral("addTravailDialog"), content, cancel, save);
    cancel->setObjectName(QStringLiteral("addCancel"));
    save->setObjectName(QStringLiteral("addSave"));
    QWidget *host = content->parentWidget();

    auto field = [host, content](const QString &label, const QString &name) {
        content->addWidget(new QLabel(label, host));
        auto *b = new QPushButton(host);
        b->setObjectName(name);
        b->setStyleSheet(pickerFieldStyle());
        b->setIcon(LineIcons::magnifier(QColor(0x61, 0x61, 0x61)));
        // The reversed direction moves the magnifier to the right end of the field.
        b->setLayoutDirection(Qt::RightToLeft);
        content->addWidget(b);
        return b;
    };
    auto *typeField = field(QStringLiteral("Type d'intervention"), QStringLiteral("addTypeField"));
    auto *treeField = field(QStringLiteral("Bonsaï concerné"), QStringLiteral("addBonsaiField"));
    auto showChoices = [state, typeField, treeField] {
        typeField->setText(state->type ? state->type->libelle() : QStringLiteral("Choisir..."));
        treeField->setText(state->tree ? state->tree->nom() : QStringLiteral("Choisir..."));
    };
    showChoices();
    auto *comment = new QLineEdit(host);
    comment->setObjectName(QStringLiteral("addCommentField"));
    comment->setPlaceholderText(QStringLiteral("Commentaire"));
    content->addWidget(new QLabel(QStringLiteral("Commentaire"), host));
    content->addWidget(comment);
    auto *doneSwitch = new QCheckBox(QStringLiteral("Déjà réalisé"), host);
    doneSwitch->setObjectName(QStringLiteral("addDoneSwitch"));
    content->addWidget(doneSwitch);
    auto *doneDate = new QPushButton(host);
    doneDate->setObjectName(QStringLiteral("addDoneDateButton"));
    doneDate->setFlat(true);
    doneDate->setStyleSheet(textButtonStyle());
    doneDate->setIcon(LineIcons::calendar(QColor(0x4D, 0x60, 0x4B)));
    auto showDoneDate = [state, doneDate] {
        doneDate->setText(QStringLiteral("Fait le ") + state->doneDate.toString(QStringLiteral("dd/MM/yyyy")));
        doneDate->setVisible(state->done);
    };
    showDoneDate();
    content->addWidget(doneDate);
    auto *heading = new QLabel(QStringLiteral("Rappels (optionnel)"), host);
    heading->setStyleSheet(QStringLiteral("font-weight:600;"));
    content->addWidget(heading);
    // Each change replaces the raw list in the state; cleanDays sorts and filters it when the form
    // is saved.
    content->addWidget(new ReminderFields({}, [state](const QList<int> &d) { state->days = d; }, host));
    content->addStretch(1);

    // Copies for the pickers, because loadData may replace the lists of the screen while the
    // dialog is open.
    const QList<TacheType> types = m_types;
    const QList<Bonsai> trees = m_trees;
    connect(typeField, &QPushButton::clicked, dialog, [dialog, state, types, showChoices] {
        SearchPickerSheet::show<TacheType>(
            dialog, types, [](const TacheType &t) { return t.libelle(); },
            [](const TacheType &t) { return t.categorie(); }, QStringLiteral("Type d'intervention"),
            [state, showChoices](const std::optional<TacheType> &chosen) {
                // An empty choice keeps the earlier type, as this form has no option for all
                // types.
                if (chosen) {
                    state->type = chosen;
                    showChoices();
                }
            },
            {.leadingBuilder = [](const TacheType &t) { return LineIcons::disc(colourOf(t.couleur(), kGrey)); },
             .selected = state->type});
    });
    connect(treeField, &QPushButton::clicked, dialog, [dialog, state, trees, showChoices] {
        SearchPickerSheet::show<Bonsai>(
            dialog, trees, [](const Bonsai &b) { return b.nom(); },
            [](const Bonsai &b) { return b.espece().value_or(QString()); }, QStringLiteral("Bonsaï concerné"),
            [state, showChoices](const std::optional<Bonsai> &chosen) {
                if (chosen) {
                    state->tree = chosen;
                    showChoices();
                }
            },
            {.selected = state->tree});
    });
    connect(doneSwitch, &QCheckBox::toggled, dialog, [state, showDoneDate](bool on) {
        // Switching off just hides the date. The chosen day is kept in the state, so it comes back
        // when the box is ticked again, and it is ignored on saving while the box is off.
        state->done = on;
        showDoneDate();
    });
    connect(doneDate, &QPushButton::clicked, dialog, [dialog, state, showDoneDate] {
        FrenchDateDialog::pick(dialog, state->doneDate.date(), QDate(2020, 1, 1), QDate(2035, 12, 31),
                               [state, showDoneDate](std::optional<QDate> d) {
                                   if (d) {
                                       state->doneDate = QDateTime(*d, QTime(0, 0));
                                       showDoneDate();
                                   }
                               });
    });

    QPointer<CalendrierGlobalScreen> self(this);
    connect(save, &QPushButton::clicked, dialog, [self, dialog, state, comment, day] {
        // Type and tree are required; until both are chosen the click has no effect and the dialog
        // stays open.
        if (!self || !state->type || !state->tree)
            return;
        const QList<int> days = cleanDays(state->days);
        const QString note = comment->text().trimmed();
        TravailOptions options;
        // The uuid is created here, before the insert, because the reminders scheduled afterwards
        // are tied to the work through it.
        options.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
        if (state->done)
            options.doneDate = state->doneDate.toMSecsSinceEpoch();
        options.remindersJson = daysJson(days);
        // The planned date is midnight of the day selected in the calendar, even for a work
        // already done. If its done date differs, _buildIndex files the work under that other day,
        // so it may not appear in the list from which it was added.
        Travail travail(state->tree->uuid(), state->type->uuid(), note, state->done ? 1 : 0,
                        QDateTime(day, QTime(0, 0)).toMSecsSinceEpoch(), options);
        try {
            TravailRepository::instance().insertTravail(travail);
        } catch (const std::exception &e) {
            // The dialog is still open at this point, so after a failed insert the input is kept
            // and Save can be pressed again.
            showErrorSnackBar(self, QStringLiteral("Erreur : ") + errorText(e));
            return;
        }
        // The work is stored, so the dialog can close; the reminders are then scheduled by the
        // screen, which outlives it.
        dialog->accept();
        const QString label = state->type->libelle();
        const QString name = state->tree->nom();
        // A completed work needs no reminders, so it goes straight to the reload. Otherwise the
        // list reloads once the run has ended, whatever its result, as the work itself has been
        // saved and a scheduling error has already been shown.
        if (travail.done != 1 && !days.isEmpty())
            self->_recordReminders(travail, label, name, note, days, [self](bool) {
                if (self)
                    self->loadData();
            });
        else
            self->loadData();
    });
    dialog->open();
}

void CalendrierGlobalScreen::editRemindersDialog(const Travail &travail)
{
    QList<int> initial;
    for (const int d : ReminderFields::daysFromJson(travail.remindersJson))
        if (d > 0)
            initial.append(d);
    // Starts with the stored days instead of an empty list, so that saving without touching the
    // fields writes the same reminders back.
    auto days = std::make_shared<QList<int>>(initial);

    QVBoxLayout *content = nullptr;
    QPushButton *cancel = nullptr;
    QPushButton *save = nullptr;
    OverlayDialog *dialog = workDialog(this, QStringLiteral("Modifier les rappels"), QStringLiteral("remindersDialog"),
                                       content, cancel, save);
    cancel->setObjectName(QStringLiteral("remindersCancel"));
    save->setObjectName(QStringLiteral("remindersSave"));
    content->addWidget(new ReminderFields(initial, [days](const QList<int> &d) { *days = d; }, content->parentWidget()));
    content->addStretch(1);

    QPointer<CalendrierGlobalScreen> self(this);
    // Scheduling continues over several timer calls and the user can cancel the dialog meanwhile.
    // The guarded pointer lets the callback below notice that it has gone.
    QPointer<OverlayDialog> guard(dialog);
    connect(save, &QPushButton::clicked, dialog, [self, guard, days, travail] {
        if (!self)
            return;
        const QList<int> cleaned = cleanDays(*days);
        Travail t = travail;
        QString treeName = QStringLiteral("Bonsaï");
        QString label = QStringLiteral("Travail");
        try {
            // An emptied list is written as no days, so they never come back.
            t.remindersJson = daysJson(cleaned);
            // The new days are stored first, then all old notifications of the work are removed,
            // and the current ones are scheduled last. Going from {3, 7} to {3} thus drops the
            // reminder at seven days. Removing after scheduling would delete the new ones as well.
            TravailRepository::instance().updateTravail(t);
            NotificationService::removeNotificationsForTravail(t);
            // The names are read from the repositories for the notification title. The defaults
            // set above remain when the tree isn't found or the work has no type.
            if (!t.bonsaiUuid().isEmpty())
                if (const auto tree = BonsaiRepository::instance().fetchBonsaiByUuid(t.bonsaiUuid()))
                    treeName = tree->nom();
            if (t.tacheTypeUuid())
                label = TacheTypeRepository::instance().getTacheTypeLibelle(*t.tacheTypeUuid());
        } catch (const std::exception &e) {
            showErrorSnackBar(self, QStringLiteral("Erreur : ") + errorText(e));
            return;
        }
        // Prevents a second click from starting another run during the pauses. It has to come
        // before the call: an error on the first reminder reports back at once, and disabling
        // after that would undo the enabling done in the callback.
        guard->findChild<QPushButton *>(QStringLiteral("remindersSave"))->setEnabled(false);
        self->_recordReminders(t, label, treeName, t.commentaire().value_or(QString()), cleaned,
                               [self, guard, cleaned](bool ok) {
                                   // Reopens Save after an error so the user can try again, or
                                   // closes the dialog after success. If the dialog was cancelled
                                   // in the meantime, this part is skipped and the screen is still
                                   // updated below.
                                   if (guard) {
                                       if (!ok) {
                                           guard->findChild<QPushButton *>(QStringLiteral("remindersSave"))
                                               ->setEnabled(true);
                                           return;
                                       }
                                       guard->accept();
                                   }
                                   // The error message was shown where the exception was caught,
                                   // so a failed run adds nothing here.
                                   if (!self || !ok)
                                       return;
                                   QStringList parts;
                                   for (const int d : cleaned)
                                       parts.append(QString::number(d));
                                   // The prefix is written once for the whole list: {3, 7} reads
                                   // "J-3, 7". The text names the stored days, including any whose
                                   // date had passed and for which no notification was scheduled.
                                   showInfoSnackBar(self, cleaned.isEmpty()
                                                              ? QStringLiteral("🔕 Tous les rappels ont été supprimés")
                                                              : QStringLiteral("🔔 Rappels mis à jour : J-")
                                                                    + parts.join(QStringLiteral(", ")));
                                   self->loadData();
                               });
    });
    dialog->open();
}
