/*
 * Draws the works of one calendar day as rows, rebuilding the whole list each time the day changes
 * or a group is opened or closed. The index supplies the day's works already filtered and ordered,
 * and gathers them into groups. Full records are then read in one go for the works that get a tile
 * of their own. Group rows are drawn from the index alone, so they need no record. Buttons on a
 * tile only emit signals that carry the work or its tree's uuid, leaving the change itself to
 * whoever is connected. The set of open group keys is the state that outlives a rebuild.
 */
#include "screens/care/calendar/calendar_day_list.h"

#include "screens/care/calendar/calendar_look.h"
#include "services/care/travail_status_service.h"
#include "utils/count_text.h"
#include "utils/errors.h"
#include "widgets/app_theme.h"
#include "widgets/elided_label.h"
#include "widgets/failure_text.h"
#include "widgets/line_icons.h"
#include "widgets/tool_buttons.h"
#include "widgets/ui_helpers.h"

#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace ormelune {

using namespace CalendarLook;

namespace {

using GrpStatus = CalendarWorkIndex::GrpStatus;

// The done case leaves the switch and shares the final return, so a colour comes back whatever
// value is passed.
QColor statusColour(GrpStatus status)
{
    switch (status) {
    case GrpStatus::late: return AppTheme::error;
    case GrpStatus::planned: return AppTheme::info;
    case GrpStatus::done: break;
    }
    return AppTheme::successMedium;
}

// The status icon: a warning triangle, a clock or a check in a disc.
QPixmap statusIcon(GrpStatus status, int size)
{
    // The pixmap holds twice the pixels of its nominal size, while the painter keeps working in
    // nominal units: a size of 20 gives 40 by 40 pixels, drawn with coordinates from 0 to 20.
    // Edges stay sharp on dense screens.
    const qreal dpr = 2.0;
    QPixmap pm(int(size * dpr), int(size * dpr));
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor c = statusColour(status);
    const qreal s = size;
    if (status == GrpStatus::late) {
        // The shape stays about one unit inside the edges so that antialiasing is not cut off. At
        // size 20 the corners are (10, 1), (19, 18.5) and (1, 18.5).
        QPolygonF tri({QPointF(s / 2, 1), QPointF(s - 1, s - 1.5), QPointF(1, s - 1.5)});
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawPolygon(tri);
        // The round cap matters here: it turns the single point drawn below the stroke into the
        // dot of the exclamation mark.
        p.setPen(QPen(Qt::white, s / 9, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(s / 2, s * 0.38), QPointF(s / 2, s * 0.64));
        p.drawPoint(QPointF(s / 2, s * 0.78));
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawEllipse(QRectF(1, 1, s - 2, s - 2));
        p.setPen(QPen(Qt::white, s / 10, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        if (status == GrpStatus::done) {
            p.drawPolyline(
                QPolygonF({QPointF(s * 0.28, s * 0.52), QPointF(s * 0.44, s * 0.68), QPointF(s * 0.72, s * 0.36)}));
        } else {
            // Both hands start at the centre, one pointing straight up and the other down to the
            // right.
            p.drawLine(QPointF(s / 2, s / 2), QPointF(s / 2, s * 0.25));
            p.drawLine(QPointF(s / 2, s / 2), QPointF(s * 0.7, s * 0.6));
        }
    }
    return pm;
}

// Paints a filled disc and, when a status is given, its icon in the lower right corner. Sizes are
// nominal units on a pixmap of double density, as in statusIcon.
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
        p.setBrush(Qt::white);
        // The white circle is 16 wide and the icon 14, set one unit further in, which leaves a
        // thin white ring between the icon and the disc. On a disc of 36 the circle starts at 20
        // and the icon at 21.
        p.drawEllipse(QRectF(size - 16, size - 16, 16, 16));
        p.drawPixmap(QPointF(size - 15, size - 15), statusIcon(*overlay, 14));
    }
    return pm;
}

// Being done is tested first, so a finished work never reads as late whatever its dates are.
QString statusLabel(const Travail &t)
{
    if (t.done == 1)
        return QStringLiteral("Réalisé");
    return TravailStatusService::isLate(t) ? QStringLiteral("En retard") : QStringLiteral("Planifié");
}

// The bell is drawn on a fixed grid of 48 pixels from absolute coordinates, so another pixmap size
// would need every point changed.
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
    // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. The left
    // wave runs from 100 to 190 degrees and the right one from -10 to 80, mirroring each other.
    p.drawArc(QRectF(3, 6, 10, 18), 100 * 16, 90 * 16);
    p.drawArc(QRectF(35, 6, 10, 18), -10 * 16, 90 * 16);
    return QIcon(pm);
}

} // namespace

