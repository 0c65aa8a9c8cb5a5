/*
 * Lays out what the page knows of one tree as three blocks: the tree's facts, its substrate mix
 * and its pot. The constructor has each block built as a loose widget, adopts the three, then
 * arranges them in a row or a column. The builders read the page's fields directly and only during
 * construction, so a later change of those fields shows only in a newly built banner. Clicks go
 * the other way: each button or card calls a method of the page, and the banner changes no data
 * itself.
 */
#include "screens/collection/info_banner.h"

#include "screens/collection/bonsai_detail_look.h"
#include "screens/collection/bonsai_detail_texts.h"
#include "screens/collection/tap_area.h"
#include "utils/french_dates.h"
#include "utils/visible_characters.h"
#include "widgets/app_theme.h"
#include "widgets/image_box.h"
#include "widgets/line_icons.h"
#include "widgets/long_text_view.h"
#include "widgets/substrat_mix_widget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace ormelune {

using BonsaiDetailLook::divider;
using BonsaiDetailLook::kPanelGrey;
using BonsaiDetailLook::kRed;
using BonsaiDetailLook::smallTextButton;
using BonsaiDetailLook::text;

namespace {

const QColor kBannerGreen(0xE8, 0xF1, 0xE0);

} // namespace

// The page must be non-null with its tree, species, substrate and pot fields already filled, since
// the builders read them through m_page before this constructor returns. The choice between row
// and column is made once here; a change of width needs another banner.
BonsaiDetailScreen::InfoBanner::InfoBanner(BonsaiDetailScreen *page, bool wide, QWidget *parent)
    : QFrame(parent), m_page(page)
{
    setObjectName(QStringLiteral("infoBanner"));
    setProperty("layout", wide ? QStringLiteral("row") : QStringLiteral("stacked"));
    // The #infoBanner selector matches the object name set above, which keeps the green off the
    // child widgets; renaming one without the other loses the ground. QColor::name() gives the
    // colour as "#e8f1e0".
    setStyleSheet(QStringLiteral("#infoBanner { background: %1; }").arg(kBannerGreen.name()));
    QWidget *info = buildBonsaiInfoSection();
    QWidget *substrat = buildSubstratSection();
    QWidget *pot = buildPotSection();
    // The builders return widgets without a parent, so the banner takes ownership of them here,
    // before either layout is made.
    for (QWidget *w : {info, substrat, pot})
        w->setParent(this);
    if (wide) {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(16, 14, 16, 14);
        row->setSpacing(20);
        row->addWidget(info, 1, Qt::AlignTop);
        row->addWidget(substrat, 1, Qt::AlignTop);
        // Only the pot block has a fixed width; the two others share the rest equally through
        // their stretch of 1. In a banner 1000 wide, 1000 - 32 of margins - 40 of spacing - 320
        // leaves 608, so 304 each when their contents allow it. The top alignment keeps a short
        // block from being centred beside a tall one.
        pot->setFixedWidth(320);
        row->addWidget(pot, 0, Qt::AlignTop);
    } else {
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(16, 14, 16, 14);
        column->setSpacing(10);
        column->addWidget(info);
        column->addWidget(divider(this));
        column->addWidget(substrat);
        column->addWidget(divider(this));
        column->addWidget(pot);
    }
}

