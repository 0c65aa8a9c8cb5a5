/*
 * Shows one bonsai's care as yearly blocks of month tables, with bottom sheets to choose years,
 * look into a cell and unlink programmes. _loadData reads a whole SuiviSoinsModel, then _rebuild
 * discards the scrolled page and builds it again from m_model and m_visibleYears. The years and
 * programmes sheets change one of those two and take the same path, so the page's widgets are not
 * updated in place. Tables carry plain GridRow counts, shared by a fixed first column and a
 * painted month grid. A tapped cell goes back to the model for the works behind its count.
 */
#include "screens/care/suivi_soins_screen.h"

#include "platform/clock.h"
#include "widgets/app_theme.h"
#include "services/care/culture_template_service.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "widgets/confirm_dialog.h"
#include "widgets/flow_layout.h"
#include "widgets/line_icons.h"
#include "widgets/overlay_dialog.h"
#include "widgets/snack_bar.h"

#include <QCheckBox>
#include <QDateTime>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <array>
#include <functional>

namespace {

using Entry = SuiviSoinsModel::ProgrammeEntry;

// The table's two halves are separate widgets that line up because both are drawn from these
// sizes. Twelve months of 40 px make a 480 px grid beside the 140 px first column.
const QColor kGridLine(0xE0, 0xE0, 0xE0);
const QColor kOrange(0xF5, 0x7C, 0x00);
constexpr int kFirstColumn = 140;
constexpr int kMonthColumn = 40;
constexpr int kHeaderHeight = 32;

// Takes the colour by value, so shared constants such as kOrange keep their own alpha. The alpha
// replaces the one the colour had; the two are not multiplied.
QColor withAlpha(QColor c, double alpha)
{
    c.setAlphaF(float(alpha));
    return c;
}

// Style sheets get translucent colours through here, because QColor::name() writes only red, green
// and blue and would drop the alpha.
QString cssColor(const QColor &c)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF());
}

QLabel *label(const QString &text, QWidget *parent, const QString &style, const QString &name = {})
{
    auto *l = new QLabel(text, parent);
    // Names and comments typed by the user go through this helper, so markup in them must show as
    // typed instead of being read as rich text.
    l->setTextFormat(Qt::PlainText);
    l->setStyleSheet(style);
    if (!name.isEmpty())
        l->setObjectName(name);
    return l;
}

// Sizes are in pixels, not points, because the text has to fit rows and cells whose heights are
// fixed in pixels.
QFont pixelFont(int px, int weight = QFont::Normal, bool italic = false)
{
    QFont f;
    f.setPixelSize(px);
    f.setWeight(QFont::Weight(weight));
    f.setItalic(italic);
    return f;
}

// A list with a tick beside its first line: the active programmes.
QIcon listWithTickIcon(const QColor &color)
{
    // Drawn at 48 px and scaled down by the icon: on the 24 px app bar button the 4 px pen comes
    // out as a 2 px line.
    QPixmap pm(48, 48);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(6, 14, 26, 14);
    p.drawLine(6, 24, 26, 24);
    p.drawLine(6, 34, 20, 34);
    p.drawPolyline(QPolygon({QPoint(26, 32), QPoint(32, 38), QPoint(42, 26)}));
    return QIcon(pm);
}

// A funnel: choosing what is shown.
QIcon filterIcon(const QColor &color)
{
    QPixmap pm(48, 48);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolygon(QPolygon({QPoint(8, 10), QPoint(40, 10), QPoint(28, 25), QPoint(28, 38), QPoint(20, 42),
                            QPoint(20, 25)}));
    return QIcon(pm);
}

// A radius of half the size turns the square label into a disc: 12 px gives a radius of 6. The
// parent may be null when the caller places the dot later, as the legend does. An invalid border
// colour, the default, means no outline.
QWidget *dot(const QColor &color, int size, QWidget *parent, const QColor &border = QColor())
{
    auto *d = new QLabel(parent);
    d->setFixedSize(size, size);
    QString style = QStringLiteral("background:%1; border-radius:%2px;").arg(cssColor(color)).arg(size / 2);
    if (border.isValid())
        style += QStringLiteral("border:1px solid %1;").arg(border.name());
    d->setStyleSheet(style);
    return d;
}

// ---------------------------------------------------------------- table

struct GridRow
{
    // One task type gives a Type row, followed by a Manual and a Programme row when it has such
    // works in the year. The kind decides the height, the ground and the way a cell is painted.
    enum Kind { Type, Manual, Programme };
    Kind kind = Type;
    QString typeUuid;
    QString label;
    QColor colour;
    // Both arrays are indexed by month - 1. They are separate because a count of zero does not
    // mean a dead cell: a Type row with nothing done but two works planned in May has counts[4] =
    // 0 and enabled[4] = true.
    std::array<int, 12> counts{};
    std::array<bool, 12> enabled{};

    // The heights leave room for what paintCell draws in them: a circle 26 px across in a Type
    // row, a pill 20 px high in a Manual row and a circle 18 px across in a Programme row. Change
    // both together.
    int height() const { return kind == Type ? 38 : kind == Manual ? 24 : 22; }
    QColor background() const
    {
        // The manual tint is the same for all task types, while a programme row takes a trace of
        // its type's colour. A Type row stays transparent and shows the white already painted
        // below it.
        if (kind == Manual)
            return withAlpha(QColor(0xFF, 0xF3, 0xE0), 0.35);
        if (kind == Programme)
            return withAlpha(colour, 0.03);
        return Qt::transparent;
    }
    // These words are keys, not display text: they go into the "cells" and "rows" properties of
    // the grid, so renaming one changes what a reader of those properties finds.
    QString kindName() const
    {
        return kind == Type ? QStringLiteral("type") : kind == Manual ? QStringLiteral("manual")
                                                                      : QStringLiteral("programme");
    }
};

// Both halves of a table take their height from this sum. A type with both sub-rows gives 32 + 38
// + 24 + 22 = 116 px.
int tableHeight(const QList<GridRow> &rows)
{
    int h = kHeaderHeight;
    for (const GridRow &r : rows)
        h += r.height();
    return h;
}

// Shared by both halves so that tints and horizontal lines run on from the first column into the
// months. Call it after the white fill, since the row tints are translucent, and before any text,
// which it would cover.
void paintRowGround(QPainter &p, const QList<GridRow> &rows, int width)
{
    int y = kHeaderHeight;
    p.fillRect(QRect(0, 0, width, kHeaderHeight), QColor(0xF5, 0xF5, 0xF5));
    p.setPen(QPen(kGridLine, 1));
    p.drawLine(0, kHeaderHeight - 1, width, kHeaderHeight - 1);
    for (const GridRow &r : rows) {
        p.fillRect(QRect(0, y, width, r.height()), r.background());
        y += r.height();
        p.setPen(QPen(kGridLine, 1));
        // The line takes the last pixel of the row it closes, which is why the month cells are one
        // pixel shorter than their row.
        p.drawLine(0, y - 1, width, y - 1);
    }
}

// The fixed first column of a table: the task types and their sub-rows.
class TypeColumn : public QWidget
{
public:
    TypeColumn(QList<GridRow> rows, QWidget *parent) : QWidget(parent), m_rows(std::move(rows))
    {
        // Reads m_rows, not the parameter, which the initialiser list has already emptied by
        // moving it.
        setFixedSize(kFirstColumn, tableHeight(m_rows));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(rect(), Qt::white);
        paintRowGround(p, m_rows, width());
        int y = kHeaderHeight;
        for (const GridRow &r : m_rows) {
            const QRect row(0, y, width(), r.height());
            if (r.kind == GridRow::Type) {
                p.setPen(Qt::NoPen);
                p.setBrush(r.colour);
                p.drawEllipse(QRectF(10, row.center().y() - 4.0, 9, 9));
                p.setFont(pixelFont(12, QFont::Medium));
                p.setPen(QColor(0x21, 0x21, 0x21));
                // The text starts at 25, clear of the dot that spans 10 to 19, and stops 6 px
                // short of the edge. That leaves 109 px, and a longer type name is cut with an
                // ellipsis.
                const QRect text = row.adjusted(25, 0, -6, 0);
                p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                           p.fontMetrics().elidedText(r.label, Qt::ElideRight, text.width()));
            } else {
                p.setFont(pixelFont(10, QFont::Normal, true));
                p.setPen(r.kind == GridRow::Manual ? kOrange : withAlpha(r.colour, 0.7));
                // Sub-row labels are short fixed texts, so they are drawn without cutting.
                p.drawText(row.adjusted(22, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft, r.label);
            }
            y += r.height();
        }
        p.setPen(QPen(kGridLine, 1));
        p.drawLine(width() - 1, 0, width() - 1, height());
    }

private:
    QList<GridRow> m_rows;
};

