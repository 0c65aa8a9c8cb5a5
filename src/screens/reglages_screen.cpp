#include "screens/reglages_screen.h"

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
    connect(storage, &QPushButton::clicked, this, [this] {
        if (Navigator *nav = Navigator::of(this))
            nav->pushNamed(QStringLiteral("/storage"), {}, [this](bool changed) {
                if (changed)
                    markChanged();
            });
    });

    auto *programmes = new QPushButton(QStringLiteral("🗓️ Programmes de soins"), body());
    programmes->setObjectName(QStringLiteral("cultureTemplatesButton"));
    programmes->setCursor(Qt::PointingHandCursor);
    connect(programmes, &QPushButton::clicked, this, [this] {
        if (Navigator *nav = Navigator::of(this))
            nav->push(new CultureTemplatesScreen);
    });

    auto *layout = new QVBoxLayout(body());
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(12);
    layout->addWidget(storage, 0, Qt::AlignLeft);
    layout->addWidget(programmes, 0, Qt::AlignLeft);
    layout->addStretch(1);
}
