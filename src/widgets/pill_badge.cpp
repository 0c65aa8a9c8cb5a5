/*
 * Draws a short text as a coloured pill and supplies the wording and colour of a work's status.
 * The constructor and the setters end in restyle, which writes the whole style sheet anew from the
 * stored ground, text colour and weight, so a change to one keeps the others.
 */
#include "widgets/pill_badge.h"

#include "models/travail.h"
#include "services/care/travail_status_service.h"
#include "widgets/app_theme.h"

namespace ormelune {

PillBadge::PillBadge(const QString &text, const QColor &ground, QWidget *parent)
    : QLabel(text, parent), m_ground(ground)
{
    setObjectName(QStringLiteral("pillBadge"));
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignCenter);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    restyle();
}

PillBadge *PillBadge::forWorkStatus(const Travail &travail, QWidget *parent)
{
    auto *badge = new PillBadge(workStatusText(travail), workStatusGround(travail), parent);
    badge->setObjectName(QStringLiteral("workStatusBadge"));
    return badge;
}

QString PillBadge::workStatusText(const Travail &travail)
{
    // Done is tested before late, so a work that is both reads as done; workStatusGround tests in
    // the same order so that text and colour agree.
    if (TravailStatusService::isDone(travail))
        return QStringLiteral("Réalisé");
    return TravailStatusService::isLate(travail) ? QStringLiteral("En retard") : QStringLiteral("Planifié");
}

QColor PillBadge::workStatusGround(const Travail &travail)
{
    if (TravailStatusService::isDone(travail))
        return kDoneGreen;
    return TravailStatusService::isLate(travail) ? kLateRed : kPlannedBlue;
}

void PillBadge::setGround(const QColor &color)
{
    m_ground = color;
    restyle();
}

void PillBadge::setTextColor(const QColor &color)
{
    m_textColor = color;
    restyle();
}

void PillBadge::setBold(bool bold)
{
    m_bold = bold;
    restyle();
}

void PillBadge::restyle()
{
    QFont f = font();
    f.setPixelSize(12);
    f.setWeight(m_bold ? QFont::DemiBold : QFont::Normal);
    // The 4 is the 2px padding above and below the text: a font 15 high gives 19 and a radius of
    // 19 / 2 = 9, hence the round ends.
    const int height = QFontMetrics(f).height() + 4;
    setStyleSheet(
        AppTheme::css(QStringLiteral("QLabel { background: %1; color: %2; border-radius: %3px; padding: 2px 10px;"
                                     " font-size: @fontSmall; font-weight: %4; }"))
            .arg(m_ground.name(QColor::HexArgb), m_textColor.name(QColor::HexArgb))
            .arg(height / 2)
            .arg(m_bold ? 600 : 400));
}

} // namespace ormelune