// The twelve month columns of a table, drawn rather than built from cell
// widgets: thirty years of a busy tree would otherwise be tens of thousands
// of widgets. A tap on an enabled cell reports its row and month.
class MonthGrid : public QWidget
{
public:
    using Tap = std::function<void(const GridRow &row, int month)>;

    // `highlightedMonth` runs from 1 to 12, or is 0 when no month is to stand out. The rows are
    // copied in and stay unchanged afterwards, so the fixed size and the "cells" property set here
    // remain true for the grid's life.
    MonthGrid(QList<GridRow> rows, int highlightedMonth, Tap onTap, QWidget *parent)
        : QWidget(parent), m_rows(std::move(rows)), m_highlighted(highlightedMonth), m_onTap(std::move(onTap))
    {
        setFixedSize(12 * kMonthColumn, tableHeight(m_rows));
        // Without tracking, move events would come only while a button is held, and the hand
        // cursor would not follow the pointer over the cells.
        setMouseTracking(true);
        // What each cell shows, for whoever inspects the table.
        QStringList cells;
        // Cells that cannot be tapped are left out. An entry reads kind:uuid:month=count, so a
        // Type row with two works done in March gives "type:<uuid>:3=2", and one with only planned
        // works there ends in "3=0".
        for (const GridRow &r : m_rows)
            for (int m = 1; m <= 12; ++m)
                if (r.enabled[m - 1])
                    cells.append(QStringLiteral("%1:%2:%3=%4").arg(r.kindName(), r.typeUuid).arg(m).arg(r.counts[m - 1]));
        setProperty("cells", cells);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(rect(), Qt::white);
        paintRowGround(p, m_rows, width());
        // Months count from 1 here and a highlight of 0 matches none of them. The cell stops one
        // pixel above the header's bottom so that the blue ground does not hide the line drawn
        // there.
        for (int m = 1; m <= 12; ++m) {
            const QRect cell((m - 1) * kMonthColumn, 0, kMonthColumn, kHeaderHeight - 1);
            const bool current = m == m_highlighted;
            if (current)
                p.fillRect(cell, QColor(0xE3, 0xF2, 0xFD));
            p.setFont(pixelFont(11, current ? QFont::Bold : QFont::Normal));
            p.setPen(current ? QColor(0x19, 0x76, 0xD2) : QColor(0x75, 0x75, 0x75));
            p.drawText(cell, Qt::AlignCenter, SuiviSoinsModel::monthShortName(m));
        }
        int y = kHeaderHeight;
        for (const GridRow &r : m_rows) {
            for (int m = 1; m <= 12; ++m) {
                const QRect cell((m - 1) * kMonthColumn, y, kMonthColumn, r.height() - 1);
                paintCell(p, r, cell, r.counts[m - 1]);
            }
            y += r.height();
        }
        // The vertical lines come last so that the header highlight cannot cover them. Only the
        // eleven inner borders are drawn; the card gives the outer edge.
        p.setPen(QPen(kGridLine, 1));
        for (int m = 1; m < 12; ++m)
            p.drawLine(m * kMonthColumn, 0, m * kMonthColumn, height());
    }

    void mouseMoveEvent(QMouseEvent *event) override
    {
        // hit() returns no row for the header and for cells with nothing behind them, so the hand
        // appears exactly where a release would open something.
        setCursor(hit(event->position().toPoint()).first ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        // The cell is taken from where the button is released. The row passed on belongs to
        // m_rows, so the callback may read it during the call but must copy what it wants to keep.
        const auto [row, month] = hit(event->position().toPoint());
        if (row && m_onTap)
            m_onTap(*row, month);
    }

private:
    // Turns a point into a row and a month from 1 to 12, or {nullptr, 0} for the header, outside
    // the table and for a cell that is not enabled. The pointer leads into m_rows and lasts as
    // long as the grid.
    std::pair<const GridRow *, int> hit(const QPoint &pos) const
    {
        // The check for a negative x has to come before the division: integer division rounds
        // towards zero, so x = -5 would otherwise count as January.
        if (pos.x() < 0 || pos.y() < kHeaderHeight)
            return {nullptr, 0};
        // x = 85 gives 85 / 40 + 1 = 3, March; x = 480, just past the last column, gives 13 and is
        // refused below.
        const int month = pos.x() / kMonthColumn + 1;
        if (month > 12)
            return {nullptr, 0};
        // Walks down the rows because their heights differ. With a Type row on top of a Manual
        // row, y = 75 is past 32 + 38 = 70 but before 94, so it falls in the Manual row. The walk
        // must use the same heights as the painting.
        int y = kHeaderHeight;
        for (const GridRow &r : m_rows) {
            if (pos.y() < y + r.height())
                return r.enabled[month - 1] ? std::pair{&r, month} : std::pair<const GridRow *, int>{nullptr, 0};
            y += r.height();
        }
        return {nullptr, 0};
    }

    static void paintCell(QPainter &p, const GridRow &r, const QRect &cell, int count)
    {
        // The centre is taken in floating point: for a 40 px wide cell at x = 0 it is 20, where
        // QRect::center() would give 19 and set the circles slightly to the left.
        const QPointF c = QRectF(cell).center();
        const QString n = QString::number(count);
        if (r.kind == GridRow::Type) {
            // A zero in a Type row is shown as a dash and the cell may still be tapped for its
            // planned works. Sub-rows leave their zero cells blank.
            if (count == 0) {
                p.setFont(pixelFont(12));
                p.setPen(kGridLine);
                p.drawText(cell, Qt::AlignCenter, QStringLiteral("—"));
                return;
            }
            p.setPen(QPen(withAlpha(r.colour, 0.55), 1.5));
            p.setBrush(withAlpha(r.colour, 0.12));
            p.drawEllipse(c, 13, 13);
            p.setFont(pixelFont(11, QFont::Bold));
            p.setPen(r.colour);
            p.drawText(cell, Qt::AlignCenter, n);
        } else if (r.kind == GridRow::Manual) {
            if (count == 0)
                return;
            // The pill is 34 by 20 px around the centre. The calendar takes 10 px starting 4 px
            // from the left, and the number is centred in the 17 px that remain between the two
            // insets below.
            const QRectF pill(c.x() - 17, c.y() - 10, 34, 20);
            p.setPen(QPen(QColor(0xFF, 0xB7, 0x4D), 1.2));
            p.setBrush(QColor(0xFF, 0xF3, 0xE0));
            p.drawRoundedRect(pill, 10, 10);
            LineIcons::calendar(kOrange).paint(&p, QRect(int(pill.left()) + 4, int(c.y()) - 5, 10, 10));
            p.setFont(pixelFont(10, QFont::Bold));
            p.setPen(kOrange);
            p.drawText(pill.adjusted(14, 0, -3, 0), Qt::AlignCenter, n);
        } else {
            if (count == 0)
                return;
            p.setPen(QPen(withAlpha(r.colour, 0.35), 1.5));
            p.setBrush(withAlpha(r.colour, 0.06));
            p.drawEllipse(c, 9, 9);
            p.setFont(pixelFont(11, QFont::Medium));
            p.setPen(withAlpha(r.colour, 0.7));
            p.drawText(cell, Qt::AlignCenter, n);
        }
    }

    QList<GridRow> m_rows;
    int m_highlighted;
    Tap m_onTap;
};

// Scrolls its table sideways only, and is exactly as tall as the table plus
// a scroll bar when the width runs short.
class SideScroll : public QScrollArea
{
public:
    // setWidget hands `content` over to the scroll area, so m_content stays valid as long as this
    // object. The content must have its final size already, because the height is worked out from
    // it here.
    SideScroll(QWidget *content, QWidget *parent) : QScrollArea(parent), m_content(content)
    {
        setWidget(content);
        setWidgetResizable(false);
        setFrameShape(QFrame::NoFrame);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        // In a narrow window the grid may shrink to three visible months, 120 px, and the others
        // are reached by scrolling.
        setMinimumWidth(kMonthColumn * 3);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // Passing the content's own width starts the area without room for a scroll bar; the first
        // resize corrects that if the space is smaller.
        fitHeight(content->width());
    }
    QSize sizeHint() const override { return QSize(m_content->width(), height()); }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QScrollArea::resizeEvent(event);
        // Setting a height inside a resize event causes another one, but the result depends on the
        // width alone, so the second pass asks for the same height and the exchange ends.
        fitHeight(width());
    }

private:
    void fitHeight(int available)
    {
        // With 300 px for a 480 px grid the bar's height is added below the table; without it the
        // bar would cover the last row, which cannot be scrolled into view since vertical
        // scrolling is off.
        const int bar = available < m_content->width() ? horizontalScrollBar()->sizeHint().height() : 0;
        setFixedHeight(m_content->height() + bar);
    }
    QWidget *m_content;
};

