#pragma once

#include <QString>

class QBoxLayout;
class QLabel;
class QToolButton;
class QWidget;

namespace ormelune {

// A flat button of a page view's bar: `text` (or an icon set later), its
// tool tip, a pointing hand.
QToolButton *barToolButton(QWidget *parent, const QString &name, const QString &text, const QString &tip);

// The zoom of a page view as its bar shows it: "−", the percentage, "+",
// named <prefix>ZoomOut, <prefix>ZoomLabel and <prefix>ZoomIn; the bar's
// style sheet gives their look.
struct ZoomButtons
{
    QToolButton *out = nullptr;
    QLabel *label = nullptr;
    QToolButton *in = nullptr;

    // Adds the three to `bar`, a layout of `parent`, the label at least
    // `labelWidth` wide.
    static ZoomButtons add(QBoxLayout *bar, QWidget *parent, const QString &prefix, int labelWidth);
    // "125 %".
    void show(double zoom) const;
};

} // namespace ormelune
