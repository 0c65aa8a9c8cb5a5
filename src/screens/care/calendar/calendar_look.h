#pragma once

#include "widgets/app_theme.h"

#include <QColor>
#include <QString>

class QIcon;
class QLabel;
class QLayout;
class QToolButton;
class QWidget;

namespace ormelune {

// What the pieces of the calendar share: its colours and small builders.
namespace CalendarLook {

inline const QColor kRed = AppTheme::errorBright;
inline const QColor kBlue = AppTheme::infoVivid;
inline const QColor kGreen = AppTheme::successLight;
inline const QColor kPurple = AppTheme::purple;
inline const QColor kOrange = AppTheme::warningBright;
inline const QColor kGrey = AppTheme::textHint;
inline const QColor kTextGrey = AppTheme::textSecondary;
inline const QColor kTeal = AppTheme::tealBright;

// "#RRGGBB" (or "#AARRGGBB") read as an ARGB number: a missing alpha is 0,
// so only the 8-digit form is opaque unless "0xFF" is put in front.
QColor colourOf(const QString &text, const QColor &fallback);
QColor withAlpha(QColor c, double alpha);
// A count in a pill of its colour.
QLabel *tileCounter(int count, const QColor &c, QWidget *parent, int fontPx = 13);
QString textButtonStyle();

} // namespace CalendarLook

} // namespace ormelune