// ---------------------------------------------------------------- sheets

QWidget *sectionHeader(const QString &title, int count, const QColor &colour, const QString &name, QWidget *parent)
{
    auto *w = new QWidget(parent);
    auto *row = new QHBoxLayout(w);
    row->setContentsMargins(0, 10, 0, 4);
    row->setSpacing(8);
    row->addWidget(label(title, w, QStringLiteral("color:%1; font-size:13px; font-weight:600;").arg(colour.name())));
    // `name` goes on the count badge, not on the whole header, so the number can be found by its
    // object name. The badge's ground is the section's colour at 12 %.
    auto *badge = label(QString::number(count), w,
                        QStringLiteral("background:%1; color:%2; font-size:12px; font-weight:bold;"
                                       "border-radius:8px; padding:1px 8px;")
                            .arg(cssColor(withAlpha(colour, 0.12)), colour.name()),
                        name);
    row->addWidget(badge);
    row->addStretch(1);
    return w;
}

// Both style arguments are joined to further declarations, so `chipStyle` has to end with a
// semicolon. An invalid date gives an empty chip, because QDate::toString returns an empty string
// for it.
QWidget *tile(const QDate &date, const QString &chipStyle, const QString &title, const QString &titleStyle,
              const std::optional<QString> &comment, const QString &name, QWidget *parent)
{
    auto *w = new QWidget(parent);
    w->setObjectName(name);
    auto *row = new QHBoxLayout(w);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(10);
    auto *chip = label(date.toString(QStringLiteral("dd/MM")), w,
                       chipStyle + QStringLiteral("font-size:12px; font-weight:600; border-radius:6px;"
                                                  "padding:3px 8px;"),
                       QStringLiteral("tileDate"));
    row->addWidget(chip, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *titleLabel = label(title, w, QStringLiteral("font-size:13px;") + titleStyle, QStringLiteral("tileTitle"));
    titleLabel->setWordWrap(true);
    texts->addWidget(titleLabel);
    // An absent comment and one made of spaces both add no line. The text shown is the original,
    // not the trimmed one.
    if (comment && !comment->trimmed().isEmpty()) {
        auto *c = label(*comment, w, QStringLiteral("color:#00796B; font-size:12px; font-style:italic;"),
                        QStringLiteral("tileComment"));
        c->setWordWrap(true);
        texts->addWidget(c);
    }
    row->addLayout(texts, 1);
    return w;
}

QLabel *emptyRow(const QString &text, QWidget *parent)
{
    auto *l = label(text, parent, QStringLiteral("color:#9E9E9E; font-size:13px; font-style:italic;"),
                    QStringLiteral("emptySection"));
    l->setContentsMargins(0, 2, 0, 4);
    return l;
}

// A scroll area inside a sheet shows the sheet's own ground.
void seeThrough(QScrollArea *scroll)
{
    // Call this after setWidget: QScrollArea turns on the background fill of the widget it is
    // given, and that is what has to be undone here. Called earlier, it would find no widget and
    // the content would be opaque.
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    if (scroll->widget())
        scroll->widget()->setAutoFillBackground(false);
}

// Grows a sheet while its list is scrolled on past its end, up to `most` of
// the window, and shrinks it while scrolled back past the top, down to
// `least`: the list follows the wheel once the sheet has reached its size.
class SheetWheel : public QObject
{
public:
    // The three fractions are parts of the window's height, with `least` <= `share` <= `most`. The
    // object belongs to the sheet, so nobody has to keep or delete it.
    SheetWheel(OverlayDialog *sheet, QScrollArea *scroll, double share, double least, double most)
        : QObject(sheet), m_sheet(sheet), m_scroll(scroll), m_viewport(scroll->viewport()), m_share(share),
          m_least(least), m_most(most)
    {
        apply();
        m_viewport->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Only the pointer is compared: the filter also sees the viewport's
        // last events while the scroll area is being destroyed.
        if (watched != m_viewport || event->type() != QEvent::Wheel)
            return false;
        // A negative angle is a turn towards the end of the list. A purely sideways turn gives 0,
        // meets neither condition and is left to the scroll area.
        const int dy = static_cast<QWheelEvent *>(event)->angleDelta().y();
        QScrollBar *bar = m_scroll->verticalScrollBar();
        const double step = 0.08;
        // The sheet grows before the list moves, and only if the content does not fit already.
        // From 0.5 it passes 0.58, 0.66, 0.74 and 0.82, then stops at 0.85, so five turns open it
        // fully.
        if (dy < 0 && m_share < m_most && bar->maximum() > 0) {
            m_share = std::min(m_most, m_share + step);
        } else if (dy > 0 && m_share > m_least && bar->value() == 0) {
            // Shrinking waits until the list is back at its top. From 0.5 the steps are 0.42, 0.34
            // and then 0.3, where the limit cuts the last step short.
            m_share = std::max(m_least, m_share - step);
        } else {
            return false;
        }
        apply();
        // The turn is used up by the change of size; passing it on would scroll the list as well.
        return true;
    }

private:
    void apply()
    {
        // The sizer holds a copy of the number, so changing m_share has no effect on the panel
        // until apply() hands over a new sizer. The floor of 220 px matters in low windows: 30 %
        // of 600 px would be 180.
        const double share = m_share;
        m_sheet->setPanelSizer([share](QSize window) {
            return QSize(window.width(), std::max(220, int(window.height() * share)));
        });
    }
    OverlayDialog *m_sheet;
    QScrollArea *m_scroll;
    QObject *m_viewport;
    double m_share;
    double m_least;
    double m_most;
};

// A bottom sheet opening at half the window, whose content scrolls and can
// take between 30 % and 85 % of the window; returns the layout to fill.
QVBoxLayout *scrollingSheet(OverlayDialog *sheet)
{
    sheet->setPlacement(OverlayDialog::Placement::BottomSheet);
    auto *outer = new QVBoxLayout(sheet->panel());
    outer->setContentsMargins(0, 12, 0, 0);
    auto *scroll = new QScrollArea(sheet->panel());
    scroll->setObjectName(QStringLiteral("sheetScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget(scroll);
    // Its parent widget is the scrolled content, which callers get back through parentWidget() to
    // use as the parent of what they add.
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(20, 8, 20, 20);
    layout->setSpacing(4);
    scroll->setWidget(content);
    seeThrough(scroll);
    outer->addWidget(scroll);
    new SheetWheel(sheet, scroll, 0.5, 0.3, 0.85);
    return layout;
}

QPushButton *outlinedButton(const QString &text, const QString &name, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    // Push buttons in a dialog are auto-default unless told otherwise, and Return could then press
    // one that the user did not choose.
    b->setAutoDefault(false);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color:%1; border:1px solid %1;"
                                    "border-radius:16px; padding:6px 14px; }"
                                    "QPushButton:hover { background:%2; }")
                         .arg(AppTheme::primary.darker(130).name(), cssColor(withAlpha(AppTheme::primary, 0.1))));
    return b;
}

} // namespace

// ---------------------------------------------------------------- screen