// Keeps only a reference to the index, so every rebuild sees its current works and filters.
// Nothing is drawn until showDay is called.
CalendarDayList::CalendarDayList(const CalendarWorkIndex &index, QWidget *parent) : QWidget(parent), m_index(index)
{
    setObjectName(QStringLiteral("dayEvents"));
    // Given this widget as parent, the layout installs itself on it, which is why layout() can be
    // used straight afterwards.
    new QVBoxLayout(this);
    layout()->setContentsMargins(0, 0, 0, 0);
}

// Rebuilds even when the day is unchanged, which is how new works or filters reach the screen.
// Open groups are not reset, so a group with works on several days is still open on the next day
// shown.
void CalendarDayList::showDay(const std::optional<QDate> &day)
{
    m_day = day;
    buildDayEvents();
}

// Runs in a fixed order: clear the old rows, find the day's works, group them, read the records
// needed, then add the rows. With no day, or a day without works, a single centred message takes
// the place of the rows.
void CalendarDayList::buildDayEvents()
{
    QLayout *layout = this->layout();
    UiHelpers::clearLayout(layout);
    if (!m_day) {
        auto *l = new QLabel(QStringLiteral("Sélectionnez un jour"), this);
        l->setObjectName(QStringLiteral("dayPrompt"));
        l->setAlignment(Qt::AlignCenter);
        layout->addWidget(l);
        return;
    }
    const QList<int> works = m_index.eventsForDay(*m_day);
    if (works.isEmpty()) {
        auto *l = new QLabel(QStringLiteral("Aucune intervention ce jour"), this);
        l->setObjectName(QStringLiteral("dayEmpty"));
        l->setAlignment(Qt::AlignCenter);
        layout->addWidget(l);
        return;
    }
    const QList<TravailGroup> groups = m_index.buildGroups(works);
    // Collects the works that will be drawn as tiles: lone ones, and those of open groups. For a
    // closed group of five works and one lone work, one record is read instead of six.
    QList<int> whole;
    for (const TravailGroup &g : groups)
        if (!g.key || m_expanded.contains(*g.key))
            whole += g.works;
    QHash<int, Travail> records;
    // A failed read leaves the records empty. The message is put at the top, group lines still
    // follow, and tiles are skipped because their lookup finds nothing.
    try {
        records = m_index.records(whole);
    } catch (const std::exception &e) {
        // The group lines come from what the calendar holds: they stay.
        auto *l = new QLabel(QStringLiteral("Erreur : ") + failureText(e, FailedAction::Read), this);
        l->setObjectName(QStringLiteral("dayError"));
        l->setTextFormat(Qt::PlainText);
        l->setWordWrap(true);
        layout->addWidget(l);
    }
    for (const TravailGroup &g : groups) {
        // A group without a key holds exactly one work, as buildGroups makes it, so taking the
        // first is enough. The work gets no row when its record was left out of the read.
        if (!g.key) {
            if (const auto found = records.constFind(g.works.first()); found != records.cend())
                layout->addWidget(buildTravailTile(*found, false, this));
            continue;
        }
        layout->addWidget(groupLine(g, this));
        if (m_expanded.contains(*g.key))
            for (const int i : g.works)
                if (const auto found = records.constFind(i); found != records.cend())
                    layout->addWidget(buildTravailTile(*found, true, this));
        // The rule closes the whole group, beneath its tiles when it is open. Lone works have
        // none.
        auto *line = new QFrame(this);
        line->setFrameShape(QFrame::HLine);
        AppTheme::setRole(line, AppTheme::Role::Divider);
        layout->addWidget(line);
    }
}

