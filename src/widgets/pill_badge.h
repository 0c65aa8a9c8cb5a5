#pragma once

#include <QColor>
#include <QLabel>

class Travail;

// A short text in a pill: rounded ends, coloured ground, white text unless
// told otherwise. The work status badge is built by forWorkStatus so that
// every screen names and colours a work's status alike.
//
// Usage:
//   auto *count = new PillBadge(QString::number(n), QColor("#FFE0B2"), this);
//   count->setTextColor(QColor("#E65100")); count->setBold(true);
//   row->addWidget(PillBadge::forWorkStatus(travail, this));
class PillBadge : public QLabel
{
    Q_OBJECT

public:
    static inline const QColor kDoneGreen{0x4C, 0xAF, 0x50};
    static inline const QColor kLateRed{0xF4, 0x43, 0x36};
    static inline const QColor kPlannedBlue{0x21, 0x96, 0xF3};

    PillBadge(const QString &text, const QColor &ground, QWidget *parent = nullptr);

    // "Réalisé" on green, "En retard" on red, "Planifié" on blue.
    static PillBadge *forWorkStatus(const Travail &travail, QWidget *parent = nullptr);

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
