/*
 * Shows the pending days as one flat list in which at most one day is open, its works being rows
 * right after its head. The model turns rows into a day and a work, the delegate measures and
 * draws each row as a slice of a card, and the view takes the summed height of its rows. Heights
 * start as cheap one-line counts; paintEvent measures the rows it is about to draw, and a timer
 * measures the rest in slices. Whatever changes the rows or the width must lead to fit, which sums
 * the heights again and restarts the timer.
 */
#include "screens/catalogue/pending_group_list.h"

#include "platform/clock.h"
#include "screens/catalogue/group_entry_widgets.h"
#include "screens/catalogue/tick_row.h"
#include "utils/count_text.h"
#include "utils/french_dates.h"
#include "widgets/app_theme.h"
#include "widgets/card_view_setup.h"
#include "widgets/clickable_card.h"
#include "widgets/cropped_pictures.h"
#include "widgets/focus_ring.h"
#include "widgets/line_icons.h"
#include "widgets/shown_text.h"
#include "widgets/ui_helpers.h"

#include <QApplication>
#include <QHash>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyledItemDelegate>
#include <QTimer>
#include <algorithm>

namespace ormelune {

using namespace GroupEntryWidgets;

namespace {

// A card's corners, its distance to the next card, and the room left on
// its sides for the chosen card's shadow.
constexpr int kRadius = 12;
constexpr int kCardGap = AppTheme::kGap;
// Matches the widest shadow ring of drawCardSlice, which reaches 3 pixels out on each side; with a
// smaller inset the ring would be cut at the line's edge.
constexpr int kInset = 3;
// The card's own padding, then the head's and a work's margins inside it.
constexpr int kPad = 2;
// These sizes serve both the measuring and the painting functions. They also set the least
// heights: 2 * 10 + 40 = 60 for a head and 2 * 4 + 32 = 40 for a work, before the card's border
// and gap.
constexpr int kHeadTop = 10;
constexpr int kHeadLeft = 10;
constexpr int kHeadRight = 12;
constexpr int kWorkSide = 12;
constexpr int kWorkTop = 4;
constexpr int kSpacing = 10;
constexpr int kWorkSpacing = 8;
constexpr int kMarker = 20;
constexpr int kBadge = 40;
constexpr int kArrow = 18;
constexpr int kAvatar = 32;

// A path that is null or only blanks becomes empty, which makes paintAvatar draw the letter. A
// path that is kept has its backslashes turned round but is not trimmed.
QString coverOf(const std::optional<QString> &stored)
{
    QString path = stored.value_or(QString());
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return path.trimmed().isEmpty() ? QString() : path;
}

QFont smallFont(const QFont &base)
{
    QFont small = base;
    small.setPixelSize(AppTheme::px(AppTheme::TextSize::Small));
    return small;
}

QFont boldFont(const QFont &base)
{
    QFont bold = base;
    bold.setBold(true);
    return bold;
}

QFont commentFont(const QFont &base)
{
    QFont comment = smallFont(base);
    comment.setItalic(true);
    return comment;
}

// A work's small line: its task type, then its tree's species.
QString workDetail(const QModelIndex &index)
{
    // Empty parts are left out, so the dot appears only between two texts. With neither part the
    // result is empty, and both the measuring and the painting then drop the whole line.
    QStringList parts;
    for (const int role : {int(PendingGroupModel::TypeRole), int(PendingGroupModel::SpeciesRole)}) {
        const QString part = index.data(role).toString();
        if (!part.isEmpty())
            parts << part;
    }
    return parts.join(QStringLiteral(" · "));
}

// Height of `text` in `width` with `font`, lines broken at words.
int wrappedHeight(const QFont &font, const QString &text, int width)
{
    const QFontMetrics fm(font);
    if (fm.horizontalAdvance(text) <= width)
        return fm.height();
    // The height of 100000 is just room enough not to limit the text. The width is kept at 1 or
    // more, because a very narrow list can make the text column zero or negative.
    return fm.boundingRect(QRect(0, 0, qMax(1, width), 100000), Qt::TextWordWrap, text).height();
}

} // namespace

// ------------------------------------------------------------------ model

PendingGroupModel::PendingGroupModel(QObject *parent) : QAbstractListModel(parent) { }

// The choice is cleared inside the reset, since an index into the old list would make rowCount and
// placeOf read the wrong day or go out of range.
void PendingGroupModel::setGroups(QList<GroupEntryScreen::PendingGroup> groups)
{
    beginResetModel();
    m_groups = std::move(groups);
    m_chosen = -1;
    endResetModel();
}

int PendingGroupModel::chosenCount() const
{
    return m_chosen < 0 ? 0 : int(m_groups.at(m_chosen).items.size());
}

// An index out of range means no day at all. Passing the day already chosen does nothing, so
// closing it takes a call with -1.
void PendingGroupModel::setChosen(int group)
{
    if (group < -1 || group >= m_groups.size())
        group = -1;
    if (group == m_chosen)
        return;
    // The works of a day are read when it is first chosen, and before any row is announced,
    // because beginInsertRows needs their number. itemsRead is set even when there is no reader
    // and the list stays empty, so the day is not read again.
    if (group >= 0 && !m_groups.at(group).itemsRead) {
        GroupEntryScreen::PendingGroup &day = m_groups[group];
        day.items = m_reader ? m_reader(day.groupUuid) : QList<GroupEntryScreen::PendingItem>();
        day.works = day.items.size();
        day.trees = GroupEntryScreen::treeCount(day.items);
        day.itemsRead = true;
    }
    const int before = m_chosen;
    if (before >= 0) {
        const int n = chosenCount();
        if (n > 0) {
            // rowCount follows m_chosen, so m_chosen has to change between the begin and end
            // calls. With four days and three works open under day 1, rows 2 to 4 go and the count
            // falls from 7 to 4.
            beginRemoveRows({}, before + 1, before + n);
            m_chosen = -1;
            endRemoveRows();
        }
        // Also covers a day without works, for which no rows were removed. From here no day is
        // open, so a day's number is its head's row again.
        m_chosen = -1;
        Q_EMIT dataChanged(index(before), index(before));
    }
    if (group >= 0) {
        const int n = int(m_groups.at(group).items.size());
        if (n > 0) {
            // The former day is closed by now, so the new head sits at row `group` and its works
            // start just below it. Inserting before that removal would give wrong row numbers for
            // days further down.
            beginInsertRows({}, group + 1, group + n);
            m_chosen = group;
            endInsertRows();
        }
        // A day without works is chosen all the same; only its head changes, which the signal
        // below makes the view redraw.
        m_chosen = group;
        Q_EMIT dataChanged(index(group), index(group));
    }
}

// Only heads below the open day are pushed down. With three works open under day 1, days 0 to 3
// have their heads at rows 0, 1, 5 and 6.
int PendingGroupModel::headerRow(int group) const
{
    return group <= m_chosen || m_chosen < 0 ? group : group + chosenCount();
}

// The inverse of headerRow, with item -1 standing for a head. With three works open under day 1,
// row 3 is work 3 - 1 - 1 = 1 of day 1, and row 5 is the head of day 5 - 3 = 2.
PendingGroupModel::Place PendingGroupModel::placeOf(int row) const
{
    if (m_chosen < 0 || row <= m_chosen)
        return {row, -1};
    const int n = chosenCount();
    if (row <= m_chosen + n)
        return {m_chosen, row - m_chosen - 1};
    return {row - n, -1};
}

int PendingGroupModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_groups.size()) + chosenCount();
}

