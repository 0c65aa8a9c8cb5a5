/*
 * Builds a bottom sheet where the grower ticks the years the care follow-up shows, with three
 * buttons that choose a whole set at once. A tick or a button makes a set of years from the
 * screen's present state and hands it to `apply`; the boxes are then set again from what the
 * screen reports. The screen stays the one holder of the choice: the sheet keeps no set of its
 * own. The handlers hold the screen through a QPointer and do nothing once it is gone.
 */
#include "screens/care/follow_up/visible_years_sheet.h"

#include "screens/care/follow_up/suivi_look.h"
#include "screens/care/follow_up/suivi_soins_screen.h"
#include "widgets/app_theme.h"
#include "widgets/flow_layout.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <memory>

namespace ormelune {

using namespace SuiviLook;

VisibleYearsSheet::VisibleYearsSheet(SuiviSoinsScreen *screen, std::function<void(const QSet<int> &)> apply)
    : OverlayDialog(screen)
{
    setObjectName(QStringLiteral("visibleYearsSheet"));
    setPlacement(OverlayDialog::Placement::BottomSheet);
    const QList<int> years = screen->model().availableYearsDesc();
    // The list asks for 44 px a year, up to 55 % of the window's height, and the panel stays at
    // least 40 px shorter than the window. In a window 800 high, 5 years give a list of 220 and a
    // panel of 410; 20 years stop at 440, a panel of 630, and the list scrolls.
    setPanelSizer([n = int(years.size())](QSize window) {
        const int list = std::min(n * 44, int(window.height() * 0.55));
        return QSize(window.width(), std::min(window.height() - 40, 190 + list));
    });
    auto *layout = new QVBoxLayout(panel());
    layout->setContentsMargins(20, 18, 20, 12);
    layout->setSpacing(AppTheme::kGap);
    layout->addWidget(label(QStringLiteral("Années affichées"), panel(),
                            AppTheme::css(QStringLiteral("font-size:@fontSubtitle; font-weight:bold;"))));
    auto *note = label(QStringLiteral("Inclut les années futures dès qu’un travail manuel y est planifié."), panel(),
                       AppTheme::css(QStringLiteral("color:@textMuted; font-size:@fontSmall;")));
    note->setWordWrap(true);
    layout->addWidget(note);

    auto *buttons = new QWidget(panel());
    auto *flow = new FlowLayout(buttons, 8, 8);
    flow->setContentsMargins(0, 4, 0, 4);
    auto *current = outlinedButton(QStringLiteral("Année courante"), QStringLiteral("currentYearButton"), buttons);
    auto *lastThree =
        outlinedButton(QStringLiteral("3 dernières années"), QStringLiteral("lastThreeYearsButton"), buttons);
    auto *all = new QPushButton(QStringLiteral("Tout afficher"), buttons);
    all->setObjectName(QStringLiteral("showAllYearsButton"));
    all->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color:%1; padding:6px 10px; }")
                           .arg(AppTheme::primary.darker(130).name()));
    flow->addWidget(current);
    flow->addWidget(lastThree);
    flow->addWidget(all);
    layout->addWidget(buttons);

    auto *scroll = new QScrollArea(panel());
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *list = new QWidget(scroll);
    auto *listLayout = new QVBoxLayout(list);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(0);
    QList<QPair<int, QCheckBox *>> boxes;
    QPointer<SuiviSoinsScreen> self(screen);
    // The box handlers below need this function before the list of boxes it walks is complete, so
    // they share a holder that is filled after the loop.
    auto syncBoxes = std::make_shared<std::function<void()>>();
    for (int year : years) {
        auto *row = new QWidget(list);
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 4, 0, 4);
        auto *box = new QCheckBox(row);
        box->setObjectName(QStringLiteral("yearCheck_%1").arg(year));
        rowLayout->addWidget(box);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(0);
        texts->addWidget(label(QString::number(year), row, AppTheme::css(QStringLiteral("font-size:@fontBody;"))));
        if (year == SuiviSoinsModel::currentYear())
            texts->addWidget(label(QStringLiteral("Année courante"), row,
                                   AppTheme::css(QStringLiteral("color:@textMuted; font-size:@fontSmall;"))));
        rowLayout->addLayout(texts, 1);
        listLayout->addWidget(row);
        boxes.append({year, box});
        // `clicked` comes from the grower: setChecked() in syncBoxes does not emit it, so setting
        // the boxes again cannot call `apply` in a loop.
        connect(box, &QCheckBox::clicked, this, [self, apply, year, syncBoxes](bool ticked) {
            if (!self)
                return;
            QSet<int> selection = self->visibleYears();
            if (ticked)
                selection.insert(year);
            else
                selection.remove(year);
            // The boxes are synced after `apply`, so a box goes back to its former state if the
            // screen did not take the change.
            apply(selection);
            (*syncBoxes)();
        });
    }
    listLayout->addStretch(1);
    scroll->setWidget(list);
    seeThrough(scroll);
    layout->addWidget(scroll, 1);

    *syncBoxes = [self, boxes]() {
        if (!self)
            return;
        for (const auto &[year, box] : boxes)
            box->setChecked(self->visibleYears().contains(year));
    };
    (*syncBoxes)();
    // The selection is worked out at the click, from the model as it is then, and not from
    // `years`, which was read when the sheet opened.
    auto choose = [self, apply, syncBoxes](const std::function<QSet<int>(const SuiviSoinsModel &)> &selection) {
        if (!self)
            return;
        apply(selection(self->model()));
        (*syncBoxes)();
    };
    connect(current, &QPushButton::clicked, this,
            [choose] { choose([](const SuiviSoinsModel &) { return QSet<int>{SuiviSoinsModel::currentYear()}; }); });
    connect(lastThree, &QPushButton::clicked, this,
            [choose] { choose([](const SuiviSoinsModel &m) { return m.lastThreeYearsSelection(); }); });
    connect(all, &QPushButton::clicked, this,
            [choose] { choose([](const SuiviSoinsModel &m) { return m.availableYears(); }); });
}

} // namespace ormelune
