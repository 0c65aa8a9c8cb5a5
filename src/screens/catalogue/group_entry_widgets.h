#pragma once

#include "widgets/app_theme.h"

#include <QColor>
#include <QString>

class QLabel;
class QPainter;
class QRect;
class QWidget;

namespace ormelune {

class CroppedPictures;

// What the group entry screen and its lists share: their colours, plain
// labels, section titles and the trees' avatars.
namespace GroupEntryWidgets {

inline const QColor kGrey = AppTheme::textMuted;
inline const QColor kLightGrey = AppTheme::divider;
inline const QColor kOrange = AppTheme::warning;
inline const QColor kTeal = AppTheme::tealMedium;

QString colourStyle(const QColor &c);
// A plain-text label with an optional style sheet.
QLabel *plain(const QString &text, QWidget *parent, const QString &style = {});
// The bold title over a section of the screen.
QLabel *sectionTitle(const QString &text, QWidget *parent);
// A tree's round picture in `area` of a list line: its cover (`cover`, a
// shown path), made round at the area's size by the list's `pictures` and
// drawn as it is (the list draws its line again once it is there), else
// `letter` on a pale ground.
void paintAvatar(QPainter *p, const QRect &area, const QString &cover, const QString &letter, CroppedPictures *pictures,
                 const QWidget *view);

} // namespace GroupEntryWidgets

} // namespace ormelune