QVariant PendingGroupModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const Place place = placeOf(index.row());
    const GroupEntryScreen::PendingGroup &group = m_groups.at(place.group);
    if (place.item < 0) {
        const qsizetype n = group.trees;
        switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole: return group.templateNom;
        case IsHeaderRole: return true;
        case UuidRole: return group.groupUuid;
        case GroupRole: return place.group;
        case DateLineRole:
            // paintHead looks for this very separator, blanks included, to split the date from the
            // count, so the two strings must change together.
            return FrenchDates::day(group.date) + QStringLiteral("  ·  %1 bonsaï%2").arg(n).arg(pluralEnding(n));
        case LateRole: return group.date < Clock::now();
        case ColorRole: return group.color;
        case ChosenRole: return place.group == m_chosen;
        // A head ends its card when the day is closed or has no works. The delegate draws the
        // card's bottom edge and adds the gap on the strength of this role.
        case LastOfCardRole: return place.group != m_chosen || group.items.isEmpty();
        default: return {};
        }
    }
    const GroupEntryScreen::PendingItem &item = group.items.at(place.item);
    const QString name = item.bonsaiNom.isEmpty() ? QStringLiteral("Bonsaï introuvable") : item.bonsaiNom;
    switch (role) {
    case Qt::DisplayRole: return name;
    case Qt::AccessibleTextRole: return item.tacheLibelle ? name + QStringLiteral(" — ") + *item.tacheLibelle : name;
    case Qt::CheckStateRole: return item.checked ? Qt::Checked : Qt::Unchecked;
    case IsHeaderRole: return false;
    case UuidRole: return item.travailUuid;
    case GroupRole: return place.group;
    case ColorRole: return group.color;
    case SpeciesRole: return item.bonsaiEspece.value_or(QString());
    case TypeRole: return item.tacheLibelle.value_or(QString());
    case CommentRole: return item.travailCommentaire.value_or(QString());
    case CoverRole: return coverOf(item.coverPhotoPath);
    case LetterRole: return item.bonsaiNom.isEmpty() ? QStringLiteral("?") : item.bonsaiNom.left(1).toUpper();
    case MissingTreeRole: return item.bonsaiNom.isEmpty();
    case LastOfCardRole: return place.item == group.items.size() - 1;
    default: return {};
    }
}