// Needs a group with a key, since the key is read without a check; buildDayEvents sends lone works
// to buildTravailTile instead. Everything shown comes from the group and the index, so the line
// can be drawn when no record could be read.
QWidget *CalendarDayList::groupLine(const TravailGroup &g, QWidget *parent)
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
    // Lines too long for a narrow window end with "…", never mid-letter.
    auto *title = new ElidedLabel(g.label, w);
    title->setObjectName(QStringLiteral("groupTitle"));
    title->setStyleSheet(QStringLiteral("font-weight:600;"));
    title->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed); // the marks follow it
    titleRow->addWidget(title);
    auto *icon = new QLabel(w);
    icon->setObjectName(QStringLiteral("groupStatusIcon_") + QString::number(int(g.status)));
    icon->setPixmap(statusIcon(g.status, 20));
    titleRow->addWidget(icon);
    auto *badge = new QLabel(QStringLiteral("PROGRAMME"), w);
    badge->setObjectName(QStringLiteral("templateBadge"));
    badge->setStyleSheet(
        AppTheme::css(QStringLiteral("color:@purpleDark; background:@purpleBackground; border:1px solid @purple;"
                                     " border-radius:4px; font-size:10px; font-weight:bold; padding:0 4px;")));
    titleRow->addWidget(badge);
    titleRow->addStretch(1);
    texts->addLayout(titleRow);
    // Trees, not works: two steps on one day give a tree two works. A tree
    // counts as done once each of its works that day is.
    QHash<int, bool> trees;
    // Folds the works into one flag per tree, true only while each work seen so far is done, so
    // their order does not matter. If tree A has one work done and one not, and tree B has one
    // done, the map is A false, B true: two trees, one done, shown as 1/2.
    for (const int i : g.works) {
        const auto known = trees.constFind(m_index.works().bonsaiKey(i));
        const bool done = m_index.works().isDone(i) && (known == trees.cend() || *known);
        trees.insert(m_index.works().bonsaiKey(i), done);
    }
    const int n = int(trees.size());
    const int done = int(std::count(trees.cbegin(), trees.cend(), true));
    QString subtitle = g.programmeName ? *g.programmeName + QStringLiteral(" · ") : QString();
    subtitle += countText(n, QStringLiteral("bonsaï")) + QStringLiteral(" — ") + QString::number(done)
        + QLatin1Char('/') + QString::number(n) + QStringLiteral(" réalisé") + pluralEnding(done);
    auto *sub = new ElidedLabel(subtitle, w);
    sub->setObjectName(QStringLiteral("groupSubtitle"));
    AppTheme::setRole(sub, AppTheme::Role::Secondary);
    texts->addWidget(sub);
    h->addLayout(texts, 1);
    const bool open = m_expanded.contains(*g.key);
    auto *expand = new QToolButton(w);
    expand->setObjectName(QStringLiteral("expandButton"));
    expand->setArrowType(open ? Qt::UpArrow : Qt::DownArrow);
    expand->setAutoRaise(true);
    // The handler runs long after the groups of this rebuild are gone, so it holds its own copy of
    // the key rather than a reference to the group.
    const QString key = *g.key;
    connect(expand, &QToolButton::clicked, this, [this, key] {
        if (m_expanded.contains(key))
            m_expanded.remove(key);
        else
            m_expanded.insert(key);
        // Opening a group needs records that were not read while it was closed, so the whole day
        // is built again instead of showing hidden tiles.
        buildDayEvents();
    });
    h->addWidget(expand);
    return w;
}