SuiviSoinsScreen::SuiviSoinsScreen(Bonsai bonsai, QWidget *parent)
    : ScreenPage(QStringLiteral("Suivi - ") + bonsai.nom(), parent), m_bonsai(std::move(bonsai))
{
    // The title could still use `bonsai` although m_bonsai takes it by move, because a base class
    // is initialised before the members.
    setObjectName(QStringLiteral("suiviSoinsScreen"));
    // Without a focus policy the page would not take the keyboard focus itself, and keyPressEvent
    // needs it for F5 and Ctrl+R.
    setFocusPolicy(Qt::StrongFocus);

    m_programsButton = new QToolButton(this);
    m_programsButton->setObjectName(QStringLiteral("activeProgramsButton"));
    m_programsButton->setToolTip(QStringLiteral("Programmes actifs"));
    m_programsButton->setAccessibleName(m_programsButton->toolTip());
    m_programsButton->setIcon(listWithTickIcon(Qt::white));
    m_programsButton->setIconSize(QSize(24, 24));
    m_programsButton->setAutoRaise(true);
    // Stays hidden until _rebuild knows from the model whether an active link exists.
    m_programsButton->setVisible(false);
    connect(m_programsButton, &QToolButton::clicked, this, &SuiviSoinsScreen::_showActiveProgramsSheet);
    addAppBarAction(m_programsButton);

    auto *layout = new QVBoxLayout(body());
    layout->setContentsMargins(0, 0, 0, 0);
    // Two pages: one for waiting and for a failed first read, one for the content. The first page
    // added is the current one, so the waiting page shows until _rebuild switches.
    m_stack = new QStackedWidget(body());
    layout->addWidget(m_stack);

    auto *waiting = new QWidget(m_stack);
    auto *waitingLayout = new QVBoxLayout(waiting);
    auto *spinner = new QProgressBar(waiting);
    spinner->setObjectName(QStringLiteral("suiviLoading"));
    // An empty range makes the bar a busy indicator without a percentage.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedWidth(160);
    m_status = label(QString(), waiting, QStringLiteral("color:#C62828; font-size:14px;"),
                     QStringLiteral("suiviError"));
    m_status->setWordWrap(true);
    m_status->setAlignment(Qt::AlignCenter);
    m_status->setVisible(false);
    waitingLayout->addStretch(1);
    waitingLayout->addWidget(spinner, 0, Qt::AlignHCenter);
    waitingLayout->addWidget(m_status);
    waitingLayout->addStretch(1);
    m_stack->addWidget(waiting);

    m_scroll = new QScrollArea(m_stack);
    m_scroll->setObjectName(QStringLiteral("suiviScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The pointer is kept so that eventFilter can recognise the viewport by comparison alone,
    // without asking m_scroll for it at each event.
    m_scrollViewport = m_scroll->viewport();
    m_scrollViewport->installEventFilter(this);
    m_stack->addWidget(m_scroll);

    // The page shows its spinner first; the reads follow once it is drawn.
    QTimer::singleShot(0, this, &SuiviSoinsScreen::_loadData);
}

void SuiviSoinsScreen::_loadData()
{
    // The read goes into a local model, so a failure leaves m_model and the page built from it as
    // they were.
    SuiviSoinsModel loaded;
    try {
        loaded = SuiviSoinsModel::load(m_bonsai.uuid());
    } catch (const std::exception &e) {
        const QString message = QStringLiteral("Erreur : ") + errorText(e);
        Log::dev(QStringLiteral("⚠️ Suivi des soins de %1 illisible : %2").arg(m_bonsai.uuid(), errorText(e)));
        // Once a page has been shown, an error appears over it and the old data stays readable.
        // Before that there is nothing to keep, so the message takes the spinner's place; a later
        // reload that succeeds still leads to the content page.
        if (m_loaded) {
            showErrorSnackBar(this, message);
        } else {
            findChild<QProgressBar *>(QStringLiteral("suiviLoading"))->setVisible(false);
            m_status->setText(message);
            m_status->setVisible(true);
        }
        return;
    }
    m_model = std::move(loaded);
    // The order counts: the merge has to run on the new model, and it receives the years that were
    // shown until now. On the first load that set is the member's initial value.
    m_visibleYears = m_model.mergeVisibleYears(m_visibleYears);
    m_loaded = true;
    _rebuild();
}

// Deletes the old page's widgets at once, so it must not be called directly from a signal of one
// of them. The sheets that lead here are children of the screen and survive the change.
void SuiviSoinsScreen::_rebuild()
{
    // The position has to be read before the old page is taken out. On the first build there is no
    // page yet and the view starts at the top.
    const int scrollTo = m_scroll->widget() ? m_scroll->verticalScrollBar()->value() : 0;
    m_programsButton->setVisible(m_model.hasActiveLink());
    // The old page goes before the new one is built: each deleted widget
    // searches the queue of posted events, which the new widgets fill.
    delete m_scroll->takeWidget();

    // Built without a parent and given to the scroll area when it is complete; setWidget then
    // takes ownership.
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("suiviContent"));
    auto *outer = new QHBoxLayout(content);
    outer->setContentsMargins(16, 12, 16, 24);
    auto *column = new QWidget(content);
    column->setMaximumWidth(900);
    outer->addStretch(0);
    outer->addWidget(column, 1);
    outer->addStretch(0);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);

    layout->addWidget(_buildVisibleYearsCard(column));
    // m_visibleYears is a set without a useful order, so the years are copied into a list and
    // sorted with the latest first.
    QList<int> years(m_visibleYears.begin(), m_visibleYears.end());
    std::sort(years.begin(), years.end(), std::greater<int>());
    for (int year : years)
        layout->addWidget(_buildYearBlock(year, column));
    if (m_model.hasEntries(years))
        layout->addWidget(_buildLegend(column));
    layout->addStretch(1);

    m_scroll->setWidget(content);
    m_stack->setCurrentWidget(m_scroll);
    // The scroll bar's range follows the layout of the new page, which has not happened yet, and a
    // value set now would be cut to the old range. The guard covers a screen closed before the
    // timer fires.
    QTimer::singleShot(0, m_scroll, [scroll = QPointer<QScrollArea>(m_scroll), scrollTo] {
        if (scroll)
            scroll->verticalScrollBar()->setValue(scrollTo);
    });
}

QWidget *SuiviSoinsScreen::_buildVisibleYearsCard(QWidget *parent)
{
    auto *card = new QWidget(parent);
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto *button = outlinedButton(QStringLiteral("Années affichées"), QStringLiteral("visibleYearsButton"), card);
    button->setIcon(filterIcon(AppTheme::primary.darker(130)));
    connect(button, &QPushButton::clicked, this, &SuiviSoinsScreen::_showVisibleYearsSheet);
    layout->addWidget(button, 0, Qt::AlignLeft);
    layout->addWidget(label(SuiviSoinsModel::visibleYearsText(m_visibleYears), card,
                            QStringLiteral("color:#616161; font-size:12px;"), QStringLiteral("visibleYearsLabel")));
    return card;
}

QWidget *SuiviSoinsScreen::_buildYearBlock(int year, QWidget *parent)
{
    // The three groupings are worked out once per year and passed by reference to the banner and
    // the sections, so the totals and the tables come from the same figures.
    const auto done = m_model.doneGroupedForYear(year);
    const auto manual = m_model.manualPlannedGroupedForYear(year);
    const auto programme = m_model.plannedGroupedForYear(year);
    const QStringList categories = SuiviSoinsModel::presentCategories(done, manual, programme);

    auto *block = new QWidget(parent);
    block->setObjectName(QStringLiteral("yearBlock_%1").arg(year));
    auto *layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, 8, 0, 0);
    layout->setSpacing(10);

    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(label(QString::number(year), block, QStringLiteral("font-size:22px; font-weight:bold;"),
                            QStringLiteral("yearTitle")));
    if (year == SuiviSoinsModel::currentYear())
        header->addWidget(label(QStringLiteral("Année courante"), block,
                                QStringLiteral("background:#E3F2FD; border:1px solid #BBDEFB; color:#1976D2;"
                                               "font-size:11px; font-weight:600; border-radius:10px;"
                                               "padding:2px 8px;"),
                                QStringLiteral("currentYearPill")));
    header->addStretch(1);
    layout->addLayout(header);

    layout->addWidget(_buildSummaryBanner(year, done, manual, programme, categories, block));
    // Without categories the loop below adds nothing, so the card stands where the tables would
    // be. The banner above it is still built, with totals of zero or whatever the groupings hold.
    if (categories.isEmpty())
        layout->addWidget(_buildEmptyYearCard(year, block));
    for (const QString &category : categories)
        layout->addWidget(_buildCategorySection(year, category, done, manual, programme, block));
    return block;
}