// No line is selectable: the view works with a current line and tick boxes, not with a selection.
// Heads carry no box.
Qt::ItemFlags PendingGroupModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return placeOf(index.row()).item < 0 ? Qt::ItemIsEnabled : Qt::ItemIsEnabled | Qt::ItemIsUserCheckable;
}

bool PendingGroupModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::CheckStateRole || !index.isValid() || index.row() >= rowCount())
        return false;
    const Place place = placeOf(index.row());
    if (place.item < 0)
        return false;
    // The tick is kept in the day's own items, so it survives closing and reopening the day. A
    // partly checked value counts as unticked.
    m_groups[place.group].items[place.item].checked = value.value<Qt::CheckState>() == Qt::Checked;
    Q_EMIT dataChanged(index, index, {Qt::CheckStateRole});
    return true;
}

// --------------------------------------------------------------- delegate

// Draws each line as its slice of its day's card: the head with the top of
// the card, a work with its sides, the last line with its bottom and the
// gap to the next card. Line heights depend on the width (names and
// comments are broken at words). A line not measured yet at the view's
// width counts as its texts on one line each, which it is unless a name or
// a comment is longer than the width; the view measures the lines it shows
// before it draws them, and the others a slice at a time.
class PendingGroupList::Delegate : public QStyledItemDelegate
{
    using enum PendingGroupModel::Role;

public:
    explicit Delegate(PendingGroupList *view) : QStyledItemDelegate(view), m_view(view) { }

    // The heights of the fonts are dropped as well, so the next question reads the view's font
    // again. It is const because slot calls it from const methods, and the caches it clears are
    // mutable.
    void forget() const
    {
        m_headHeights.clear();
        m_workHeights.clear();
        m_lines = {};
    }

    // The line's height: measured, or its texts on one line each.
    int height(const QModelIndex &index) const
    {
        int &known = slot(index);
        const int base = known >= 0 ? known : oneLineHeight(index);
        // The border, gap and divider are left out of the kept height and added at each call. A
        // head measured while closed is therefore still right once its day opens.
        return base + extra(index);
    }

    bool isMeasured(const QModelIndex &index) const { return slot(index) >= 0; }

    // Measures the line at the view's width; true when its height is not
    // the one it was counted with.
    bool measure(const QModelIndex &index) const
    {
        int &known = slot(index);
        if (known >= 0)
            return false;
        // `known` refers to an entry of a cache list, so nothing called before the assignment
        // below may go through slot or forget, which can replace that list.
        const int before = oneLineHeight(index);
        known = index.data(IsHeaderRole).toBool() ? headHeight(index) : workHeight(index);
        ++m_measurements;
        return known != before;
    }

    // Lines measured at the view's width, and measurements made in all.
    int measured() const
    {
        const auto known = [](const QList<int> &heights) {
            return int(std::count_if(heights.cbegin(), heights.cend(), [](int h) { return h >= 0; }));
        };
        // Entries still at -1 are lines counted by their one-line height, and are left out here.
        return known(m_headHeights) + known(m_workHeights);
    }
    int measurements() const { return m_measurements; }

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        return {100, height(index)};
    }

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const bool head = index.data(IsHeaderRole).toBool();
        const bool last = index.data(LastOfCardRole).toBool();
        const QColor colour = index.data(ColorRole).value<QColor>();
        // Works have rows only while their day is chosen, so a work's slice is drawn in the chosen
        // style without asking.
        const bool chosen = head ? index.data(ChosenRole).toBool() : true;
        // The gap belongs to the height of the last line but lies outside the card, so it is taken
        // off before the card is drawn.
        const QRect card = option.rect.adjusted(kInset, 0, -kInset, last ? -kCardGap : 0);
        drawCardSlice(p, option.rect, card, head, last, chosen, colour);

        // The line's own area inside the card's border.
        QRect inner = card.adjusted(kPad, head ? kPad : 0, -kPad, last ? -kPad : 0);
        // Gives up the pixel row that extra adds for the divider. An open head with works is 60 +
        // 2 + 1 = 63 high at the least, which leaves 60 here once the top padding is off too.
        if (head && chosen)
            inner.setBottom(inner.bottom() - 1);
        if (option.state & QStyle::State_MouseOver) {
            QPainterPath area;
            area.addRoundedRect(QRectF(inner), kRadius - kPad, kRadius - kPad);
            p->fillPath(area, AppTheme::surfaceTint);
        }
        if (head)
            paintHead(p, option, index, inner, chosen, colour);
        else
            paintWork(p, option, index, inner);
        if (option.state & QStyle::State_HasFocus)
            FocusRing::paint(*p, QRectF(inner).adjusted(1, 1, -1, -1), kRadius - kPad);
        p->restore();
    }

    // A click on a head chooses its day; a click on a work, or Space on it,
    // ticks or unticks it (Return and Space click the current line, see
    // ClickableCard).
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override
    {
        const TickRow::Press press = TickRow::pressOf(event, option.rect);
        // Other events are reported as not handled. Both presses of a double click pass, and it
        // depends on the kind of line what the second one does.
        if (press != TickRow::Press::Click && press != TickRow::Press::SecondClick)
            return false;
        if (!index.data(IsHeaderRole).toBool())
            return TickRow::toggle(model, index);
        // The second press of a double click on a head leaves the day just
        // opened open.
        if (press == TickRow::Press::SecondClick)
            return false;
        // Only a signal is sent; the choice changes when a listener calls setChosen on the model.
        Q_EMIT m_view->groupClicked(index.data(GroupRole).toInt());
        return true;
    }

