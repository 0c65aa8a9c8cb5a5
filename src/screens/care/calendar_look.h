#pragma once

#include <QColor>
#include <QString>

class QIcon;
class QLabel;
class QLayout;
class QToolButton;
class QWidget;

// What the pieces of the calendar share: its colours and small builders.
namespace CalendarLook {

inline const QColor kRed{0xF4, 0x43, 0x36};
inline const QColor kBlue{0x21, 0x96, 0xF3};
inline const QColor kGreen{0x4C, 0xAF, 0x50};
inline const QColor kPurple{0x67, 0x3A, 0xB7};
inline const QColor kOrange{0xF5, 0x7C, 0x00};
inline const QColor kGrey{0x9E, 0x9E, 0x9E};
inline const QColor kTextGrey{0x61, 0x61, 0x61};
inline const QColor kTeal{0x00, 0x96, 0x88};

// "#RRGGBB" (or "#AARRGGBB") read as an ARGB number: a missing alpha is 0,
// so only the 8-digit form is opaque unless "0xFF" is put in front.
QColor colourOf(const QString &text, const QColor &fallback);
QColor withAlpha(QColor c, double alpha);
// A count in a pill of its colour.
QLabel *tileCounter(int count, const QColor &c, QWidget *parent, int fontPx = 13);
QString textButtonStyle();
// Empties `layout`: its widgets are hidden at once and deleted later.
void clearLayout(QLayout *layout);

} // namespace CalendarLook
