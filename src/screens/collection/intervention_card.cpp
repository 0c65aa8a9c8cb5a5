/*
 * Shows one piece of work done or planned on a tree as a card with picture, type, status badge,
 * date, comment and action buttons. The constructor does all of it: it first makes the parts
 * common to both forms, then places them in a row for a wide page or a column for a narrow one.
 * Every button and the picture hand a copy of the work to a method of the page, which carries out
 * the action. The card itself alters nothing.
 */
#include "screens/collection/intervention_card.h"

#include "screens/collection/bonsai_detail_look.h"
#include "screens/collection/bonsai_detail_texts.h"
#include "screens/collection/tap_area.h"
#include "services/care/travail_status_service.h"
#include "utils/french_dates.h"
#include "widgets/app_theme.h"
#include "widgets/clickable_card.h"
#include "widgets/image_box.h"
#include "widgets/line_icons.h"
#include "widgets/pill_badge.h"
#include "widgets/ratio_box.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace ormelune {

using BonsaiDetailLook::divider;
using BonsaiDetailLook::iconButton;
using BonsaiDetailLook::kPanelGrey;
using BonsaiDetailLook::kRed;
using BonsaiDetailLook::text;

namespace {

// The narrow card's band when the work has no picture.
constexpr int kEmptyBand = 72;

} // namespace

