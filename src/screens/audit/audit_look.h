#pragma once

#include "models/audit_report.h"
#include "widgets/app_theme.h"

#include <QColor>
#include <QIcon>
#include <QString>

class QFrame;
class QLabel;
class QWidget;

namespace ormelune {

// What the audit's views share in how they draw a finding: the colours of a
// severity, the marks of the screen and its small labels.
namespace AuditLook {

// The colours of one severity; colour means severity and nothing else here.
struct SeverityLook
{
    QColor background;
    QColor border; // also the ground of a thumbnail that cannot be shown
    QColor accent; // icon, category, path
    QColor header;
};

inline const SeverityLook kError{AppTheme::errorBackground, AppTheme::errorBorder, AppTheme::error, AppTheme::error};
inline const SeverityLook kWarning{AppTheme::warningBackground, AppTheme::warningSoft, AppTheme::warningBright,
                                   AppTheme::warningBright};
inline const SeverityLook kInfo{AppTheme::infoBackground, AppTheme::infoPale, AppTheme::infoBright, AppTheme::info};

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
// The icon and the title of a section, in bold, in the section's colour.
QWidget *sectionHeader(const QString &name, const QString &title, const QColor &color, const QIcon &icon,
                       QWidget *parent);

// "1 bonsaï", "3 bonsaïs"
QString treeCount(int n);

} // namespace AuditLook

} // namespace ormelune
