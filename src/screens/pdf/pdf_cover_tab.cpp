/*
 * Builds the cover tab as one scrolling column: a title field, a checkbox for each entry of a
 * single table, and a card leading to the layout editor. A checkbox's position in that table is
 * its identity, in the signal it sends, in applySwitch and in refresh. Edits leave as signals and
 * values come back through refresh, which mutes the checkboxes' reports while it writes to them.
 */
#include "screens/pdf/pdf_cover_tab.h"

#include "screens/pdf/pdf_editor_widgets.h"
#include "widgets/app_theme.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace ormelune {

using namespace PdfEditorWidgets;

namespace {

using CoverField = bool PdfCoverOptions::*;
const QList<std::pair<QString, CoverField>> &coverSwitches()
{
    // The order is part of the contract: the constructor draws its separator before index 6,
    // refresh treats indexes from 8 up as the pot's, and applySwitch and the object names count
    // from the top. A row inserted higher up shifts all of these.
    static const QList<std::pair<QString, CoverField>> list{
        {"Afficher la photo principale (Avant)", &PdfCoverOptions::showCover},
        {"Afficher Gauche", &PdfCoverOptions::showLeft},
        {"Afficher Droite", &PdfCoverOptions::showRight},
        {"Afficher Arrière", &PdfCoverOptions::showBack},
        {"Afficher Nebari", &PdfCoverOptions::showNebari},
        {"Afficher le nom des faces (Gauche/Droite/…)", &PdfCoverOptions::showLabels},
        {"Afficher infos bonsaï", &PdfCoverOptions::showBonsaiInfo},
        {"Afficher notes bonsaï", &PdfCoverOptions::showBonsaiNotes},
        {"Afficher photo pot", &PdfCoverOptions::showPotPhoto},
        {"Afficher infos pot", &PdfCoverOptions::showPotInfo},
    };
    return list;
}

} // namespace

PdfCoverTab::PdfCoverTab(QWidget *parent) : QScrollArea(parent)
{
    auto *content = new QWidget;
    auto *l = new QVBoxLayout(content);
    l->setContentsMargins(12, 12, 12, 12);
    l->addWidget(boldLabel("Couverture", 16));
    l->addWidget(new QLabel("Titre de couverture"));
    m_coverTitleEdit = new QLineEdit;
    m_coverTitleEdit->setObjectName("pdfCoverTitle");
    m_coverTitleEdit->setPlaceholderText("Ex : Rapport de suivi du bonsaï");
    // textEdited fires for typing but not for setText, so refresh can fill the field without
    // reporting an edit.
    connect(m_coverTitleEdit, &QLineEdit::textEdited, this, &PdfCoverTab::coverTitleEdited);
    l->addWidget(m_coverTitleEdit);
    int index = 0;
    for (const auto &entry : coverSwitches()) {
        if (index == 6) {
            auto *line = new QFrame;
            line->setFrameShape(QFrame::HLine);
            line->setStyleSheet(AppTheme::css(QStringLiteral("color: @borderLight;")));
            l->addWidget(line);
        }
        auto *box = new QCheckBox(entry.first);
        box->setObjectName(QStringLiteral("pdfCoverSwitch%1").arg(index));
        // toggled also fires when setChecked changes the state from code, so the handler stays
        // silent while refresh has m_updating raised.
        connect(box, &QCheckBox::toggled, this, [this, index](bool on) {
            if (!m_updating)
                Q_EMIT switchToggled(index, on);
        });
        m_coverSwitches.append(box);
        l->addWidget(box);
        ++index;
    }
    l->addSpacing(12);
    auto *layoutCard = card();
    auto *cl = new QVBoxLayout(layoutCard);
    cl->addWidget(boldLabel("Modèle de la couverture", 16));
    auto *help = new QLabel("Choisissez un bloc pour le diviser en largeur ou en hauteur, le changer en grille, le "
                            "déplacer, régler l’espacement et les proportions…");
    AppTheme::setRole(help, AppTheme::Role::Muted);
    help->setWordWrap(true);
    cl->addWidget(help);
    auto *edit = new QPushButton(QString::fromUtf8("▦ Modifier la mise en page"));
    edit->setObjectName("pdfEditLayout");
    connect(edit, &QPushButton::clicked, this, &PdfCoverTab::editLayoutRequested);
    cl->addWidget(edit);
    l->addWidget(layoutCard);
    l->addStretch();
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setWidget(content);
}

void PdfCoverTab::applySwitch(PdfCoverOptions &options, int index, bool on)
{
    // The member pointer is looked up first, then applied to `options`: index 4 writes showNebari.
    // The index must lie within the table.
    options.*coverSwitches().at(index).second = on;
}

void PdfCoverTab::refresh(const QString &coverTitle, const PdfCoverOptions &options, bool hasPot)
{
    m_updating = true;
    // Setting the same text again would still send the cursor to the end, under the hands of
    // someone typing in the middle.
    if (m_coverTitleEdit->text() != coverTitle)
        m_coverTitleEdit->setText(coverTitle);
    for (int i = 0; i < m_coverSwitches.size(); ++i) {
        const CoverField f = coverSwitches().at(i).second;
        const bool potSwitch = i >= 8;
        m_coverSwitches[i]->setEnabled(!potSwitch || hasPot);
        // Without a pot, switches 8 and 9 show unticked while `options` keeps its values. If
        // m_updating did not hold the signal back, that displayed "off" would be reported as the
        // user's choice.
        m_coverSwitches[i]->setChecked(potSwitch && !hasPot ? false : options.*f);
    }
    m_updating = false;
}

} // namespace ormelune
