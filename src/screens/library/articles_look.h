#pragma once

#include "widgets/app_theme.h"

#include <QColor>
#include <QIcon>
#include <QString>

class QFrame;
class QToolButton;
class QWidget;

namespace ormelune {

// What the articles tab and its sheets share: the grey of their marks, their
// small buttons, sheet headers and dividers.
namespace ArticlesLook {

inline const QColor kGrey = AppTheme::textMuted;

// The title line of a sheet: an icon, a bold title and `trailing` at the end.
QWidget *sheetHeader(const QIcon &icon, const QString &title, QWidget *trailing, QWidget *parent);
QFrame *divider(QWidget *parent);

} // namespace ArticlesLook

} // namespace ormelune