private:
    // The head's text column: what is left beside the marker, the badge
    // and the arrow.
    static int headTextWidth(int lineWidth)
    {
        return lineWidth - 2 * kInset - 2 * kPad - kHeadLeft - kHeadRight - kMarker - kBadge - kArrow - 3 * kSpacing;
    }
    int workTextWidth(int lineWidth) const
    {
        // The fixed parts make 82 pixels besides the check box, whose width comes from the style.
        // With a box of 16, a line of 400 leaves 302. paintWork reaches the same width by stepping
        // from left to right, so a change of spacing is needed in both places.
        return lineWidth - 2 * kInset - 2 * kPad - 2 * kWorkSide - checkBoxSize().width() - kAvatar - 2 * kWorkSpacing;
    }

    // The slot that keeps the line's height at the view's width (-1 until
    // measured); a change of width forgets them all.
    int &slot(const QModelIndex &index) const
    {
        // The width is compared before any lookup, so a height found for another width is not
        // returned. This also sets m_width, which headHeight and workHeight rely on: they must run
        // after slot.
        const int width = m_view->viewport()->width();
        if (width != m_width) {
            m_width = width;
            forget();
        }
        // The cast holds only for indexes taken straight from a PendingGroupModel; a proxy model
        // in between would break it.
        const auto *model = static_cast<const PendingGroupModel *>(index.model());
        if (index.data(IsHeaderRole).toBool()) {
            // A new number of days starts the list afresh. A reset that brings the same number is
            // not seen here, which is why the view calls forget on modelReset.
            if (m_headHeights.size() != model->groups().size())
                m_headHeights = QList<int>(model->groups().size(), -1);
            return m_headHeights[index.data(GroupRole).toInt()];
        }
        const qsizetype works = model->groups().at(model->chosen()).items.size();
        // Heights are kept for one day's works at a time. Closing a day and opening the same one
        // again finds them still there, while opening another day replaces them.
        if (m_worksOf != model->chosen() || m_workHeights.size() != works) {
            m_worksOf = model->chosen();
            m_workHeights = QList<int>(works, -1);
        }
        // The work's place under its head: with day 1 open, row 3 gives 3 - 1 - 1 = 1. The
        // reference is good only until one of the lists is replaced.
        return m_workHeights[index.row() - model->headerRow(model->chosen()) - 1];
    }

    // What the card adds around the line: its border and the gap under the
    // last line, the divider under a chosen head.
    static int extra(const QModelIndex &index)
    {
        const bool head = index.data(IsHeaderRole).toBool();
        // With a padding of 2, a closed head adds 4 and the gap, an open head with works adds 2
        // and the divider's 1, the last work adds 2 and the gap, and a work in the middle adds
        // nothing.
        int add = (index.data(LastOfCardRole).toBool() ? kPad + kCardGap : 0) + (head ? kPad : 0);
        if (head && index.data(ChosenRole).toBool())
            add += 1;
        return add;
    }

    // The line's height with each of its texts on one line.
    int oneLineHeight(const QModelIndex &index) const
    {
        // The four font heights are read once and kept until forget, so counting thousands of
        // lines does not build font metrics for each of them.
        if (m_lines.text < 0) {
            const QFont font = m_view->font();
            m_lines = {QFontMetrics(font).height(), QFontMetrics(boldFont(font)).height(),
                       QFontMetrics(smallFont(font)).height(), QFontMetrics(commentFont(font)).height()};
        }
        // The badge sets the floor: fonts of 17 and 17 need 17 + 2 + 17 = 36, so the 40 of the
        // badge wins and the line is 60 high.
        if (index.data(IsHeaderRole).toBool())
            return 2 * kHeadTop + qMax(kBadge, m_lines.bold + 2 + m_lines.text);
        int texts = m_lines.text;
        if (!workDetail(index).isEmpty())
            texts += m_lines.small;
        if (!index.data(CommentRole).toString().isEmpty())
            texts += m_lines.comment;
        return 2 * kWorkTop + qMax(kAvatar, texts);
    }

    // Only the name can take several lines. The date line counts as one because paintHead shortens
    // it to fit. The sum has to stay the same as the block paintHead centres.
    int headHeight(const QModelIndex &index) const
    {
        const QFont font = m_view->font();
        const int name = wrappedHeight(boldFont(font), index.data(Qt::DisplayRole).toString(), headTextWidth(m_width));
        const int texts = name + 2 + QFontMetrics(font).height();
        return 2 * kHeadTop + qMax(kBadge, texts);
    }

    // Only the comment is broken at words; name and detail are shortened when painted and count as
    // one line each. The parts must match those stacked by paintWork, or texts would run over the
    // line's edge.
    int workHeight(const QModelIndex &index) const
    {
        const QFont font = m_view->font();
        int texts = QFontMetrics(font).height();
        if (!workDetail(index).isEmpty())
            texts += QFontMetrics(smallFont(font)).height();
        const QString comment = index.data(CommentRole).toString();
        if (!comment.isEmpty())
            texts += wrappedHeight(commentFont(font), comment, workTextWidth(m_width));
        return 2 * kWorkTop + qMax(kAvatar, texts);
    }

    QSize checkBoxSize() const
    {
        QStyleOptionButton box;
        QStyle *style = m_view->style();
        return {style->pixelMetric(QStyle::PM_IndicatorWidth, &box, m_view),
                style->pixelMetric(QStyle::PM_IndicatorHeight, &box, m_view)};
    }

    // The slice of the card this line holds: the card's outline is drawn
    // as if it went on above and below, and cut to the line.
    static void drawCardSlice(QPainter *p, const QRect &line, const QRect &card, bool head, bool last, bool chosen,
                              const QColor &colour)
    {
        // An open side is pushed out by twice the radius, 24 pixels for corners of 12, so that the
        // rounded corner falls outside the clip and only straight sides show. A work in the middle
        // of a day is extended both ways.
        const QRectF whole = QRectF(card).adjusted(0, head ? 0 : -2 * kRadius, 0, last ? 0 : 2 * kRadius);
        p->save();
        p->setClipRect(line);
        p->setPen(Qt::NoPen);
        if (chosen) {
            // A soft shadow under the raised card.
            for (int k = 3; k >= 1; --k) {
                // The rings go from the widest to the narrowest with alphas 10, 16 and 22. They
                // overlap, so the shadow darkens towards the card, and each is moved down by 2
                // pixels.
                p->setBrush(QColor(0, 0, 0, 10 + 6 * (3 - k)));
                p->drawRoundedRect(whole.adjusted(-k, 2 - k, k, 2 + k), kRadius + k, kRadius + k);
            }
        }
        const qreal border = chosen ? 2 : 1;
        p->setBrush(AppTheme::card);
        p->setPen(QPen(chosen ? colour : kLightGrey, border));
        // A pen is centred on its path, so moving in by half its width keeps the whole border
        // inside the card.
        p->drawRoundedRect(whole.adjusted(border / 2, border / 2, -border / 2, -border / 2), kRadius, kRadius);
        p->restore();
    }

    void paintHead(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index, const QRect &inner,
                   bool chosen, const QColor &colour) const
    {
        const QRect content = inner.adjusted(kHeadLeft, kHeadTop, -kHeadRight, -kHeadTop);
        const int middle = content.center().y();
        int x = content.left();

        // The radio-like mark: a filled disc when chosen, a ring otherwise.
        const QRectF mark(x + 2, middle - kMarker / 2 + 2, kMarker - 4, kMarker - 4);
        if (chosen) {
            p->setPen(QPen(colour, 2));
            p->setBrush(Qt::NoBrush);
            p->drawEllipse(mark);
            p->setPen(Qt::NoPen);
            p->setBrush(colour);
            p->drawEllipse(mark.adjusted(4, 4, -4, -4));
        } else {
            p->setPen(QPen(AppTheme::textHint, 2));
            p->setBrush(Qt::NoBrush);
            p->drawEllipse(mark);
        }
        x += kMarker + kSpacing;

        const QRect badge(x, middle - kBadge / 2, kBadge, kBadge);
        p->setPen(Qt::NoPen);
        p->setBrush(AppTheme::withAlpha(colour, 40));
        p->drawEllipse(badge);
        // The centre of a 40 pixel QRect is rounded down to 19, so the 22 pixel picture starts at
        // 9 and leaves 9 on the other side too.
        p->drawPixmap(QRect(badge.center().x() - 10, badge.center().y() - 10, 22, 22), diagram(colour));
        x += kBadge + kSpacing;

        const int width = headTextWidth(option.rect.width());
        const QFont bold = boldFont(option.font);
        const QString name = index.data(Qt::DisplayRole).toString();
        // Measured again with the width used to draw, so the name's box has the height its broken
        // lines need, and the block below can be centred on the marker's middle.
        const int nameHeight = wrappedHeight(bold, name, width);
        const QFontMetrics fm(option.font);
        const int block = nameHeight + 2 + fm.height();
        const int top = middle - block / 2;
        p->setFont(bold);
        p->setPen(AppTheme::textPrimary);
        p->drawText(QRect(x, top, width, nameHeight), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, name);

        // The date, in orange with a warning mark once past, then the count.
        p->setFont(option.font);
        const QRect line(x, top + nameHeight + 2, width, fm.height());
        QString date = index.data(DateLineRole).toString();
        // The count keeps the separator at its start, so it can be drawn straight after the date
        // with no spacing of its own.
        const qsizetype cut = date.indexOf(QStringLiteral("  ·  "));
        QString count = date.mid(cut);
        date.truncate(cut);
        int left = line.left();
        if (index.data(LateRole).toBool()) {
            date = QStringLiteral("⚠ ") + date;
            p->setPen(kOrange);
        } else {
            p->setPen(kGrey);
        }
        // The date may use the whole line and the count gets what is left, down to nothing, so in
        // a narrow list the count is shortened first.
        const QString shownDate = ShownText::elided(fm, date, line.width());
        p->drawText(QRect(left, line.top(), line.width(), line.height()), Qt::AlignLeft | Qt::AlignVCenter, shownDate);
        left += fm.horizontalAdvance(shownDate);
        p->setPen(kGrey);
        p->drawText(QRect(left, line.top(), qMax(0, line.right() - left), line.height()),
                    Qt::AlignLeft | Qt::AlignVCenter, ShownText::elided(fm, count, qMax(0, line.right() - left)));

        // QRect::right() is the last pixel inside, hence the + 1 that lets the arrow end exactly
        // at the content's edge.
        const QRect arrow(content.right() - kArrow + 1, middle - kArrow / 2, kArrow, kArrow);
        p->drawPixmap(arrow, chosen ? m_up : m_down);

        if (chosen) {
            p->setPen(QPen(AppTheme::divider, 1));
            // inner.bottom() is the last pixel row of the inner area, so 1.5 further is the middle
            // of the next row, the one paint set aside; a 1 pixel pen there fills that row without
            // blurring.
            const qreal y = inner.bottom() + 1.5;
            p->drawLine(QPointF(inner.left(), y), QPointF(inner.right(), y));
        }
    }

    void paintWork(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index, const QRect &inner) const
    {
        const QRect content = inner.adjusted(kWorkSide, kWorkTop, -kWorkSide, -kWorkTop);
        const int middle = content.center().y();
        QStyleOptionButton box;
        box.state = QStyle::State_Enabled
            | (index.data(Qt::CheckStateRole).value<Qt::CheckState>() == Qt::Checked ? QStyle::State_On
                                                                                     : QStyle::State_Off);
        // Placed by hand and centred on the line, as the box is drawn straight from the style. Its
        // width is also where the avatar's place starts from.
        box.rect = QRect(QPoint(content.left(), middle - checkBoxSize().height() / 2), checkBoxSize());
        m_view->style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, p, m_view);

        const QRect avatar(box.rect.right() + 1 + kWorkSpacing, middle - kAvatar / 2, kAvatar, kAvatar);
        paintAvatar(p, avatar, index.data(CoverRole).toString(), index.data(LetterRole).toString(), m_view->m_pictures,
                    m_view);

        const int left = avatar.right() + 1 + kWorkSpacing;
        // Never negative, so a list narrower than its fixed parts gives the texts an empty box.
        const int width = qMax(0, content.right() + 1 - left);
        const QString name = index.data(Qt::DisplayRole).toString();
        const QString species = workDetail(index);
        const QString comment = index.data(CommentRole).toString();
        QFont nameFont = option.font;
        const bool missing = index.data(MissingTreeRole).toBool();
        nameFont.setItalic(missing);
        const QFontMetrics fm(nameFont);
        const QFont small = smallFont(option.font);
        const QFontMetrics sfm(small);
        const QFont italic = commentFont(option.font);
        const int commentHeight = comment.isEmpty() ? 0 : wrappedHeight(italic, comment, width);
        const int block = fm.height() + (species.isEmpty() ? 0 : sfm.height()) + commentHeight;
        // Absent lines count as zero in the block, so a lone name stands level with the middle of
        // the avatar.
        int top = middle - block / 2;
        p->setFont(nameFont);
        p->setPen(missing ? AppTheme::textMuted : AppTheme::textPrimary);
        p->drawText(QRect(left, top, width, fm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                    ShownText::elided(fm, name, width));
        top += fm.height();
        if (!species.isEmpty()) {
            p->setFont(small);
            p->setPen(AppTheme::textMuted);
            p->drawText(QRect(left, top, width, sfm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                        ShownText::elided(sfm, species, width));
            top += sfm.height();
        }
        if (!comment.isEmpty()) {
            p->setFont(italic);
            p->setPen(kTeal);
            p->drawText(QRect(left, top, width, commentHeight), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                        comment);
        }
    }

    // One pixmap is kept per colour, since many days may share one and painting asks each time.
    // The reference is meant for use at once: a later insertion can move the stored pixmaps.
    const QPixmap &diagram(const QColor &colour) const
    {
        auto found = m_diagrams.constFind(colour.rgba());
        if (found == m_diagrams.constEnd())
            found = m_diagrams.insert(colour.rgba(), LineIcons::diagram(colour).pixmap(22, 22, QIcon::Normal));
        return *found;
    }

    PendingGroupList *m_view;
    // No viewport has this width, so the first call of slot takes the real one.
    mutable int m_width = -1;
    mutable QList<int> m_headHeights;
    mutable QList<int> m_workHeights;
    // The day whose works m_workHeights describes. It is compared with the model's choice on each
    // lookup of a work and is left as it is by forget.
    mutable int m_worksOf = -1;
    // Only grows: forget drops the heights but not this count, so it tells how often lines were
    // measured over the list's life.
    mutable int m_measurements = 0;
    // The height of one line of each font.
    struct Lines
    {
        // A negative value marks the whole record as not filled yet; the other three are set along
        // with it.
        int text = -1;
        int bold = -1;
        int small = -1;
        int comment = -1;
    };
    mutable Lines m_lines;
    mutable QHash<QRgb, QPixmap> m_diagrams;
    const QPixmap m_up = LineIcons::arrow(Qt::UpArrow, kGrey).pixmap(kArrow, kArrow);
    const QPixmap m_down = LineIcons::arrow(Qt::DownArrow, kGrey).pixmap(kArrow, kArrow);
};

