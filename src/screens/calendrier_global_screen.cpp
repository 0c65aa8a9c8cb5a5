/*
 * Shows an optional tree identifier and an optional date as text on a page, with "tous" or "aucun"
 * standing in for an absent one. The labels are filled once, in the constructor.
 */
#include "screens/calendrier_global_screen.h"

#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>

CalendrierGlobalScreen::CalendrierGlobalScreen(std::optional<QString> bonsaiUuid, std::optional<QDateTime> focusDate,
                                               QWidget *parent)
    : ScreenPage(QStringLiteral("Calendrier global"), parent), m_bonsaiUuid(std::move(bonsaiUuid)),
      m_focusDate(std::move(focusDate))
{
    setObjectName(QStringLiteral("calendrierGlobalScreen"));

    auto *about = new QLabel(QStringLiteral("Calendrier de tous les travaux planifiés."), body());
    about->setObjectName(QStringLiteral("calendarAbout"));
    // Reads the member because the parameter was moved from in the initialiser list.
    auto *tree = new QLabel(QStringLiteral("Bonsaï : ") + m_bonsaiUuid.value_or(QStringLiteral("tous")), body());
    tree->setObjectName(QStringLiteral("calendarBonsaiLabel"));
    // Without this, QLabel would guess the format and could render an identifier containing markup
    // as rich text.
    tree->setTextFormat(Qt::PlainText);
    const QString day = m_focusDate ? m_focusDate->toString(QStringLiteral("dd/MM/yyyy HH:mm")) : QStringLiteral("aucun");
    auto *focus = new QLabel(QStringLiteral("Jour choisi : ") + day, body());
    focus->setObjectName(QStringLiteral("calendarFocusLabel"));

    auto *layout = new QVBoxLayout(body());
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(8);
    layout->addWidget(about);
    layout->addWidget(tree);
    layout->addWidget(focus);
    // Takes the spare height, keeping the labels at the top.
    layout->addStretch(1);
}