QWidget *SuiviSoinsScreen::_buildSummaryBanner(int year, const SuiviGrouping<Travail> &done,
                                               const SuiviGrouping<Travail> &manual,
                                               const SuiviGrouping<Entry> &programme, const QStringList &categories,
                                               QWidget *parent)
{
    auto *banner = new QFrame(parent);
    banner->setObjectName(QStringLiteral("summaryBanner"));
    banner->setStyleSheet(QStringLiteral("QFrame#summaryBanner { background:%1; border-radius:12px; }")
                              .arg(cssColor(withAlpha(AppTheme::primary, 0.07))));
    auto *row = new QHBoxLayout(banner);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(12);
    auto *leaf = new QLabel(banner);
    leaf->setPixmap(LineIcons::grass(AppTheme::primary).pixmap(24, 24));
    row->addWidget(leaf, 0, Qt::AlignTop);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(8);
    auto *counts = new QWidget(banner);
    auto *countsFlow = new FlowLayout(counts, 14, 4);
    countsFlow->setContentsMargins(0, 0, 0, 0);
    // The year is part of these object names because several banners can be on the page together.
    countsFlow->addWidget(label(SuiviSoinsModel::doneCountText(done.total()), counts,
                                QStringLiteral("font-weight:bold; font-size:14px;"),
                                QStringLiteral("summaryDone_%1").arg(year)));
    countsFlow->addWidget(label(SuiviSoinsModel::manualCountText(manual.total()), counts,
                                QStringLiteral("color:#EF6C00; font-size:13px;"),
                                QStringLiteral("summaryManual_%1").arg(year)));
    countsFlow->addWidget(label(SuiviSoinsModel::programmeCountText(programme.total()), counts,
                                QStringLiteral("color:#757575; font-size:13px; font-style:italic;"),
                                QStringLiteral("summaryProgramme_%1").arg(year)));
    texts->addWidget(counts);

    if (!categories.isEmpty()) {
        auto *pills = new QWidget(banner);
        auto *pillsFlow = new FlowLayout(pills, 8, 6);
        pillsFlow->setContentsMargins(0, 0, 0, 0);
        for (const QString &category : categories) {
            auto *pill = new QFrame(pills);
            pill->setObjectName(QStringLiteral("summaryPill_%1").arg(category));
            // The selector names the pill itself, so the white ground and the rounding do not pass
            // down to the dot and the text inside. The category therefore becomes part of a style
            // sheet identifier and must be usable as one.
            pill->setStyleSheet(QStringLiteral("QFrame#%1 { background:white; border-radius:12px; }")
                                    .arg(pill->objectName()));
            auto *pillRow = new QHBoxLayout(pill);
            pillRow->setContentsMargins(8, 3, 10, 3);
            pillRow->setSpacing(6);
            pillRow->addWidget(dot(SuiviSoinsModel::categoryColor(category), 8, pill));
            pillRow->addWidget(label(SuiviSoinsModel::summaryPillText(category, done.count(category),
                                                                      manual.count(category),
                                                                      programme.count(category)),
                                     pill, QStringLiteral("color:#616161; font-size:12px;"),
                                     QStringLiteral("summaryPillText")));
            pillsFlow->addWidget(pill);
        }
        texts->addWidget(pills);
    }
    row->addLayout(texts, 1);
    return banner;
}

QWidget *SuiviSoinsScreen::_buildEmptyYearCard(int year, QWidget *parent)
{
    auto *card = new QFrame(parent);
    card->setObjectName(QStringLiteral("emptyYearCard"));
    card->setStyleSheet(QStringLiteral("QFrame#emptyYearCard { background:white; border:1px solid #E0E0E0;"
                                       "border-radius:12px; }"));
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(16, 20, 16, 20);
    layout->setSpacing(6);
    auto *icon = new QLabel(card);
    icon->setPixmap(LineIcons::barChart(QColor(0xBD, 0xBD, 0xBD)).pixmap(36, 36));
    layout->addWidget(icon, 0, Qt::AlignHCenter);
    auto *title = label(QStringLiteral("Aucune donnée pour %1").arg(year), card,
                        QStringLiteral("color:#757575; font-size:15px; font-weight:600;"),
                        QStringLiteral("emptyYearTitle"));
    layout->addWidget(title, 0, Qt::AlignHCenter);
    auto *hint = label(QStringLiteral("Complétez des travaux ou appliquez un programme de soins."), card,
                       QStringLiteral("color:#9E9E9E; font-size:13px;"));
    // The hint is added across the card's full width, unlike the icon and the title, so it can
    // wrap; its text has to be centred separately.
    hint->setWordWrap(true);
    hint->setAlignment(Qt::AlignCenter);
    layout->addWidget(hint);
    return card;
}

