/*
 * Draws one warning finding as a card whose photographs stay folded away under a tappable header.
 * The constructor builds the header and an empty, hidden body; a tap goes from GridHeader to
 * setExpanded, which fills the body on the first opening and afterwards just shows or hides it.
 * m_expanded holds the state the arrow is drawn from. The card changes no data itself: taps on a
 * thumbnail's badge or on the keep button go to the callbacks its creator handed in.
 */
#include "screens/audit/collapsible_photo_grid.h"

#include "screens/audit/audit_look.h"
#include "screens/audit/wrap_label.h"
#include "widgets/app_theme.h"
#include "widgets/clickable_card.h"
#include "widgets/flow_layout.h"
#include "widgets/image_box.h"
#include "widgets/line_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace ormelune {

using namespace AuditLook;

namespace {

// The header of a photo grid: a tap anywhere on it opens or closes the grid.
class GridHeader : public QWidget
{
public:
    explicit GridHeader(std::function<void()> onTap, QWidget *parent) : QWidget(parent), m_onTap(std::move(onTap))
    {
        setObjectName(QStringLiteral("photoGridHeader"));
        setCursor(Qt::PointingHandCursor);
        ClickableCard::install(this);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // A press that is dragged off the header and released outside it changes nothing, so the
        // user can back out of a tap.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
};

} // namespace

// deletePhoto gets the uuid of the photo whose badge was tapped and is called unchecked, so it
// must hold a function. keepFive may be empty, and then its button is not made. A finding without
// a photo list is treated as one with no photos.
CollapsiblePhotoGrid::CollapsiblePhotoGrid(const AuditIssue &issue,
                                           std::function<void(const QString &uuid)> deletePhoto,
                                           std::function<void()> keepFive, QWidget *parent)
    : QFrame(parent), m_photos(issue.photos().value_or(QList<AuditPhoto>{})), m_delete(std::move(deletePhoto))
{
    const SeverityLook &look = kWarning;
    setObjectName(QStringLiteral("photoGrid"));
    setProperty("category", issue.category);
    setStyleSheet(QStringLiteral("QFrame#photoGrid { background: %1; border: 1px solid %2; border-radius: 10px; }")
                      .arg(look.background.name(), look.border.name()));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 10, 8, 10);
    column->setSpacing(10);

    auto *header = new GridHeader([this] { setExpanded(!m_expanded); }, this);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(AppTheme::kGapLarge);
    row->addWidget(iconLabel(warningOutline(look.accent), 24, header), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addWidget(boldLabel(issue.category, look.accent, 12, header));
    auto *message = new WrapLabel(issue.message(), AppTheme::textPrimary, header);
    message->setObjectName(QStringLiteral("issueMessage"));
    texts->addWidget(message);
    row->addLayout(texts, 1);
    if (keepFive) {
        auto *keep = new QToolButton(header);
        keep->setObjectName(QStringLiteral("keepFiveButton"));
        keep->setText(QStringLiteral("Garder 5 récentes"));
        keep->setIcon(magicWand(look.accent));
        keep->setIconSize(QSize(18, 18));
        keep->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        keep->setAutoRaise(true);
        keep->setCursor(Qt::PointingHandCursor);
        keep->setStyleSheet(
            QStringLiteral("QToolButton { color: %1; font-weight: 600; padding: 4px 6px; }").arg(look.accent.name()));
        connect(keep, &QToolButton::clicked, this, keepFive);
        row->addWidget(keep, 0, Qt::AlignVCenter);
    }
    m_arrow = new QLabel(header);
    m_arrow->setObjectName(QStringLiteral("photoGridArrow"));
    m_arrow->setFixedSize(24, 24);
    row->addWidget(m_arrow, 0, Qt::AlignVCenter);
    column->addWidget(header);

    m_body = new QWidget(this);
    m_body->setObjectName(QStringLiteral("photoGridBody"));
    // Hidden explicitly, because the body would otherwise appear as soon as the grid itself is
    // shown.
    m_body->hide();
    column->addWidget(m_body);
    showArrow();
}

void CollapsiblePhotoGrid::setExpanded(bool expanded)
{
    m_expanded = expanded;
    // A body without a layout has not been filled yet. Filling it while it is still hidden lets
    // the new tiles appear together with it; later openings find the layout and reuse the tiles.
    if (expanded && !m_body->layout())
        fillBody();
    m_body->setVisible(expanded);
    showArrow();
}

void CollapsiblePhotoGrid::showArrow()
{
    const QIcon icon = LineIcons::arrow(m_expanded ? Qt::UpArrow : Qt::DownArrow, kWarning.accent);
    // On a screen with a pixel ratio of 2 this asks for 48 by 48 pixels for the 24 by 24 label, so
    // the arrow stays sharp.
    m_arrow->setPixmap(icon.pixmap(QSize(24, 24), devicePixelRatioF()));
    m_arrow->setProperty("expanded", m_expanded);
}

void CollapsiblePhotoGrid::fillBody()
{
    auto *flow = new FlowLayout(m_body, 8, 8);
    flow->setContentsMargins(36, 0, 0, 0);
    for (const AuditPhoto &photo : m_photos) {
        const QString &uuid = photo.uuid;
        auto *tile = new ImageBox(m_body);
        tile->setObjectName(QStringLiteral("photoGridTile"));
        tile->setFixedSize(80, 80);
        tile->setGround(kWarning.border);
        tile->setCornerRadius(6);
        tile->setPath(photo.path);
        // A photo without a uuid is still shown, but gets no badge: the deletion would have
        // nothing to name it by.
        if (!uuid.isEmpty()) {
            auto *badge = new QToolButton(tile);
            badge->setObjectName(QStringLiteral("photoDeleteBadge"));
            badge->setProperty("uuid", uuid);
            badge->setIcon(LineIcons::dustbin(Qt::white));
            badge->setIconSize(QSize(14, 14));
            badge->setToolTip(QStringLiteral("Supprimer cette photo"));
            badge->setCursor(Qt::PointingHandCursor);
            badge->setFixedSize(22, 22);
            badge->setStyleSheet(QStringLiteral("QToolButton { background: rgba(0,0,0,170); border: none; "
                                                "border-radius: 11px; }"));
            // The badge sits 3 pixels from the top and right edges of the tile: 80 - 22 - 3 puts
            // its left edge at 55.
            badge->move(80 - 22 - 3, 3);
            connect(badge, &QToolButton::clicked, this, [this, uuid] { m_delete(uuid); });
        }
        flow->addWidget(tile);
    }
}

} // namespace ormelune