// ------------------------------------------------------------------- view

namespace {

// Lines measured in one turn of the event loop: a few milliseconds.
constexpr int kSliceLines = 64;

} // namespace

PendingGroupList::PendingGroupList(PendingGroupModel *model, QWidget *parent)
    : QListView(parent),
      m_model(model),
      m_pictures(new CroppedPictures(this)),
      m_delegate(new Delegate(this)),
      m_slices(new QTimer(this))
{
    setModel(model);
    setItemDelegate(m_delegate);
    setUpGrowingCardView(this);
    viewport()->setAttribute(Qt::WA_Hover);
    viewport()->setAutoFillBackground(false);
    viewport()->setCursor(Qt::PointingHandCursor);
    // The height is not for the layout to choose, as updateHeight fixes it to the sum of the
    // lines.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Return, Enter and Space click the current line.
    ClickableCard::install(this);
    // A timer of zero fires once per turn of the event loop, so input and painting get their turn
    // between two slices.
    m_slices->setInterval(0);
    connect(m_slices, &QTimer::timeout, this, &PendingGroupList::measureSlice);
    // Heights are kept by position, so they must be forgotten before fit sums them: a new list of
    // the same length would otherwise inherit the old ones.
    connect(model, &QAbstractItemModel::modelReset, this, [this] {
        m_delegate->forget();
        fit();
    });
    // Opening or closing a day leaves the heads' kept heights valid, so these only sum again and
    // let the timer pick up the new works.
    connect(model, &QAbstractItemModel::rowsInserted, this, &PendingGroupList::fit);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &PendingGroupList::fit);
    fit();
    // A cover made on a worker thread: draw the lines again.
    connect(m_pictures, &CroppedPictures::ready, viewport(), qOverload<>(&QWidget::update));
}