QWidget *SuiviSoinsScreen::_buildCategorySection(int year, const QString &category,
                                                 const SuiviGrouping<Travail> &done,
                                                 const SuiviGrouping<Travail> &manual,
                                                 const SuiviGrouping<Entry> &programme, QWidget *parent)
{
    auto *section = new QWidget(parent);
    section->setObjectName(QStringLiteral("categorySection_%1_%2").arg(year).arg(category));
    auto *layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 4, 0, 0);
    layout->setSpacing(8);

    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    auto *bar = new QLabel(section);
    bar->setFixedSize(4, 20);
    bar->setStyleSheet(QStringLiteral("background:%1; border-radius:2px;")
                           .arg(SuiviSoinsModel::categoryColor(category).name()));
    header->addWidget(bar);
    header->addWidget(label(SuiviSoinsModel::categoryLabel(category), section,
                            QStringLiteral("font-size:15px; font-weight:bold;")));
    header->addStretch(1);
    layout->addLayout(header);

    // Each pointer is null when its grouping lacks the category, and the type lookups below can be
    // null in the same way. They lead into the caller's groupings, so they serve for this build
    // and must not be kept by a widget or a callback.
    const auto *doneCat = done.category(category);
    const auto *manualCat = manual.category(category);
    const auto *progCat = programme.category(category);
    QList<GridRow> rows;
    for (const auto &t : SuiviSoinsModel::tableTypes(category, done, manual, programme)) {
        const TacheType type = m_model.resolveTacheType(t.uuid);
        const QColor colour = SuiviSoinsModel::tacheTypeColor(type);
        const auto *d = doneCat ? doneCat->type(t.uuid) : nullptr;
        const auto *m = manualCat ? manualCat->type(t.uuid) : nullptr;
        const auto *p = progCat ? progCat->type(t.uuid) : nullptr;
        // The arrays are not named in these initialisers and therefore start at zero and false.
        GridRow typeRow{GridRow::Type, t.uuid, type.libelle(), colour};
        GridRow manualRow{GridRow::Manual, t.uuid, QStringLiteral("↳ manuel"), colour};
        GridRow progRow{GridRow::Programme, t.uuid, QStringLiteral("↳ programme"), colour};
        for (int month = 1; month <= 12; ++month) {
            // value() returns an empty list for a month without an entry, so a gap counts as zero
            // and nothing is inserted into the map.
            const int nd = d ? int(d->months.value(month).size()) : 0;
            const int nm = m ? int(m->months.value(month).size()) : 0;
            const int np = p ? int(p->months.value(month).size()) : 0;
            typeRow.counts[month - 1] = nd;
            // The Type row answers for all three kinds: with nd = 0, nm = 2 and np = 0 its cell
            // shows a dash, yet a tap on it opens the detail with the two manual works.
            typeRow.enabled[month - 1] = nd + nm + np > 0;
            manualRow.counts[month - 1] = nm;
            manualRow.enabled[month - 1] = nm > 0;
            progRow.counts[month - 1] = np;
            progRow.enabled[month - 1] = np > 0;
        }
        rows.append(typeRow);
        // A sub-row depends on the type being present in that grouping for the year, not on a
        // given month, so it may have many blank cells.
        if (m)
            rows.append(manualRow);
        if (p)
            rows.append(progRow);
    }

    const QDate today = Clock::today();
    // Months start at 1, so 0 leaves the other years without a highlighted column.
    const int highlighted = year == today.year() ? today.month() : 0;
    QPointer<SuiviSoinsScreen> self(this);
    // The year and the category are captured by value, since the callback outlives this method.
    // The row's kind is not looked at: a tap on a sub-row opens the same sheet as one on the type
    // above it.
    auto onTap = [self, year, category](const GridRow &row, int month) {
        if (!self)
            return;
        const SuiviSoinsModel &model = self->m_model;
        // Read again from the model: the grid holds counts, not the works.
        const auto d = model.doneGroupedForYear(year);
        const auto m = model.manualPlannedGroupedForYear(year);
        const auto p = model.plannedGroupedForYear(year);
        // Finds the cell's works in one grouping and gives an empty list if the category or the
        // type is missing there. It is generic because works and programme entries are different
        // types; the decltype names the list to return in the empty case.
        auto cellOf = [&](const auto &grouping) {
            const auto *c = grouping.category(category);
            const auto *t = c ? c->type(row.typeUuid) : nullptr;
            return t ? t->month(month) : decltype(t->month(month)){};
        };
        self->_showUnifiedDetail(year, model.resolveTacheType(row.typeUuid), month, cellOf(d), cellOf(m), cellOf(p));
    };

    auto *card = new QFrame(section);
    card->setObjectName(QStringLiteral("tableCard"));
    card->setStyleSheet(QStringLiteral("QFrame#tableCard { background:white; border:1px solid #E0E0E0;"
                                       "border-radius:8px; }"));
    auto *cardLayout = new QHBoxLayout(card);
    cardLayout->setContentsMargins(0, 0, 0, 0);
    cardLayout->setSpacing(0);
    // Both halves receive the same rows. If one were given a different list, the labels would no
    // longer stand beside their months.
    auto *first = new TypeColumn(rows, card);
    first->setObjectName(QStringLiteral("typeColumn_%1_%2").arg(year).arg(category));
    auto *grid = new MonthGrid(rows, highlighted, onTap, card);
    grid->setObjectName(QStringLiteral("monthGrid_%1_%2").arg(year).arg(category));
    QStringList rowKeys;
    for (const GridRow &r : rows)
        rowKeys.append(r.kindName() + QLatin1Char(':') + r.typeUuid);
    // Lists the rows from top to bottom as kind:uuid, including those without an enabled cell,
    // which "cells" does not mention.
    grid->setProperty("rows", rowKeys);
    // The labels stay outside the scroll area, so they remain visible while the months move
    // sideways.
    cardLayout->addWidget(first, 0, Qt::AlignTop);
    cardLayout->addWidget(new SideScroll(grid, card), 1, Qt::AlignTop);
    // 140 + 480 px for the two halves and 2 for the card's one-pixel border on the left and right
    // make 622 px. In a wide window the card stops there instead of leaving white space after
    // December.
    card->setMaximumWidth(kFirstColumn + 12 * kMonthColumn + 2);
    layout->addWidget(card, 0, Qt::AlignLeft);
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return section;
}

QWidget *SuiviSoinsScreen::_buildLegend(QWidget *parent)
{
    auto *legend = new QWidget(parent);
    legend->setObjectName(QStringLiteral("suiviLegend"));
    auto *flow = new FlowLayout(legend, 16, 8);
    flow->setContentsMargins(0, 6, 0, 0);
    // Samples are made without a parent and adopted here, so one that is built must also be passed
    // to this function, or nothing would own it.
    auto item = [legend, flow](QWidget *sample, const QString &text) {
        auto *w = new QWidget(legend);
        auto *row = new QHBoxLayout(w);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        sample->setParent(w);
        row->addWidget(sample);
        row->addWidget(label(text, w, QStringLiteral("color:#757575; font-size:11px;")));
        flow->addWidget(w);
    };
    auto *done = label(QStringLiteral("n"), nullptr,
                       QStringLiteral("background:#EEEEEE; border:1px solid #9E9E9E; border-radius:11px;"
                                      "font-size:11px; font-weight:bold; color:#616161;"));
    done->setFixedSize(22, 22);
    done->setAlignment(Qt::AlignCenter);
    item(done, QStringLiteral("Réalisé (n = nombre)"));

    // The manual sample is put together from a frame, an icon and a letter to resemble the pill
    // that paintCell draws. A change of colours there has to be repeated here.
    auto *manual = new QFrame;
    manual->setObjectName(QStringLiteral("legendManual"));
    manual->setStyleSheet(QStringLiteral("QFrame#legendManual { background:#FFF3E0; border:1px solid #FFB74D;"
                                         "border-radius:11px; }"));
    manual->setFixedHeight(22);
    auto *manualRow = new QHBoxLayout(manual);
    manualRow->setContentsMargins(7, 0, 8, 0);
    manualRow->setSpacing(3);
    auto *icon = new QLabel(manual);
    icon->setPixmap(LineIcons::calendar(kOrange).pixmap(11, 11));
    manualRow->addWidget(icon);
    manualRow->addWidget(label(QStringLiteral("n"), manual,
                               QStringLiteral("color:#F57C00; font-size:11px; font-weight:bold;")));
    item(manual, QStringLiteral("Planifié manuellement"));
    item(dot(QColor(0xE0, 0xE0, 0xE0), 12, nullptr, QColor(0x9E, 0x9E, 0x9E)), QStringLiteral("Prévu (programme)"));
    return legend;
}

// ---------------------------------------------------------------- years sheet

void SuiviSoinsScreen::_applyYearSelection(const QSet<int> &selection)
{
    // At least one year stays visible: an empty choice is ignored and the page is left alone.
    // Callers then set their boxes from m_visibleYears again, which puts the last tick back.
    if (selection.isEmpty())
        return;
    m_visibleYears = selection;
    _rebuild();
}