// Fills a column from the tree's values. The name is added in every case, while species, age,
// sizes and notes each add their row only when their text is not empty, so a sparsely described
// tree gives a shorter block with no blank lines.
QWidget *BonsaiDetailScreen::InfoBanner::buildBonsaiInfoSection()
{
    auto *section = new QWidget;
    section->setObjectName(QStringLiteral("bonsaiInfoSection"));
    auto *layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);

    auto *name = new ClampedText(m_page->m_bonsai.nom(), 0, section);
    name->setObjectName(QStringLiteral("bannerName"));
    QFont big = name->font();
    // Scales from the label's own font, so the heading follows the application's size: 10 points
    // become 14.5. This needs a font sized in points, as pointSizeF() returns -1 for one sized in
    // pixels.
    big.setPointSizeF(big.pointSizeF() * 1.45);
    big.setBold(true);
    name->setFont(big);
    layout->addWidget(name);

    const QString espece = text(m_page->m_bonsai.espece());
    if (!espece.isEmpty()) {
        auto *row = new QHBoxLayout;
        row->setSpacing(6);
        auto *label = new ElidedLabel(QStringLiteral("Espèce : ") + espece, section);
        label->setObjectName(QStringLiteral("bannerEspece"));
        row->addWidget(label, 1);
        // The species text can stand without a linked sheet; the button appears only when the page
        // holds a link, so it never leads nowhere.
        if (m_page->m_especeLiee) {
            QToolButton *open =
                smallTextButton(QStringLiteral("Voir la fiche"), LineIcons::openInNew(AppTheme::secondary),
                                AppTheme::secondary, section);
            open->setObjectName(QStringLiteral("voirFicheButton"));
            // The lambda holds the page pointer rather than the banner, and the banner as context
            // object ends the connection when the banner is destroyed. The other buttons here are
            // wired the same way.
            connect(open, &QToolButton::clicked, this, [page = m_page] { page->openEspeceDetail(); });
            row->addWidget(open);
        }
        layout->addLayout(row);
    }
    if (const QString age = ageText(m_page->m_bonsai); !age.isEmpty()) {
        auto *label = new QLabel(age, section);
        label->setObjectName(QStringLiteral("bannerAge"));
        layout->addWidget(label);
    }
    if (const QString sizes = dimensionsText(m_page->m_bonsai); !sizes.isEmpty()) {
        auto *label = new QLabel(sizes, section);
        label->setObjectName(QStringLiteral("bannerDimensions"));
        layout->addWidget(label);
    }
    if (const QString notes = text(m_page->m_bonsai.notes()); !notes.isEmpty()) {
        // Notes of exactly kPartCharacters still take the plain label; one more switches to the
        // view by parts. The "Notes : " prefix is not counted. Either way the label holding the
        // text is named bannerNotes, so a lookup by name works for both.
        if (VisibleCharacters::count(notes, LongTextView::kPartCharacters, VisibleCharacters::kPictureWeight)
            > LongTextView::kPartCharacters) {
            // Longer than a page: a part at a time, never laid out whole.
            auto *view = new LongTextView(QStringLiteral("Notes : ") + notes, section);
            view->label()->setObjectName(QStringLiteral("bannerNotes"));
            layout->addWidget(view);
        } else {
            auto *label = new ClampedText(QStringLiteral("Notes : ") + notes, 0, section);
            label->setObjectName(QStringLiteral("bannerNotes"));
            layout->addWidget(label);
        }
    }
    return section;
}

QWidget *BonsaiDetailScreen::InfoBanner::buildSubstratSection()
{
    auto *section = new QWidget;
    section->setObjectName(QStringLiteral("substratSection"));
    auto *layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    QString title = QStringLiteral("Substrat");
    // The date is optional: the title reads "Substrat (date) :" with it and "Substrat :" without.
    if (m_page->m_substratDate)
        title += QStringLiteral(" (") + FrenchDates::day(*m_page->m_substratDate) + QStringLiteral(")");
    title += QStringLiteral(" :");
    auto *label = new QLabel(title, section);
    label->setObjectName(QStringLiteral("substratTitle"));
    AppTheme::setRole(label, AppTheme::Role::Strong);
    layout->addWidget(label);
    // The shared mix display takes this place once it exists.
    auto *mix = new SubstratMixWidget(m_page->m_substratMix, section);
    mix->setObjectName(QStringLiteral("substratMix"));
    layout->addWidget(mix);
    return section;
}

