/*
 * Builds a settings hub as one column of buttons, each of which opens another page through the
 * Navigator found from this widget. The constructor does all the work: it creates the buttons,
 * connects them, then lays them out in an order of its own. Four of the clicks push a newly built
 * page. The storage click goes by route name instead and passes a callback, the one way a result
 * comes back here.
 */
#include "screens/reglages_screen.h"

#include "screens/species/substrats_screen.h"
#include "screens/species/tache_types_screen.h"
#include "screens/notifications_screen.h"
#include "screens/care/culture_templates_screen.h"
#include "widgets/navigator.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

ReglagesScreen::ReglagesScreen(QWidget *parent) : ScreenPage(QStringLiteral("Réglages"), parent)
{
    setObjectName(QStringLiteral("reglagesScreen"));

    auto *storage = new QPushButton(QStringLiteral("📁 Emplacement de stockage"), body());
    storage->setObjectName(QStringLiteral("storageLocationButton"));
    storage->setCursor(Qt::PointingHandCursor);
    // The navigator is looked up at the click, since the page need not sit in one while it is
    // being built. With none found, the click does nothing.
    connect(storage, &QPushButton::clicked, this, [this] {
        if (Navigator *nav = Navigator::of(this))
            nav->pushNamed(QStringLiteral("/storage"), {}, [this](bool changed) {
                if (changed)
                    markChanged();
            });
    });

    auto *substrats = new QPushButton(QStringLiteral("🪨 Substrats"), body());
    substrats->setObjectName(QStringLiteral("substratsEntry"));
    substrats->setCursor(Qt::PointingHandCursor);
    // The page is created only once there is a navigator to take it, so a click without one leaves
    // no widget without an owner.
    connect(substrats, &QPushButton::clicked, this, [this] {
        if (Navigator *nav = Navigator::of(this))
            nav->push(new SubstratsScreen);
    });
    auto *types = new QPushButton(QStringLiteral("🧰 Types d’intervention"), body());
    types->setObjectName(QStringLiteral("tacheTypesEntry"));
    types->setCursor(Qt::PointingHandCursor);
    connect(types, &QPushButton::clicked, this, [this] {
        if (Navigator *nav = Navigator::of(this))
            nav->push(new TacheTypesScreen);
    });
    auto *reminders = new QPushButton(QStringLiteral("Gérer les notifications"), body());
    reminders->setObjectName(QStringLiteral("manageNotificationsButton"));
    reminders->setCursor(Qt::PointingHandCursor);
    connect(reminders, &QPushButton::clicked, this, [this] {
        if (Navigator *nav = Navigator::of(this))
            nav->push(new NotificationsScreen);
    });
    auto *programmes = new QPushButton(QStringLiteral("🗓️ Programmes de soins"), body());
    programmes->setObjectName(QStringLiteral("cultureTemplatesButton"));
    programmes->setCursor(Qt::PointingHandCursor);
    connect(programmes, &QPushButton::clicked, this, [this] {
        if (Navigator *nav = Navigator::of(this))
            nav->push(new CultureTemplatesScreen);
    });

    // This block sets the order on screen, not the creation order above: storage is created first
    // but comes fourth.
    auto *layout = new QVBoxLayout(body());
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(12);
    layout->addWidget(substrats, 0, Qt::AlignLeft);
    layout->addWidget(types, 0, Qt::AlignLeft);
    layout->addWidget(reminders, 0, Qt::AlignLeft);
    layout->addWidget(storage, 0, Qt::AlignLeft);
    layout->addWidget(programmes, 0, Qt::AlignLeft);
    // Takes the spare height, so the buttons stay together at the top.
    layout->addStretch(1);
}