void SuiviSoinsScreen::_showVisibleYearsSheet()
{
    // A child of the screen rather than of the scrolled page, because a choice made in the sheet
    // rebuilds that page while the sheet is open.
    auto *sheet = new OverlayDialog(this);
    sheet->setObjectName(QStringLiteral("visibleYearsSheet"));
    sheet->setPlacement(OverlayDialog::Placement::BottomSheet);
    const QList<int> years = m_model.availableYearsDesc();
    // Counts 44 px per year up to 55 % of the window, then adds 190. In an 800 px window 5 years
    // give 220 + 190 = 410 px; 30 years are held at 440 + 190 = 630 and the list scrolls. In low
    // windows the panel still ends 40 px short of the full height.
    sheet->setPanelSizer([n = int(years.size())](QSize window) {
        const int list = std::min(n * 44, int(window.height() * 0.55));
        return QSize(window.width(), std::min(window.height() - 40, 190 + list));
    });
    auto *layout = new QVBoxLayout(sheet->panel());
    layout->setContentsMargins(20, 18, 20, 12);
    layout->setSpacing(8);
    layout->addWidget(label(QStringLiteral("Années affichées"), sheet->panel(),
                            QStringLiteral("font-size:16px; font-weight:bold;")));
    auto *note = label(QStringLiteral("Inclut les années futures dès qu’un travail manuel y est planifié."),
                       sheet->panel(), QStringLiteral("color:#757575; font-size:12px;"));
    note->setWordWrap(true);
    layout->addWidget(note);

    auto *buttons = new QWidget(sheet->panel());
    auto *flow = new FlowLayout(buttons, 8, 8);
    flow->setContentsMargins(0, 4, 0, 4);
    auto *current = outlinedButton(QStringLiteral("Année courante"), QStringLiteral("currentYearButton"), buttons);
    auto *lastThree = outlinedButton(QStringLiteral("3 dernières années"), QStringLiteral("lastThreeYearsButton"),
                                     buttons);
    auto *all = new QPushButton(QStringLiteral("Tout afficher"), buttons);
    all->setObjectName(QStringLiteral("showAllYearsButton"));
    all->setAutoDefault(false);
    all->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color:%1; padding:6px 10px; }")
                           .arg(AppTheme::primary.darker(130).name()));
    flow->addWidget(current);
    flow->addWidget(lastThree);
    flow->addWidget(all);
    layout->addWidget(buttons);

    auto *scroll = new QScrollArea(sheet->panel());
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *list = new QWidget(scroll);
    auto *listLayout = new QVBoxLayout(list);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(0);
    QList<QPair<int, QCheckBox *>> boxes;
    QPointer<SuiviSoinsScreen> self(this);
    // The handlers of the boxes need this function before the list of boxes is complete, so they
    // share a holder that is filled after the loop. The function stored in it must not capture the
    // holder, or the two would keep each other alive.
    auto syncBoxes = std::make_shared<std::function<void()>>();
    for (int year : years) {
        auto *row = new QWidget(list);
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 4, 0, 4);
        auto *box = new QCheckBox(row);
        box->setObjectName(QStringLiteral("yearCheck_%1").arg(year));
        rowLayout->addWidget(box);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(0);
        texts->addWidget(label(QString::number(year), row, QStringLiteral("font-size:14px;")));
        if (year == SuiviSoinsModel::currentYear())
            texts->addWidget(label(QStringLiteral("Année courante"), row,
                                   QStringLiteral("color:#757575; font-size:12px;")));
        rowLayout->addLayout(texts, 1);
        listLayout->addWidget(row);
        boxes.append({year, box});
        // Uses clicked, not toggled: setChecked in the sync function emits toggled but not
        // clicked, so putting the boxes right does not start another selection.
        connect(box, &QCheckBox::clicked, sheet, [self, year, syncBoxes](bool ticked) {
            if (!self)
                return;
            // Works on a copy, so _applyYearSelection can still refuse the result and leave the
            // current years untouched.
            QSet<int> selection = self->m_visibleYears;
            if (ticked)
                selection.insert(year);
            else
                selection.remove(year);
            self->_applyYearSelection(selection);
            (*syncBoxes)();
        });
    }
    listLayout->addStretch(1);
    scroll->setWidget(list);
    seeThrough(scroll);
    layout->addWidget(scroll, 1);

    *syncBoxes = [self, boxes]() {
        if (!self)
            return;
        // The screen's set is the truth and the boxes follow it. After a refused or replaced
        // selection they show what the page really displays, not what was last clicked.
        for (const auto &[year, box] : boxes)
            box->setChecked(self->m_visibleYears.contains(year));
    };
    (*syncBoxes)();
    // The quick buttons hand over a function rather than a finished set, so the years are worked
    // out from the model held at the moment of the click.
    auto apply = [self, syncBoxes](const std::function<QSet<int>(const SuiviSoinsModel &)> &selection) {
        if (!self)
            return;
        self->_applyYearSelection(selection(self->m_model));
        (*syncBoxes)();
    };
    connect(current, &QPushButton::clicked, sheet,
            [apply] { apply([](const SuiviSoinsModel &) { return QSet<int>{SuiviSoinsModel::currentYear()}; }); });
    connect(lastThree, &QPushButton::clicked, sheet,
            [apply] { apply([](const SuiviSoinsModel &m) { return m.lastThreeYearsSelection(); }); });
    connect(all, &QPushButton::clicked, sheet, [apply] {
        apply([](const SuiviSoinsModel &m) { return m.availableYears(); });
    });
    sheet->open();
}

// ---------------------------------------------------------------- cell detail

void SuiviSoinsScreen::_showUnifiedDetail(int year, const TacheType &type, int month, QList<Travail> done,
                                          QList<Travail> manual, QList<Entry> programme)
{
    // The lists arrive by value, so sorting them here changes neither the model nor the caller's
    // data.
    const QColor c = SuiviSoinsModel::tacheTypeColor(type);
    // Stable sorting keeps works with the same date in the order the model gave them, so the tiles
    // do not change places between two openings.
    std::stable_sort(done.begin(), done.end(), [](const Travail &a, const Travail &b) {
        return SuiviSoinsModel::doneDateMs(a) < SuiviSoinsModel::doneDateMs(b);
    });
    std::stable_sort(manual.begin(), manual.end(),
                     [](const Travail &a, const Travail &b) { return a.plannedDate < b.plannedDate; });
    std::stable_sort(programme.begin(), programme.end(), [](const Entry &a, const Entry &b) {
        // A step without a day is sorted as if it fell on the 1st. The entries come from a single
        // month's cell, so comparing the day is enough.
        return a.step.jour().value_or(1) < b.step.jour().value_or(1);
    });

    auto *sheet = new OverlayDialog(this);
    sheet->setObjectName(QStringLiteral("cellDetailSheet"));
    QVBoxLayout *layout = scrollingSheet(sheet);
    // The tiles need the scrolled widget as their parent, not the sheet's panel.
    QWidget *content = layout->parentWidget();

    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(dot(c, 12, content));
    auto *title = label(type.libelle() + QStringLiteral(" - ") + SuiviSoinsModel::monthName(month)
                            + QLatin1Char(' ') + QString::number(year),
                        content, QStringLiteral("font-size:16px; font-weight:bold;"), QStringLiteral("cellDetailTitle"));
    title->setWordWrap(true);
    header->addWidget(title, 1);
    layout->addLayout(header);

    const QColor green(0x38, 0x8E, 0x3C);
    // The three sections are present even when they are empty, with a count of 0 and a line saying
    // so, so a tap on one kind of work also shows that the others have none.
    layout->addWidget(sectionHeader(QStringLiteral("Réalisés"), int(done.size()), green,
                                    QStringLiteral("doneCount"), content));
    if (done.isEmpty())
        layout->addWidget(emptyRow(QStringLiteral("Aucune intervention réalisée ce mois"), content));
    for (const Travail &t : done)
        layout->addWidget(tile(QDateTime::fromMSecsSinceEpoch(SuiviSoinsModel::doneDateMs(t)).date(),
                               QStringLiteral("background:%1; color:%2;").arg(cssColor(withAlpha(c, 0.10)), c.name()),
                               m_model.resolveTacheType(t.tacheTypeUuid()).libelle(), QString(), t.commentaire(),
                               QStringLiteral("doneTile"), content));

    layout->addWidget(sectionHeader(QStringLiteral("Planifiés manuels"), int(manual.size()), kOrange,
                                    QStringLiteral("manualCount"), content));
    if (manual.isEmpty())
        layout->addWidget(emptyRow(QStringLiteral("Aucun travail planifié manuellement ce mois"), content));
    // The chip shows the planned date, the value the manual works were sorted by. The tile has a
    // fixed title, since the task type already stands in the sheet's header.
    for (const Travail &t : manual)
        layout->addWidget(tile(QDateTime::fromMSecsSinceEpoch(t.plannedDate).date(),
                               QStringLiteral("background:#FFF3E0; border:1px solid #FFCC80; color:#F57C00;"),
                               QStringLiteral("Planification manuelle"),
                               QStringLiteral("font-weight:500; color:#EF6C00;"), t.commentaire(),
                               QStringLiteral("manualTile"), content));

    const QColor blue(0x19, 0x76, 0xD2);
    layout->addWidget(sectionHeader(QStringLiteral("Programme template"), int(programme.size()), blue,
                                    QStringLiteral("programmeCount"), content));
    if (programme.isEmpty())
        layout->addWidget(emptyRow(QStringLiteral("Aucune étape template prévue ce mois"), content));
    // If no date can be made for a step, an invalid QDate is passed on and the tile appears with
    // an empty chip instead of being dropped.
    for (const Entry &e : programme)
        layout->addWidget(tile(SuiviSoinsModel::stepDate(e.annee, e.step).value_or(QDate()),
                               QStringLiteral("background:#E3F2FD; border:1px solid #90CAF9; color:#1976D2;"),
                               type.libelle(), QString(), e.step.commentaire(), QStringLiteral("programmeTile"),
                               content));
    // Takes up the spare height when the sheet is taller than its content, so the sections stay
    // together at the top.
    layout->addStretch(1);
    sheet->open();
}

// ---------------------------------------------------------------- programmes

