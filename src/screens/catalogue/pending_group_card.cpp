/*
 * Builds the card of one pending day as a tree of widgets: a clickable head, then one row per work
 * when the day is chosen. The constructor makes the head only, and the owner calls appendItem
 * until it returns false to fill in the rows. Clicks and ticks leave as signals, and nothing here
 * writes them back to the group. The chosen state is set once by the constructor, so showing a
 * card in the other state takes a new card.
 */
#include "screens/catalogue/pending_group_card.h"

#include "platform/clock.h"
#include "screens/catalogue/group_entry_widgets.h"
#include "utils/count_text.h"
#include "widgets/app_theme.h"
#include "widgets/line_icons.h"
#include "widgets/ui_helpers.h"

#include <QCheckBox>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace ormelune {

using namespace GroupEntryWidgets;

namespace {

// The radio-like mark of a group card: a filled disc when chosen, a ring otherwise.
QPixmap marker(bool chosen, const QColor &colour)
{
    // The pixmap has 40 by 40 real pixels at a ratio of 2, so the drawing below works in 20 by 20
    // units. The ring's box runs from 2 to 18 and its pen is 2 wide, so it covers 1 to 19 and is
    // not cut at the edge.
    QPixmap pm(20 * 2, 20 * 2);
    pm.setDevicePixelRatio(2);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    if (chosen) {
        p.setPen(QPen(colour, 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(2, 2, 16, 16));
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawEllipse(QRectF(6, 6, 8, 8));
    } else {
        p.setPen(QPen(AppTheme::textHint, 2));
        p.drawEllipse(QRectF(2, 2, 16, 16));
    }
    return pm;
}

} // namespace

// The card keeps a reference to the group, not a copy: the group must outlive the card, and its
// items must keep their order, since appendItem reads them later by index.
PendingGroupCard::PendingGroupCard(const GroupEntryScreen::PendingGroup &group, bool chosen, QWidget *parent)
    : QFrame(parent), m_group(group), m_chosen(chosen)
{
    setObjectName(QStringLiteral("pendingGroup_") + group.groupUuid);
    // The rule names this very object, because QLabel is a QFrame too: a plain QFrame selector
    // would put the border round the labels inside the card as well.
    setStyleSheet(QStringLiteral("QFrame#%1 { background: white; border: %2px solid %3; border-radius: 12px; }")
                      .arg(objectName())
                      .arg(chosen ? 2 : 1)
                      .arg(chosen ? group.color.name() : kLightGrey.name()));
    if (chosen) {
        auto *shadow = new QGraphicsDropShadowEffect(this);
        shadow->setBlurRadius(12);
        shadow->setOffset(0, 2);
        shadow->setColor(QColor(0, 0, 0, 60));
        setGraphicsEffect(shadow);
    }
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(2, 2, 2, 2);
    v->setSpacing(0);

    auto *header = new ClickRow(this);
    header->setObjectName(QStringLiteral("pendingGroupHeader"));
    header->setOnClick([this] { Q_EMIT headerClicked(); });
    auto *h = new QHBoxLayout(header);
    h->setContentsMargins(10, 10, 12, 10);
    h->setSpacing(10);
    auto *mark = new QLabel(header);
    mark->setPixmap(marker(chosen, group.color));
    h->addWidget(mark);
    auto *badge = new QLabel(header);
    QColor tint = group.color;
    tint.setAlpha(40);
    badge->setFixedSize(40, 40);
    badge->setAlignment(Qt::AlignCenter);
    badge->setPixmap(LineIcons::diagram(group.color).pixmap(22, 22));
    // The radius is half the badge's fixed 40 pixels, which makes the ground a circle.
    badge->setStyleSheet(QStringLiteral("background: rgba(%1, %2, %3, 40); border-radius: 20px;")
                             .arg(tint.red())
                             .arg(tint.green())
                             .arg(tint.blue()));
    h->addWidget(badge);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *name = plain(group.templateNom, header, QStringLiteral("font-weight: bold;"));
    name->setObjectName(QStringLiteral("groupName"));
    name->setWordWrap(true);
    texts->addWidget(name);
    const bool past = group.date < Clock::now();
    const qsizetype n = group.items.size();
    auto *line = new QLabel(header);
    line->setObjectName(QStringLiteral("groupDateLine"));
    line->setTextFormat(Qt::RichText);
    // Rich text folds blanks: the two around the dot are kept as such.
    const QString count = QStringLiteral("&nbsp;&nbsp;·&nbsp;&nbsp;%1 bonsaï%2").arg(n).arg(pluralEnding(n));
    // The four values go in with a single arg call, so a percent sign inside one of them is not
    // taken for a placeholder of the next.
    line->setText(past ? QStringLiteral("<span style='color:%1'>⚠ %2</span><span style='color:%3'>%4</span>")
                             .arg(kOrange.name(), UiHelpers::dayText(group.date), kGrey.name(), count)
                       : QStringLiteral("<span style='color:%1'>%2%3</span>").arg(kGrey.name(), UiHelpers::dayText(group.date), count));
    line->setProperty("late", past);
    texts->addWidget(line);
    // The stretch gives the texts all the spare width and so keeps the arrow at the right edge.
    h->addLayout(texts, 1);
    auto *arrow = new QLabel(header);
    arrow->setPixmap(LineIcons::arrow(chosen ? Qt::UpArrow : Qt::DownArrow, kGrey).pixmap(18, 18));
    h->addWidget(arrow);
    v->addWidget(header);

    if (chosen) {
        auto *divider = new QFrame(this);
        divider->setFrameShape(QFrame::HLine);
        AppTheme::setRole(divider, AppTheme::Role::Divider);
        v->addWidget(divider);
    }
}

// m_itemsShown is both the number of rows built and the index of the next work. With three works
// the calls return true, true, true, then false. A card that is not chosen returns false at once,
// so a caller's loop ends there too.
bool PendingGroupCard::appendItem()
{
    if (!m_chosen || m_itemsShown >= m_group.items.size())
        return false;
    // The layout is the constructor's vertical one, so rows land under the head and divider in the
    // order of the items.
    layout()->addWidget(buildItemTile(m_group.items[m_itemsShown], m_itemsShown));
    ++m_itemsShown;
    return true;
}

QWidget *PendingGroupCard::buildItemTile(const GroupEntryScreen::PendingItem &it, int item)
{
    auto *row = new ClickRow(this);
    row->setObjectName(QStringLiteral("pendingItem_") + it.travailUuid);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(12, 4, 12, 4);
    auto *check = new QCheckBox(row);
    check->setObjectName(QStringLiteral("pendingItemCheck"));
    // Set before the connection is made, so that the initial state does not go out as an
    // itemToggled.
    check->setChecked(it.checked);
    connect(check, &QCheckBox::toggled, this, [this, item](bool on) { Q_EMIT itemToggled(item, on); });
    // A click on the row goes through the box, so both ways of ticking send the same single
    // signal.
    row->setOnClick([check] { check->toggle(); });
    h->addWidget(check);
    h->addWidget(avatar(it.coverPhotoPath, it.bonsaiNom.isEmpty() ? QStringLiteral("?") : it.bonsaiNom.left(1).toUpper(),
                        row));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    // An empty name stands for a tree that was not found: the row stays, with a muted text in its
    // place.
    auto *name = it.bonsaiNom.isEmpty()
                     ? plain(QStringLiteral("Bonsaï introuvable"), row, AppTheme::css(QStringLiteral("color: @textMuted; font-style: italic;")))
                     : plain(it.bonsaiNom, row);
    name->setObjectName(QStringLiteral("itemName"));
    texts->addWidget(name);
    if (it.bonsaiEspece && !it.bonsaiEspece->isEmpty())
        texts->addWidget(plain(*it.bonsaiEspece, row, AppTheme::css(QStringLiteral("color: @textMuted; font-size: @fontSmall;"))));
    if (it.travailCommentaire && !it.travailCommentaire->isEmpty()) {
        auto *comment = plain(*it.travailCommentaire, row,
                              colourStyle(kTeal) + AppTheme::css(QStringLiteral(" font-style: italic; font-size: @fontSmall;")));
        comment->setWordWrap(true);
        texts->addWidget(comment);
    }
    h->addLayout(texts, 1);
    return row;
}

} // namespace ormelune
