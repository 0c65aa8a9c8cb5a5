#pragma once

#include "widgets/app_theme.h"

#include <QColor>
#include <QString>
#include <optional>

class QFrame;
class QIcon;
class QToolButton;
class QWidget;

namespace ormelune {

// What the parts of the tree page share: their greys and red, their small
// buttons and lines, and how they write a missing text.
namespace BonsaiDetailLook {

inline const QColor kGrey = AppTheme::textHint;
inline const QColor kPanelGrey = AppTheme::subtle;
inline const QColor kRed = AppTheme::error;

// The value, or an empty text when there is none.
QString text(const std::optional<QString> &value);

// A flat button with an icon and a bold coloured label.
QToolButton *smallTextButton(const QString &label, const QIcon &icon, const QColor &color, QWidget *parent);
// A round icon button of `side` pixels, styled by the page's style sheet.
QToolButton *iconButton(const QIcon &icon, const QString &tip, QWidget *parent, int side = 36);
QFrame *divider(QWidget *parent, Qt::Orientation orientation = Qt::Horizontal);
// The camera on a picture tile.
QToolButton *cameraBadge(QWidget *parent);

} // namespace BonsaiDetailLook

} // namespace ormelune