PendingGroupList::~PendingGroupList() = default;

// Starting again from row 0 costs little, since measureSlice passes over lines already measured.
void PendingGroupList::fit()
{
    updateHeight();
    m_nextRow = 0;
    if (m_delegate->measured() < m_model->rowCount())
        m_slices->start();
}

void PendingGroupList::updateHeight()
{
    // The page around scrolls; the list takes the height of its lines.
    int total = 0;
    for (int row = 0; row < m_model->rowCount(); ++row)
        total += m_delegate->height(m_model->index(row));
    // Nothing is touched when the sum is unchanged, which spares the surrounding page a new
    // layout. The widget's real height is compared too, in case it differs from the last sum.
    if (total == m_contentHeight && height() == total)
        return;
    m_contentHeight = total;
    setFixedHeight(total);
    updateGeometry();
}

// One turn of the timer. When the list is hidden the timer stops, and showEvent starts it again.
void PendingGroupList::measureSlice()
{
    // Measured once the list shows at its width: a width it had before
    // would only be measured again.
    if (!isVisible())
        return m_slices->stop();
    const int rows = m_model->rowCount();
    int measured = 0;
    bool changed = false;
    // Only lines really measured count towards the limit, not those skipped. 200 unmeasured lines
    // take four turns: 64, 64, 64 and 8.
    while (m_nextRow < rows && measured < kSliceLines) {
        const QModelIndex index = m_model->index(m_nextRow++);
        if (m_delegate->isMeasured(index))
            continue;
        // The call stands left of the || so that it runs even when an earlier line has changed;
        // the other way round, the rest of the slice would be skipped.
        changed = m_delegate->measure(index) || changed;
        ++measured;
    }
    if (m_nextRow >= rows)
        m_slices->stop();
    if (changed) {
        // Done once per slice and not per line, because the sum runs over all the rows.
        updateHeight();
        scheduleDelayedItemsLayout();
    }
}

