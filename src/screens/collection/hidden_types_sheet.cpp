/*
 * Builds a bottom sheet of check boxes, one per task type under its category's heading, and keeps
 * the set of hidden types in step with them. The constructor does all the work: it groups the
 * types, lays out the rows and connects each box to m_hidden. That set changes as soon as a box is
 * toggled, not when the sheet is accepted, so a caller should read it as a choice after acceptance
 * alone.
 */
#include "screens/collection/hidden_types_sheet.h"

#include "models/tache_categorie.h"
#include "screens/collection/bonsai_detail_look.h"
#include "screens/collection/bonsai_detail_texts.h"
#include "screens/collection/sheet_grip.h"
#include "utils/color_text.h"
#include "widgets/app_theme.h"
#include "widgets/line_icons.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <map>
#include <memory>

namespace ormelune {

using BonsaiDetailLook::divider;
using BonsaiDetailLook::kGrey;
using BonsaiDetailLook::smallTextButton;

HiddenTypesSheet::HiddenTypesSheet(QWidget *context, const QList<TacheType> &tacheTypes, const QSet<QString> &hidden)
    : OverlayDialog(context), m_hidden(hidden)
{
    // Categories in plain character order, types in the loaded order.
    std::map<QString, QList<TacheType>> byCategory;
    // The map sorts the categories by key, while append keeps the types of one category in the
    // order received. A category without types gets no heading.
    for (const TacheType &t : tacheTypes)
        byCategory[t.categorie()].append(t);

    setObjectName(QStringLiteral("hiddenTypesSheet"));
    setPlacement(OverlayDialog::Placement::BottomSheet);
    // Shared by the grip, which changes it, and the sizer, which reads it, so it lives as long as
    // either needs it. At 0.6, a window 1000 px high gives a sheet of 600 px.
    auto fraction = std::make_shared<double>(0.6);
    setPanelSizer([fraction](QSize window) { return QSize(window.width(), int(window.height() * *fraction)); });
    auto *handle = new SheetGrip(this, fraction, panel());
    auto *title = new QLabel(QStringLiteral("Types affichés dans la liste"), panel());
    title->setObjectName(QStringLiteral("hiddenTypesTitle"));
    title->setStyleSheet(AppTheme::css(QStringLiteral("font-size: @fontCardTitle; font-weight: 700;")));
    QToolButton *showAll = smallTextButton(QStringLiteral("Tout afficher"), QIcon(), AppTheme::secondary, panel());
    showAll->setObjectName(QStringLiteral("showAllTypesButton"));
    auto *header = new QHBoxLayout;
    header->addWidget(title, 1);
    header->addWidget(showAll);

    // Made without a parent: the scroll area takes ownership in setWidget below.
    auto *list = new QWidget;
    list->setObjectName(QStringLiteral("hiddenTypesList"));
    list->setStyleSheet(QStringLiteral("#hiddenTypesList { background: white; }"));
    auto *listLayout = new QVBoxLayout(list);
    listLayout->setContentsMargins(16, 4, 16, 8);
    listLayout->setSpacing(0);
    QList<QCheckBox *> boxes;
    for (const auto &[categorie, types] : byCategory) {
        auto *head = new QLabel(TacheCategorie::label(categorie).toUpper(), list);
        head->setObjectName(QStringLiteral("hiddenTypesCategory"));
        head->setTextFormat(Qt::PlainText);
        head->setStyleSheet(AppTheme::css(
            QStringLiteral("color: @secondary; font-weight: 700; font-size: @fontSmall; padding-top: 10px;"
                           " padding-bottom: 4px;")));
        listLayout->addWidget(head);
        for (const TacheType &t : types) {
            auto *row = new QHBoxLayout;
            row->setSpacing(10);
            auto *disc = new QLabel(list);
            disc->setPixmap(LineIcons::disc(colorFromText(t.couleur(), kGrey)).pixmap(18, 18));
            auto *label = new ElidedLabel(t.libelle(), list);
            auto *box = new QCheckBox(list);
            box->setObjectName(QStringLiteral("hiddenTypeCheck"));
            box->setProperty("tacheTypeUuid", t.uuid());
            box->setAccessibleName(t.libelle());
            // Set before the connection, so the initial state does not run the handler. The box
            // shows the reverse of the set: a uuid in m_hidden is an unchecked box. A hidden uuid
            // that matches no type received has no box and stays in the set until "Tout afficher"
            // clears it.
            box->setChecked(!m_hidden.contains(t.uuid()));
            // Copied because `t` refers into a local map that ends with the constructor.
            const QString uuid = t.uuid();
            connect(box, &QCheckBox::toggled, this, [this, uuid](bool shown) {
                if (shown)
                    m_hidden.remove(uuid);
                else
                    m_hidden.insert(uuid);
            });
            boxes.append(box);
            row->addWidget(disc);
            row->addWidget(label, 1);
            row->addWidget(box);
            auto *rowWidget = new QWidget(list);
            rowWidget->setFixedHeight(34);
            rowWidget->setLayout(row);
            row->setContentsMargins(0, 0, 0, 0);
            listLayout->addWidget(rowWidget);
        }
    }
    // The list is stretched to the height of the scroll area; this takes up the surplus so that a
    // short list stays at the top.
    listLayout->addStretch(1);
    // Connected after the loops because the lambda copies `boxes`, which must be complete by then.
    connect(showAll, &QToolButton::clicked, this, [this, boxes] {
        m_hidden.clear();
        for (QCheckBox *box : boxes) {
            // The set is already empty, so the boxes are checked without running their toggled
            // handlers.
            const QSignalBlocker block(box);
            box->setChecked(true);
        }
    });
    auto *scroll = new QScrollArea(panel());
    scroll->setWidget(list);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    auto *apply = new QPushButton(QStringLiteral("Appliquer"), panel());
    apply->setObjectName(QStringLiteral("applyHiddenTypesButton"));
    setMainAction(apply);
    connect(apply, &QPushButton::clicked, this, &QDialog::accept);

    auto *layout = new QVBoxLayout(panel());
    layout->setContentsMargins(0, 0, 0, 12);
    layout->setSpacing(6);
    layout->addWidget(handle);
    auto *headerBox = new QVBoxLayout;
    headerBox->setContentsMargins(16, 4, 12, 0);
    headerBox->addLayout(header);
    layout->addLayout(headerBox);
    layout->addWidget(divider(panel()));
    // The list alone stretches and scrolls, which keeps the title and "Appliquer" in view at any
    // height of the sheet.
    layout->addWidget(scroll, 1);
    auto *applyBox = new QVBoxLayout;
    applyBox->setContentsMargins(16, 4, 16, 0);
    applyBox->addWidget(apply);
    layout->addLayout(applyBox);
}

} // namespace ormelune