// Serves both places a work can appear. Inside a group the tree is the title, because the group
// line already names the work. On its own the type and status are the title and the tree comes
// beneath. The buttons depend on whether the work is done.
QWidget *CalendarDayList::buildTravailTile(const Travail &t, bool isInGroup, QWidget *parent)
{
    // Either lookup may find nothing, for example when the work has no type; the line then falls
    // back to "Autre" or "Inconnu".
    const auto type = m_index.typeByUuid(t.tacheTypeUuid());
    const auto tree = m_index.treeByUuid(t.bonsaiUuid());
    const QString treeName = tree ? tree->nom() : QStringLiteral("Inconnu");
    const bool done = t.done == 1;
    const QColor ink = done ? QColor(Qt::black) : kTextGrey;

    auto *w = new QWidget(parent);
    w->setObjectName(QStringLiteral("travailLine_") + t.uuid());
    auto *h = new QHBoxLayout(w);
    // The indent of 48 clears the group line's margin of 4 and its disc of 36, so the tiles sit
    // under the group's text.
    h->setContentsMargins(isInGroup ? 48 : 4, 4, 4, 4);
    if (!isInGroup) {
        auto *lead = new QLabel(w);
        lead->setPixmap(disc(m_index.getEventColor(t), 28));
        lead->setFixedSize(28, 28);
        h->addWidget(lead);
    }
    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    QString titleText;
    QString subText;
    const QString typeName = type ? type->libelle() : QStringLiteral("Autre");
    // The comment follows what the line names, never a dash on its own.
    const QString comment = t.commentaire().value_or(QString());
    // A comment made only of spaces counts as none. Trimming serves the test alone: a real comment
    // is shown as it was entered.
    const auto withComment = [&comment](const QString &text) {
        return comment.trimmed().isEmpty() ? text : text + QStringLiteral(" — ") + comment;
    };
    if (isInGroup) {
        // A tree may have two works in the group: its type tells them apart.
        titleText = treeName;
        subText = withComment(typeName);
    } else {
        titleText = typeName + QStringLiteral(" — ") + statusLabel(t);
        subText = withComment(treeName);
    }
    auto *title = new ElidedLabel(titleText, w);
    title->setObjectName(QStringLiteral("travailTitle"));
    title->setStyleSheet(QStringLiteral("font-weight:600; color:%1;").arg(ink.name()));
    texts->addWidget(title);
    if (!subText.isEmpty()) {
        auto *sub = new ElidedLabel(subText, w);
        sub->setObjectName(QStringLiteral("travailSubtitle"));
        sub->setStyleSheet(QStringLiteral("color:rgba(%1,%2,%3,230);").arg(ink.red()).arg(ink.green()).arg(ink.blue()));
        texts->addWidget(sub);
    }
    h->addLayout(texts, 1);
    // Reminders and marking as done only make sense for a work still to do. A finished one offers
    // a way to its tree instead, and both kinds can be deleted.
    if (!done) {
        auto *bell = ToolButtons::iconButton(QStringLiteral("remindersButton"), bellIcon(kBlue),
                                             QStringLiteral("Modifier les rappels"), w);
        // Each handler keeps its own copy of the work, because the record passed in belongs to the
        // rebuild that made this tile.
        connect(bell, &QToolButton::clicked, this, [this, t] { Q_EMIT editRemindersClicked(t); });
        h->addWidget(bell);
        auto *check = ToolButtons::iconButton(QStringLiteral("markDoneButton"), LineIcons::check(kGreen),
                                              QStringLiteral("Marquer comme fait"), w);
        connect(check, &QToolButton::clicked, this, [this, t] { Q_EMIT markDoneClicked(t); });
        h->addWidget(check);
    } else {
        auto *open = ToolButtons::iconButton(QStringLiteral("openBonsaiButton"), LineIcons::openInNew(kTeal),
                                             QStringLiteral("Voir le bonsaï"), w);
        const QString uuid = t.bonsaiUuid();
        connect(open, &QToolButton::clicked, this, [this, uuid] { Q_EMIT openBonsaiClicked(uuid); });
        h->addWidget(open);
    }
    auto *del = ToolButtons::iconButton(QStringLiteral("deleteButton"), LineIcons::dustbin(kRed),
                                        QStringLiteral("Supprimer"), w);
    connect(del, &QToolButton::clicked, this, [this, t] { Q_EMIT deleteClicked(t); });
    h->addWidget(del);
    return w;
}

} // namespace ormelune