void SuiviSoinsScreen::_showActiveProgramsSheet()
{
    const QList<BonsaiCultureTemplate> links = m_model.activeLinks();
    auto *sheet = new OverlayDialog(this);
    sheet->setObjectName(QStringLiteral("activeProgramsSheet"));
    sheet->setPlacement(OverlayDialog::Placement::BottomSheet);
    // Starts from 150 px and adds 60 per programme: three give 330 px. Twelve would need 870,
    // which an 800 px window limits to 680, and the list scrolls.
    sheet->setPanelSizer([n = int(links.size())](QSize window) {
        return QSize(window.width(), std::min(int(window.height() * 0.85), 150 + n * 60));
    });
    auto *outer = new QVBoxLayout(sheet->panel());
    outer->setContentsMargins(20, 18, 20, 12);
    outer->setSpacing(6);
    outer->addWidget(label(QStringLiteral("Programmes actifs"), sheet->panel(),
                           QStringLiteral("font-size:16px; font-weight:bold;")));
    auto *note = label(QStringLiteral("Délier un programme supprime les futurs travaux planifiés\nmais conserve les "
                                      "interventions déjà réalisées."),
                       sheet->panel(), QStringLiteral("color:#757575; font-size:12px;"));
    note->setWordWrap(true);
    outer->addWidget(note);
    auto *line = new QFrame(sheet->panel());
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color:#E0E0E0;"));
    outer->addWidget(line);

    auto *scroll = new QScrollArea(sheet->panel());
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *list = new QWidget(scroll);
    auto *listLayout = new QVBoxLayout(list);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(0);
    for (const BonsaiCultureTemplate &link : links) {
        // Null when the model holds no template for the link. The row is still built, in grey and
        // with the template's identifier as its name, so the programme can be unlinked all the
        // same.
        const SuiviSoinsModel::LinkTemplate *held = m_model.templateForLink(link.uuid());
        const QColor colour = held ? SuiviSoinsModel::templateColor(held->tpl) : QColor(0x9E, 0x9E, 0x9E);
        const QString name = held ? held->tpl.nom() : link.templateUuid();

        auto *row = new QWidget(list);
        row->setObjectName(QStringLiteral("programRow_") + link.uuid());
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 8, 0, 8);
        rowLayout->setSpacing(12);
        auto *avatar = new QLabel(row);
        avatar->setFixedSize(36, 36);
        avatar->setAlignment(Qt::AlignCenter);
        avatar->setPixmap(LineIcons::calendar(colour).pixmap(16, 16));
        avatar->setStyleSheet(QStringLiteral("background:%1; border-radius:18px;")
                                  .arg(cssColor(withAlpha(colour, 0.15))));
        rowLayout->addWidget(avatar);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(1);
        auto *title = label(name, row,
                            QStringLiteral("font-weight:600; font-size:14px;")
                                + (held ? QString() : QStringLiteral("color:#9E9E9E;")),
                            QStringLiteral("programTitle"));
        title->setWordWrap(true);
        texts->addWidget(title);
        QString subtitle = QStringLiteral("Calendrier");
        // The year is optional on a link; without one the subtitle is the single word.
        if (link.annee())
            subtitle += QStringLiteral(" · ") + QString::number(*link.annee());
        texts->addWidget(label(subtitle, row, QStringLiteral("color:#757575; font-size:12px;"),
                               QStringLiteral("programSubtitle")));
        rowLayout->addLayout(texts, 1);
        auto *unlink = new QPushButton(QStringLiteral("Délier"), row);
        unlink->setObjectName(QStringLiteral("unlinkButton_") + link.uuid());
        unlink->setAutoDefault(false);
        unlink->setCursor(Qt::PointingHandCursor);
        unlink->setIcon(LineIcons::unlink(QColor(0xF4, 0x43, 0x36)));
        unlink->setIconSize(QSize(16, 16));
        unlink->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color:#F44336; border:none;"
                                             "padding:6px 8px; font-weight:600; }"
                                             "QPushButton:hover { background:#FFEBEE; border-radius:6px; }"));
        QPointer<SuiviSoinsScreen> self(this);
        // The link and the name are captured as copies, because the model they came from can be
        // replaced by a reload while the sheet is open. The plain `sheet` pointer is fine here
        // since the sheet is also the connection's context: the handler is dropped with it.
        connect(unlink, &QPushButton::clicked, sheet, [self, link, name, sheet] {
            if (self)
                self->_confirmUnlink(link, name, sheet);
        });
        rowLayout->addWidget(unlink);
        listLayout->addWidget(row);
    }
    listLayout->addStretch(1);
    scroll->setWidget(list);
    seeThrough(scroll);
    outer->addWidget(scroll, 1);
    sheet->open();
}

void SuiviSoinsScreen::_confirmUnlink(const BonsaiCultureTemplate &link, const QString &displayName, QWidget *sheet)
{
    // The question waits for an answer, and the sheet may be gone by the time it returns. The
    // guard then reads as null, and the steps that touch the sheet are skipped.
    QPointer<QWidget> sheetGuard(sheet);
    const QString text = QLatin1Char('"') + displayName
                         + QStringLiteral("\" sera désactivé pour ce bonsaï.\nLes travaux futurs planifiés seront "
                                          "supprimés.\nLes interventions déjà réalisées sont conservées.");
    // A refusal leaves the link, the page and the sheet as they were.
    if (!ConfirmDialog::ask(this, QStringLiteral("Délier ce programme ?"), text, QStringLiteral("Délier"),
                            QStringLiteral("Annuler"), true))
        return;
    try {
        CultureTemplateService::instance().unlinkBonsai(link);
    } catch (const std::exception &e) {
        // On failure the sheet stays open with its row in place, so the user can try again;
        // nothing is reloaded.
        Log::dev(QStringLiteral("⚠️ Déliaison de %1 impossible : %2").arg(link.uuid(), errorText(e)));
        showErrorSnackBar(this, QStringLiteral("Erreur : ") + errorText(e));
        return;
    }
    // The row is hidden rather than deleted because the click being handled came from a button
    // inside it.
    if (auto *row = sheetGuard ? sheetGuard->findChild<QWidget *>(QStringLiteral("programRow_") + link.uuid())
                               : nullptr)
        row->hide();
    // Reads everything again, so the planned counts, the legend and the app bar button follow the
    // removed link. If this read fails, the old page stays and the error is shown over it.
    _loadData();
    // The cast gives null both for a sheet that has gone and for a widget that is not a dialog, so
    // neither is closed.
    if (auto *dialog = qobject_cast<QDialog *>(sheetGuard.data()))
        dialog->accept();
}

// ---------------------------------------------------------------- pull to refresh

void SuiviSoinsScreen::keyPressEvent(QKeyEvent *event)
{
    // The pull that refreshes a list, for a keyboard.
    if (event->key() == Qt::Key_F5 || (event->key() == Qt::Key_R && event->modifiers() & Qt::ControlModifier)) {
        // Returns without calling the base class. A key event is accepted by default, so the
        // shortcut does not travel on to a parent widget.
        _loadData();
        return;
    }
    ScreenPage::keyPressEvent(event);
}

bool SuiviSoinsScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_scrollViewport && event->type() == QEvent::Wheel) {
        // A positive angle is a turn away from the user, which would scroll up. It counts as a
        // pull only while the list already stands at its top.
        const int dy = static_cast<QWheelEvent *>(event)->angleDelta().y();
        if (dy > 0 && m_scroll->verticalScrollBar()->value() == 0) {
            // A pull is one gesture: turns a second apart do not add up.
            if (!m_pullTimer.isValid() || m_pullTimer.elapsed() > 1000) {
                // The second is measured from the first turn of the gesture, not from the latest
                // one: turns at 0, 400 and 900 ms add up, while one at 1100 ms starts a new sum
                // with its own angle.
                m_pull = 0;
                m_pullTimer.start();
            }
            m_pull += dy;
            if (m_pull >= kPullDelta) {
                // Cleared before the reload so that one gesture does not trigger a second read
                // with its next turn; further turns have to reach kPullDelta again.
                m_pull = 0;
                _loadData();
            }
        } else {
            // A turn downwards or sideways, or one made while the list is away from its top,
            // cancels the pull collected so far.
            m_pull = 0;
        }
    }
    // The wheel event is observed, not consumed, so ordinary scrolling goes on through the base
    // class.
    return ScreenPage::eventFilter(watched, event);
}