bool PendingGroupList::measureShown(const QRect &area)
{
    // The rectangles read below come from the layout, so one still waiting has to be carried out
    // first.
    executeDelayedItemsLayout();
    bool changed = false;
    const int rows = m_model->rowCount();
    // No line may lie at that point, and then the search starts at the first row.
    const QModelIndex first = indexAt(area.topLeft());
    for (int row = first.isValid() ? first.row() : 0; row < rows; ++row) {
        const QModelIndex index = m_model->index(row);
        // Lines are tested at the places of the current layout, even if some above have just
        // grown. That is why the caller runs another pass after a change.
        if (visualRect(index).top() > area.bottom())
            break;
        if (!m_delegate->isMeasured(index))
            changed = m_delegate->measure(index) || changed;
    }
    // Laid out at once and not later, because the paint that follows needs the new places.
    if (changed)
        doItemsLayout();
    return changed;
}

int PendingGroupList::measuredLines() const
{
    return m_delegate->measured();
}

int PendingGroupList::measurements() const
{
    return m_delegate->measurements();
}

QSize PendingGroupList::sizeHint() const
{
    return {QListView::sizeHint().width(), m_contentHeight};
}

// A minimum width of 0 lets the page make the list as narrow as it likes, while the height stays
// that of all the lines.
QSize PendingGroupList::minimumSizeHint() const
{
    return {0, m_contentHeight};
}

