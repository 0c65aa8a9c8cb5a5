#pragma once

#include "widgets/app_theme.h"
#include "widgets/elided_label.h"

#include <QColor>
#include <QString>
#include <QWidget>

namespace ormelune {

// What the programme screens share in looks and words: a programme's colour,
// the month names, the round avatar that marks everything of a programme.
namespace ProgrammeLook {

inline const QColor kDefaultColor = AppTheme::slate;
inline const QColor kUnlinkRed = AppTheme::errorBright;
inline const QColor kGrey = AppTheme::textHint;

// A programme's stored colour text, opaque; the slate of the theme when it does not read.
QColor programmeColor(const QString &text);
// A task type's stored colour text, opaque; the hint grey of the theme when it does not read.
QColor typeColor(const QString &text);
// "rgba(r, g, b, a)" for style sheets.
QString css(const QColor &color, qreal opacity = 1.0);

// Takes a widget out of its page at once and deletes it later: it may be
// the one whose click is being handled.
void discard(QWidget *widget);

// One line of text cut with an ellipsis at whatever width it gets, styled
// with `style`; clicks go through it to the row below.
ElidedLabel *elidedLabel(const QString &text, const QString &style = {});

// A disc of the programme colour at 15 % holding a calendar mark in the full colour.
class Avatar : public QWidget
{
public:
    Avatar(const QColor &color, int side, QWidget *parent = nullptr, bool leaf = false);
    QColor color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color;
    bool m_leaf;
};

} // namespace ProgrammeLook

} // namespace ormelune