// Returns early with a notice and a link button when no pot is associated; everything after that
// may therefore dereference m_potAssocie. The link button here and the change button below both
// end in the page's changePot().
QWidget *BonsaiDetailScreen::InfoBanner::buildPotSection()
{
    auto *section = new QWidget;
    section->setObjectName(QStringLiteral("potSection"));
    auto *layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    if (!m_page->m_potAssocie) {
        auto *none = new QLabel(QStringLiteral("Aucun pot associé"), section);
        none->setObjectName(QStringLiteral("noPotLabel"));
        AppTheme::setRole(none, AppTheme::Role::Muted);
        layout->addWidget(none);
        QToolButton *link = smallTextButton(QStringLiteral("Associer un pot"), LineIcons::swap(AppTheme::secondary),
                                            AppTheme::secondary, section);
        link->setObjectName(QStringLiteral("associerPotButton"));
        connect(link, &QToolButton::clicked, this, [page = m_page] { page->changePot(); });
        layout->addWidget(link, 0, Qt::AlignLeft);
        return section;
    }
    // A copy, because the tap handler below keeps it: the card opens the pot it displays even if
    // the page's own field has since been replaced or cleared.
    const Pot pot = *m_page->m_potAssocie;
    auto *title = new QLabel(QStringLiteral("Pot associé :"), section);
    title->setObjectName(QStringLiteral("potTitle"));
    AppTheme::setRole(title, AppTheme::Role::Strong);
    layout->addWidget(title);

    auto *card = new TapArea(section);
    card->setObjectName(QStringLiteral("potCard"));
    card->setAccessibleName(QStringLiteral("Pot associé : ") + pot.nom());
    // A QWidget subclass does not by itself paint a style sheet background; this attribute makes
    // the white rounded ground appear.
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(QStringLiteral("#potCard { background: white; border-radius: 12px; }"));
    auto *thumb = new ImageBox(card);
    thumb->setObjectName(QStringLiteral("potThumbnail"));
    thumb->setFixedSize(100, 75);
    thumb->setGround(kPanelGrey);
    thumb->setCornerRadius(8);
    // Picture and texts let mouse events through to the card, so a press anywhere on it counts as
    // a tap on the card.
    thumb->setAttribute(Qt::WA_TransparentForMouseEvents);
    thumb->setPath(text(pot.coverPhotoPath()));
    auto *name = new ElidedLabel(pot.nom(), card);
    name->setObjectName(QStringLiteral("potName"));
    QFont bold = name->font();
    bold.setBold(true);
    name->setFont(bold);
    name->setAttribute(Qt::WA_TransparentForMouseEvents);
    QStringList details;
    // Unset and empty values are skipped before joining, so no stray bullet appears: a shape
    // "ovale", no colour and a material "grès" give "ovale • grès". The dereference relies on
    // text() being empty for an unset value.
    for (const std::optional<QString> &v : {pot.forme(), pot.couleur(), pot.materiau()})
        if (!text(v).isEmpty())
            details.append(*v);
    auto *detail = new ElidedLabel(details.join(QStringLiteral(" • ")), card);
    detail->setObjectName(QStringLiteral("potDetails"));
    AppTheme::setRole(detail, AppTheme::Role::Muted);
    detail->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *column = new QVBoxLayout;
    column->setSpacing(4);
    // The equal stretches above and below centre the two lines against the thumbnail.
    column->addStretch(1);
    column->addWidget(name);
    column->addWidget(detail);
    column->addStretch(1);
    auto *cardLayout = new QHBoxLayout(card);
    cardLayout->setContentsMargins(8, 8, 8, 8);
    cardLayout->setSpacing(10);
    cardLayout->addWidget(thumb);
    cardLayout->addLayout(column, 1);
    card->onTap = [page = m_page, pot] { page->openPotDetail(pot); };
    layout->addWidget(card);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(4);
    QToolButton *change =
        smallTextButton(QStringLiteral("Changer"), LineIcons::swap(AppTheme::secondary), AppTheme::secondary, section);
    change->setObjectName(QStringLiteral("changerPotButton"));
    connect(change, &QToolButton::clicked, this, [page = m_page] { page->changePot(); });
    QToolButton *unlink = smallTextButton(QStringLiteral("Dissocier"), LineIcons::unlink(kRed), kRed, section);
    unlink->setObjectName(QStringLiteral("dissocierPotButton"));
    connect(unlink, &QToolButton::clicked, this, [page = m_page] { page->dissocierPot(); });
    buttons->addWidget(change);
    buttons->addWidget(unlink);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    return section;
}

} // namespace ormelune
