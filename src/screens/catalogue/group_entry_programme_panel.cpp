#include "screens/catalogue/group_entry_screen.h"

#include "platform/clock.h"
#include "screens/catalogue/group_entry_widgets.h"
#include "screens/catalogue/pending_group_list.h"
#include "services/catalogue/group_entry_service.h"
#include "utils/count_text.h"
#include "utils/errors.h"
#include "utils/french_dates.h"
#include "utils/log.h"
#include "widgets/app_theme.h"
#include "widgets/failure_boundary.h"
#include "widgets/failure_text.h"
#include "widgets/french_date_dialog.h"
#include "widgets/line_icons.h"
#include "widgets/navigator.h"
#include "widgets/snack_bar.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <cstdlib>

namespace ormelune {

// The programme mode of the group entry screen: a pending programme day's
// works marked done for the trees that got them.

using namespace GroupEntryWidgets;

void GroupEntryScreen::buildProgrammePanel(QWidget *panel)
{
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(AppTheme::kGap);

    m_noPendingGroup = new QWidget(panel);
    m_noPendingGroup->setObjectName(QStringLiteral("noPendingGroup"));
    {
        auto *v = new QVBoxLayout(m_noPendingGroup);
        v->setContentsMargins(0, 48, 0, 48);
        auto *icon = new QLabel(m_noPendingGroup);
        icon->setPixmap(LineIcons::check(AppTheme::primary).pixmap(56, 56));
        icon->setAlignment(Qt::AlignCenter);
        v->addWidget(icon);
        auto *title = plain(QStringLiteral("Aucune intervention en attente"), m_noPendingGroup,
                            AppTheme::css(QStringLiteral("font-size: @fontSubtitle; font-weight: bold;")));
        title->setAlignment(Qt::AlignCenter);
        v->addWidget(title);
        auto *line = plain(QStringLiteral("Aucune intervention n’est planifiée pour le moment."), m_noPendingGroup,
                           AppTheme::css(QStringLiteral("color: @textMuted;")));
        line->setAlignment(Qt::AlignCenter);
        line->setWordWrap(true);
        v->addWidget(line);
    }
    layout->addWidget(m_noPendingGroup);

    m_pendingTitle = sectionTitle(QStringLiteral("Interventions en attente"), panel);
    layout->addWidget(m_pendingTitle);
    // One list for every pending day and the chosen day's works: only the
    // lines on screen are drawn, whatever the number of days or trees.
    m_programmeList = new PendingGroupList(m_groupModel, panel);
    m_programmeList->setObjectName(QStringLiteral("pendingGroupList"));
    connect(m_programmeList, &PendingGroupList::groupClicked, this, &GroupEntryScreen::chooseGroup);
    // The keyboard's current line is brought into the page's view.
    connect(m_programmeList, &PendingGroupList::currentLineMoved, this,
            [this](const QRect &line) { bringLineIntoView(m_programmeList, line); });
    layout->addWidget(m_programmeList);

    m_effectiveSection = new QWidget(panel);
    m_effectiveSection->setObjectName(QStringLiteral("effectiveDateSection"));
    auto *section = new QVBoxLayout(m_effectiveSection);
    section->setContentsMargins(0, 0, 0, 0);
    section->setSpacing(AppTheme::kGap);
    section->addWidget(sectionTitle(QStringLiteral("Date effective"), m_effectiveSection));
    m_effectiveDateButton = new QPushButton(LineIcons::calendar(Qt::white), QString(), m_effectiveSection);
    m_effectiveDateButton->setObjectName(QStringLiteral("effectiveDateButton"));
    connect(m_effectiveDateButton, &QPushButton::clicked, this, [this] {
        const QDate today = Clock::today();
        FrenchDateDialog::pick(this, m_effectiveDate.date(), today.addDays(-365), today.addDays(7),
                               [this](std::optional<QDate> picked) {
                                   if (!picked)
                                       return;
                                   m_effectiveDate = picked->startOfDay();
                                   m_effectiveDatePicked = true;
                                   showEffectiveDate();
                               });
    });
    section->addWidget(m_effectiveDateButton, 0, Qt::AlignLeft);
    m_shiftLine = plain(QString(), m_effectiveSection, colourStyle(kOrange));
    m_shiftLine->setObjectName(QStringLiteral("shiftLine"));
    m_shiftLine->setWordWrap(true);
    section->addWidget(m_shiftLine);
    layout->addWidget(m_effectiveSection);
    // While the page around catches up with a change of the list's height,
    // the room left over stays below: the lines do not move.
    layout->addStretch(1);
}

void GroupEntryScreen::showProgramme()
{
    const bool none = m_groupModel->groups().isEmpty();
    m_noPendingGroup->setVisible(none);
    m_pendingTitle->setVisible(!none);
    m_programmeList->setVisible(!none);
    showEffectiveDate();
}

void GroupEntryScreen::chooseGroup(int index)
{
    // The head just clicked stays where it was on screen: the works of a
    // day closed above it take the page up with them.
    const int before = m_programmeList->lineRect(m_groupModel->headerRow(index)).top();
    if (index == m_groupModel->chosen()) {
        m_groupModel->setChosen(-1);
    } else {
        try {
            m_groupModel->setChosen(index);
        } catch (const std::exception &e) {
            // The day stays closed; the grower learns why.
            tellFailure(this,
                        {.told = QStringLiteral("Erreur : "),
                         .logged = QStringLiteral("❌ Saisie groupée : lecture impossible : ")},
                        e);
            return;
        }
        m_effectiveDate = Clock::now();
    }
    showEffectiveDate();
    const int moved = m_programmeList->lineRect(m_groupModel->headerRow(index)).top() - before;
    if (moved != 0)
        m_scroll->verticalScrollBar()->setValue(m_scroll->verticalScrollBar()->value() + moved);
}

void GroupEntryScreen::showEffectiveDate()
{
    const int chosen = m_groupModel->chosen();
    m_effectiveSection->setVisible(chosen >= 0);
    if (chosen < 0)
        return;
    m_effectiveDateButton->setText(FrenchDates::day(m_effectiveDate));
    const QDate planned = m_groupModel->groups().at(chosen).date.date();
    const QDate effective = m_effectiveDate.date();
    const bool shifted = planned.day() != effective.day() || planned.month() != effective.month();
    m_shiftLine->setVisible(shifted);
    if (shifted) {
        const qint64 shift = std::abs(planned.daysTo(effective));
        m_shiftLine->setText(QStringLiteral("Prévu le %1 — enregistré avec %2 de décalage")
                                 .arg(FrenchDates::dayMonth(planned), countText(shift, QStringLiteral("jour"))));
    }
}

void GroupEntryScreen::validateTemplate()
{
    const int chosen = m_groupModel->chosen();
    if (chosen < 0) {
        showErrorSnackBar(this, QStringLiteral("Sélectionnez une intervention à valider"));
        return;
    }
    const PendingGroup &group = m_groupModel->groups().at(chosen);
    QStringList uuids;
    for (const PendingItem &item : group.items)
        if (item.checked)
            uuids << item.travailUuid;
    if (uuids.isEmpty()) {
        showErrorSnackBar(this, QStringLiteral("Sélectionnez au moins un bonsaï"));
        return;
    }
    write(
        [group = group.groupUuid, programme = group.templateUuid, day = group.date.date(), uuids,
         done = m_effectiveDate.toMSecsSinceEpoch()] {
            // Two steps on one day give a tree two works: the message counts
            // the trees whose works got marked, a work deleted or done
            // elsewhere meanwhile left out as the validation leaves it.
            int trees = 0;
            GroupEntryService::validateProgrammeDay(group, programme, day, uuids, done, &trees);
            return trees;
        },
        [this, nom = group.templateNom](int trees) {
            showSuccessSnackBar(this,
                                QStringLiteral("Programme « %1 » validé pour %2 bonsaï%3")
                                    .arg(nom, QString::number(trees), pluralEnding(trees)));
            markChanged();
            if (Navigator *nav = Navigator::of(this))
                nav->pop(true);
        },
        QStringLiteral("Le programme n’a pas été validé : "));
}

} // namespace ormelune