// visualRect answers in the viewport's coordinates; the shift turns them into those of the list
// widget.
QRect PendingGroupList::lineRect(int row) const
{
    return visualRect(m_model->index(row)).translated(viewport()->pos());
}

void PendingGroupList::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QListView::currentChanged(current, previous);
    // The list is as high as its content and does not scroll by itself, so the new line's place,
    // in the list's own coordinates, is passed on for a listener to act on.
    if (current.isValid())
        Q_EMIT currentLineMoved(visualRect(current).translated(viewport()->pos()));
}

// Only a new width counts. updateHeight changes the height itself, and answering that with fit
// would throw away the measurements each time it did so.
void PendingGroupList::resizeEvent(QResizeEvent *event)
{
    QListView::resizeEvent(event);
    // Names and comments break at another place: the lines are measured
    // again (those shown first), and laid out again.
    if (event->size().width() != event->oldSize().width()) {
        m_delegate->forget();
        fit();
        scheduleDelayedItemsLayout();
    }
}

void PendingGroupList::showEvent(QShowEvent *event)
{
    QListView::showEvent(event);
    // Takes up the work measureSlice dropped while the list was hidden, and leaves the timer alone
    // when nothing remains.
    if (m_delegate->measured() < m_model->rowCount()) {
        m_nextRow = 0;
        m_slices->start();
    }
}

void PendingGroupList::paintEvent(QPaintEvent *event)
{
    // The lines about to be drawn are measured first; a line taller than
    // counted moves those below it, which are then measured in turn.
    const QRect area = event->rect();
    // Remembered over all the passes, as the last one usually reports no change. The height is
    // then set through a queued call, because resizing the widget in the middle of its own paint
    // would disturb it.
    bool changed = false;
    // Three passes at most keep a paint short; lines still unmeasured after them are drawn at
    // their one-line height until the timer reaches them.
    for (int pass = 0; pass < 3 && measureShown(area); ++pass)
        changed = true;
    // The list's own height follows once this paint is over.
    if (changed)
        QMetaObject::invokeMethod(this, &PendingGroupList::updateHeight, Qt::QueuedConnection);
    QListView::paintEvent(event);
}

} // namespace ormelune
