/*
 * Builds a tile whose header is one button holding an icon, the texts, an optional trailing widget
 * and a chevron, above a details area that starts hidden and empty. A click on the header flips
 * the details through setExpanded, then passes the new state to onToggled. The first opening runs
 * buildDetails, so that callback has to be set between construction and the first opening. The
 * last busy state is stored in the tile, so one received before the details exist still reaches
 * the buttons built later.
 */
#include "screens/transfer/expand_tile.h"

#include "screens/transfer/pack_import_look.h"
#include "widgets/app_theme.h"
#include "widgets/clickable_card.h"
#include "widgets/ui_helpers.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace ormelune {

using namespace PackImportLook;

namespace {

// A button drawn by the widgets laid out in it: it takes the size of its
// layout, wrapped texts included.
class LayoutButton : public QPushButton
{
public:
    using QPushButton::QPushButton;
    // QPushButton works out its size from its own text and icon, both unset in the tile's header;
    // without these overrides the header would not grow with the widgets laid out in it.
    QSize sizeHint() const override { return layout() ? layout()->totalSizeHint() : QPushButton::sizeHint(); }
    QSize minimumSizeHint() const override
    {
        return layout() ? layout()->totalMinimumSize() : QPushButton::minimumSizeHint();
    }
    bool hasHeightForWidth() const override { return layout() && layout()->hasHeightForWidth(); }
    int heightForWidth(int width) const override
    {
        return layout() ? layout()->totalHeightForWidth(width) : QPushButton::heightForWidth(width);
    }
};

} // namespace

ExpandTile::ExpandTile(const QString &name, const QIcon &leading, const QString &title, const QString &subtitle,
                       bool italicSubtitle, QWidget *trailing, QWidget *parent)
    : QFrame(parent)
{
    setObjectName(name);
    setStyleSheet(
        AppTheme::css(
            QStringLiteral("QFrame#%1 { background: @card; border: 1px solid @divider; border-radius: @fieldRadius; }"))
            .arg(name));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_header = new LayoutButton(this);
    m_header->setObjectName(QStringLiteral("tileHeader"));
    m_header->setCursor(Qt::PointingHandCursor);
    ClickableCard::install(m_header);
    m_header->setAccessibleName(title);
    m_header->setStyleSheet(
        AppTheme::css(QStringLiteral("QPushButton { background: transparent; border: none; text-align: left; }"
                                     "QPushButton:hover { background: @tintPale; border-radius: @fieldRadius; }")));
    auto *row = new QHBoxLayout(m_header);
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(AppTheme::kGapLarge);
    row->addWidget(iconLabel(leading, 22, m_header), 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *titleLabel = UiHelpers::plainLabel(
        title, m_header, AppTheme::css(QStringLiteral("font-size: @fontBodyLarge; color: @textPrimary;")));
    titleLabel->setObjectName(QStringLiteral("tileTitle"));
    titleLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(titleLabel);
    if (!subtitle.isEmpty()) {
        auto *sub = UiHelpers::plainLabel(
            subtitle, m_header,
            QStringLiteral("color: %1;%2")
                .arg(kGrey.name(), italicSubtitle ? QStringLiteral(" font-style: italic;") : QString()));
        sub->setObjectName(QStringLiteral("tileSubtitle"));
        sub->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->addWidget(sub);
    }
    row->addLayout(texts, 1);
    if (trailing) {
        // The header owns the trailing widget from here on. The mouse passes through it to the
        // button, so it can show something but takes no clicks of its own.
        trailing->setParent(m_header);
        trailing->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(trailing, 0, Qt::AlignVCenter);
    }
    m_chevron = iconLabel(expandIcon(false), 18, m_header);
    row->addWidget(m_chevron, 0, Qt::AlignVCenter);
    column->addWidget(m_header);
    m_details = new QWidget(this);
    m_details->setObjectName(QStringLiteral("tileDetails"));
    m_details->hide();
    column->addWidget(m_details);
    connect(m_header, &QPushButton::clicked, this, [this] {
        // isHidden reads the details' own flag, which holds even while the tile is off screen;
        // isVisible would be false then and a toggle could go the wrong way.
        setExpanded(m_details->isHidden());
        if (onToggled)
            onToggled(!m_details->isHidden());
    });
}

void ExpandTile::setExpanded(bool expanded)
{
    // The layout marks the details as built, so the builder runs once. Without a builder the area
    // opens empty, and one set later still runs at the next setExpanded(true).
    if (expanded && !m_details->layout() && buildDetails) {
        auto *layout = new QVBoxLayout(m_details);
        layout->setContentsMargins(50, 0, 14, 14);
        layout->setSpacing(4);
        buildDetails(this, layout);
        // The builder has just registered its buttons and spinner, which know nothing yet of the
        // busy state stored earlier.
        refreshBusy(m_busyHere, m_anyBusy);
    }
    m_details->setVisible(expanded);
    m_chevron->setPixmap(expandIcon(expanded).pixmap(18, 18));
}

void ExpandTile::refreshBusy(bool busyHere, bool anyBusy)
{
    m_busyHere = busyHere;
    m_anyBusy = anyBusy;
    for (QPushButton *b : std::as_const(actions)) {
        b->setVisible(!busyHere);
        b->setEnabled(!anyBusy);
    }
    if (spinner)
        spinner->setVisible(busyHere);
}

} // namespace ormelune
