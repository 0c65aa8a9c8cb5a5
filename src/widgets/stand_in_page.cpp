/*
 * Fills the body of a ScreenPage with an icon and a French notice that quotes the page title.
 */
#include "widgets/stand_in_page.h"

#include <QLabel>
#include <QVBoxLayout>

StandInPage::StandInPage(const QString &title, const QString &name, QWidget *parent) : ScreenPage(title, parent)
{
    setObjectName(name);
    setProperty("standIn", true);

    auto *icon = new QLabel(QStringLiteral("🚧"), body());
    icon->setAlignment(Qt::AlignCenter);
    icon->setStyleSheet(QStringLiteral("font-size: 44px;"));
    auto *notice = new QLabel(QStringLiteral("« %1 » sera bientôt disponible.").arg(title), body());
    notice->setObjectName(QStringLiteral("standInNotice"));
    // A title holding markup characters is shown as typed.
    notice->setTextFormat(Qt::PlainText);
    notice->setAlignment(Qt::AlignCenter);
    notice->setWordWrap(true);
    notice->setStyleSheet(QStringLiteral("font-size: 16px; color: #4D604B;"));

    auto *layout = new QVBoxLayout(body());
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(12);
    // Equal stretches above and below share the spare height, which keeps the icon and notice in
    // the middle.
    layout->addStretch(1);
    layout->addWidget(icon);
    layout->addWidget(notice);
    layout->addStretch(1);
}
