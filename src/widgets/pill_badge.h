#pragma once

#include "widgets/app_theme.h"

#include <QColor>
#include <QLabel>

namespace ormelune {

class Travail;

// A short text in a pill: rounded ends, coloured ground, white text unless
// told otherwise. The work status badge is built by forWorkStatus so that
// every screen names and colours a work's status alike.
//
// Usage:
//   auto *count = new PillBadge(QString::number(n), AppTheme::warningPale, this);
//   count->setTextColor(AppTheme::warningDark); count->setBold(true);
//   row->addWidget(PillBadge::forWorkStatus(travail, this));
class PillBadge : public QLabel
{
    Q_OBJECT

public:
    // Deep enough for the white text to read at 4.5:1.
    static inline const QColor kDoneGreen = AppTheme::success;
    static inline const QColor kLateRed = AppTheme::errorDark;
    static inline const QColor kPlannedBlue = AppTheme::infoDark;

    PillBadge(const QString &text, const QColor &ground, QWidget *parent = nullptr);

    // "Réalisé" on green, "En retard" on red, "Planifié" on blue.
    static PillBadge *forWorkStatus(const Travail &travail, QWidget *parent = nullptr);
    // The text and ground of that badge, for a view that draws it.
    static QString workStatusText(const Travail &travail);
    static QColor workStatusGround(const Travail &travail);

    QColor ground() const { return m_ground; }
    void setGround(const QColor &color);
    void setTextColor(const QColor &color);
    void setBold(bool bold);

private:
    void restyle();

    QColor m_ground;
    QColor m_textColor{Qt::white};
    bool m_bold = true;
};

} // namespace ormelune