// The page must be non-null: it is the target of every action and also the parent when none is
// given. The two references to the work and its type need to live only as long as this call, since
// the handlers keep copies.
BonsaiDetailScreen::InterventionCard::InterventionCard(BonsaiDetailScreen *page, const Travail &travail,
                                                       const TacheType &type, const QString &picture, bool wide,
                                                       QWidget *parent)
    : QFrame(parent ? parent : page)
{
    setObjectName(QStringLiteral("interventionCard"));
    setProperty("travailUuid", travail.uuid());
    setProperty("card", true);
    setFrameShape(QFrame::NoFrame);

    // One test picks the date: work that is done shows its effective completion date, other work
    // its planned date.
    const bool done = TravailStatusService::isDone(travail);
    const QDateTime shown =
        done ? TravailStatusService::effectiveDoneDateTime(travail) : TravailStatusService::plannedDateTime(travail);
    const QString comment = text(travail.commentaire());

    auto *label = new ElidedLabel(type.libelle(), this);
    label->setObjectName(QStringLiteral("cardTypeLabel"));
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    PillBadge *badge = PillBadge::forWorkStatus(travail, this);
    auto *date = new QLabel(FrenchDates::day(shown), this);
    date->setObjectName(QStringLiteral("cardDate"));
    AppTheme::setRole(date, AppTheme::Role::Muted);

    // actions
    auto *actions = new QHBoxLayout;
    actions->setSpacing(2);
    actions->addStretch(1);
    QToolButton *addPhoto = iconButton(LineIcons::addPhoto(AppTheme::secondary), QStringLiteral("Ajouter photo"), this);
    addPhoto->setObjectName(QStringLiteral("cardAddPhotoButton"));
    actions->addWidget(addPhoto);
    // The handlers run long after the caller's reference may have gone, so they capture this copy
    // by value. The page is the context object, and the connections also end when the card deletes
    // its buttons.
    const Travail work = travail;
    connect(addPhoto, &QToolButton::clicked, page, [page, work] { page->addPhotoToTravail(work); });
    // Work of a type without substrate has three buttons instead of four. The handler copies the
    // type along with the work, as openSubstratDetail() needs both.
    if (type.hasSubstrat()) {
        QToolButton *substrat =
            iconButton(LineIcons::grass(AppTheme::successBright), QStringLiteral("Voir / modifier le substrat"), this);
        substrat->setObjectName(QStringLiteral("cardSubstratButton"));
        actions->addWidget(substrat);
        connect(substrat, &QToolButton::clicked, page, [page, work, type] { page->openSubstratDetail(work, type); });
    }
    QToolButton *edit = iconButton(LineIcons::pencil(AppTheme::secondary), QStringLiteral("Modifier"), this);
    edit->setObjectName(QStringLiteral("cardEditButton"));
    actions->addWidget(edit);
    connect(edit, &QToolButton::clicked, page, [page, work] { page->editTravail(work); });
    QToolButton *remove = iconButton(LineIcons::dustbin(kRed), QStringLiteral("Supprimer"), this);
    remove->setObjectName(QStringLiteral("cardDeleteButton"));
    actions->addWidget(remove);
    connect(remove, &QToolButton::clicked, page, [page, work] { page->deleteTravail(work); });

    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(AppTheme::kGap);
    titleRow->addWidget(label, 1);
    titleRow->addWidget(badge, 0, Qt::AlignVCenter);

    if (wide) {
        auto *thumb = new TapArea(this);
        thumb->setObjectName(QStringLiteral("cardPicture"));
        thumb->setAccessibleName(QStringLiteral("Photos de l’intervention"));
        thumb->setFixedSize(80, 60);
        // Both branches create m_image, so it is set whichever form is built. Here no layout
        // manages it: its geometry repeats the fixed 80 by 60 of the tap area, and the two must
        // change together.
        m_image = new ImageBox(thumb);
        m_image->setObjectName(QStringLiteral("cardImage"));
        m_image->setGround(kPanelGrey);
        m_image->setCornerRadius(8);
        // Lets presses pass through the image to the area that carries onTap.
        m_image->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_image->setGeometry(0, 0, 80, 60);
        m_image->setPath(picture);
        thumb->onTap = [page, work] { page->openInterventionGrid(work); };

        auto *column = new QVBoxLayout;
        column->setSpacing(3);
        column->addLayout(titleRow);
        column->addWidget(date);
        // An empty comment adds no widget. The row gives ClampedText a bound of 2, while the
        // narrow form hands the same text to ExpandableText.
        if (!comment.isEmpty()) {
            auto *c = new ClampedText(comment, 2, this);
            c->setObjectName(QStringLiteral("cardComment"));
            column->addWidget(c);
        }
        column->addStretch(1);

        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(12, 10, 8, 10);
        row->setSpacing(AppTheme::kGapLarge);
        row->addWidget(thumb, 0, Qt::AlignTop);
        row->addLayout(column, 1);
        // Room for every button, so that the badges of all cards line up.
        auto *actionBox = new QWidget(this);
        // Four buttons at 36 and three gaps of 2 make 150. With three buttons only 112 is needed,
        // and the stretch at the head of the actions takes the other 38, keeping the buttons at
        // the right edge.
        actionBox->setFixedWidth(4 * 36 + 3 * 2);
        actionBox->setLayout(actions);
        // As the top layout of actionBox it would otherwise take the style's default margins,
        // which would eat into the 150 counted for the buttons.
        actions->setContentsMargins(0, 0, 0, 0);
        row->addWidget(actionBox);
    } else {
        m_image = new ImageBox;
        m_image->setObjectName(QStringLiteral("cardImage"));
        m_image->setGround(BonsaiDetailLook::kPanelGrey);
        m_image->setCornerRadius(8);
        m_image->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The same 4:3 shape as the wide card's 80 by 60, here following the width of the column.
        auto *box = new RatioBox(m_image, 4.0 / 3.0, this);
        box->setObjectName(QStringLiteral("cardPicture"));
        box->setAccessibleName(QStringLiteral("Photos de l’intervention"));
        // Without a picture the band stays short, so that one card does not
        // fill a narrow window with its placeholder.
        if (picture.isEmpty())
            box->setHeightCap(kEmptyBand);
        box->setCursor(Qt::PointingHandCursor);
        m_image->setPath(picture);
        box->onTap = [page, work] { page->openInterventionGrid(work); };
        ClickableCard::install(box);

        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(12, 12, 12, 8);
        column->setSpacing(6);
        column->addWidget(box);
        column->addLayout(titleRow);
        column->addWidget(date);
        if (!comment.isEmpty()) {
            auto *c = new ExpandableText(comment, this);
            c->setObjectName(QStringLiteral("cardComment"));
            column->addWidget(c);
        }
        column->addWidget(divider(this));
        // Nested in the column, the actions keep the full card width, and their leading stretch
        // again pushes the buttons to the right.
        column->addLayout(actions);
    }
}

} // namespace ormelune
