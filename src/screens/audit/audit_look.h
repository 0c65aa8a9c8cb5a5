#pragma once

#include "models/audit_report.h"

#include <QColor>
#include <QIcon>
#include <QString>

class QFrame;
class QLabel;
class QWidget;

// What the audit's views share in how they draw a finding: the colours of a
// severity, the marks of the screen and its small labels.
namespace AuditLook {

// The colours of one severity; colour means severity and nothing else here.
struct SeverityLook
{
    QColor background;
    QColor border;   // also the ground of a thumbnail that cannot be shown
    QColor accent;   // icon, category, path
    QColor header;
};

inline const SeverityLook kError{QColor(0xFF, 0xEB, 0xEE), QColor(0xEF, 0x9A, 0x9A), QColor(0xD3, 0x2F, 0x2F),
                                 QColor(0xD3, 0x2F, 0x2F)};
inline const SeverityLook kWarning{QColor(0xFF, 0xF3, 0xE0), QColor(0xFF, 0xCC, 0x80), QColor(0xF5, 0x7C, 0x00),
                                   QColor(0xF5, 0x7C, 0x00)};
inline const SeverityLook kInfo{QColor(0xE3, 0xF2, 0xFD), QColor(0xBB, 0xDE, 0xFB), QColor(0x1E, 0x88, 0xE5),
                                QColor(0x19, 0x76, 0xD2)};

const SeverityLook &lookOf(AuditSeverity severity);

QIcon errorOutline(const QColor &color);
QIcon warningOutline(const QColor &color);
QIcon severityIcon(AuditSeverity severity, const QColor &color);
// A dustbin with a cross on it: removes for good.
QIcon deleteForever(const QColor &color);
QIcon magicWand(const QColor &color);
QIcon copyIcon(const QColor &color);
QIcon refreshIcon(const QColor &color);
// A broom: clears away what is left over.
QIcon broom(const QColor &color);

QLabel *iconLabel(const QIcon &icon, int side, QWidget *parent);
QLabel *boldLabel(const QString &text, const QColor &color, int pixelSize, QWidget *parent);
QFrame *cardFrame(const QString &name, const QColor &background, const QColor &border, QWidget *parent);

} // namespace AuditLook
