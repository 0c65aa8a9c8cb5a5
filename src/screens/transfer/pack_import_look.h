#pragma once

#include "widgets/app_theme.h"

#include <QColor>
#include <QIcon>
#include <QString>

class QFrame;
class QLabel;
class QPushButton;
class QWidget;

namespace ormelune {

class BusySpinner;

// What the pack import's views share: the colours of a section, the cards,
// buttons and marks they are drawn with.
namespace PackImportLook {

inline const QColor kGreen = AppTheme::success;
inline const QColor kBlue = AppTheme::info;
inline const QColor kOrange = AppTheme::warningDark;
inline const QColor kRed = AppTheme::error;
inline const QColor kGrey = AppTheme::textMuted;

QFrame *card(const QString &name, const QString &ground, const QString &border, QWidget *parent);
QLabel *iconLabel(const QIcon &icon, int side, QWidget *parent);
QPushButton *filledButton(const QString &text, const QString &name, const QColor &ground, QWidget *parent);
// A button that shows `spinner` at its left edge in place of its icon.
BusySpinner *addSpinner(QPushButton *button, const QColor &color);
void setSpinning(QPushButton *button, BusySpinner *spinner, const QIcon &icon, bool spinning);
// Selectable plain text.
QLabel *wrapped(const QString &text, const QString &style, QWidget *parent);

// Two facing pages: the pack's entry beside the local sheet.
QIcon compareIcon(const QColor &color);
QIcon splitIcon(const QColor &color);
QIcon mergeIcon(const QColor &color);
// A plus in a circle: this sheet would be created.
QIcon newItemIcon(const QColor &color);
QIcon expandIcon(bool expanded);
QIcon errorIcon(const QColor &color);

} // namespace PackImportLook

} // namespace ormelune
