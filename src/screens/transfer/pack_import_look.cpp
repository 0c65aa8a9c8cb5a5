/*
 * Builds the widgets and line-drawn marks that the pack import views have in common. The functions
 * keep no state: widgets belong to the parent passed in, and icons are painted by a small drawing
 * routine handed to LineIcons::drawn, in coordinates centred on (12, 12). addSpinner() and
 * setSpinning() work as a pair: the first puts a hidden spinner in a button once, the second swaps
 * it with the button's icon.
 */
#include "screens/transfer/pack_import_look.h"

#include "widgets/app_theme.h"
#include "widgets/library_look.h"
#include "widgets/line_icons.h"
#include "widgets/ui_helpers.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace ormelune {

namespace PackImportLook {

QFrame *card(const QString &name, const QString &ground, const QString &border, QWidget *parent)
{
    auto *frame = new QFrame(parent);
    frame->setObjectName(name);
    // The selector names this one frame. A plain QFrame rule would also reach the children, and
    // QLabel is a QFrame, so each label in the card would get its own border. `name` must
    // therefore be usable as a style sheet identifier, without spaces.
    frame->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 12px; }")
                             .arg(name, ground, border));
    return frame;
}

QLabel *iconLabel(const QIcon &icon, int side, QWidget *parent)
{
    auto *l = new QLabel(parent);
    l->setPixmap(icon.pixmap(side, side));
    l->setFixedSize(side, side);
    // Mouse events pass through the mark to the widget under it, so a click on the icon counts as
    // a click on its row.
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    return l;
}

QPushButton *filledButton(const QString &text, const QString &name, const QColor &ground, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setCursor(Qt::PointingHandCursor);
    b->setMinimumHeight(40);
    // The theme's @ names are resolved first, then %1 and %2 take the ground and its hover shade.
    // darker(115) divides the colour's brightness by 1.15, so 230 becomes 200.
    b->setStyleSheet(
        AppTheme::css(
            QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: @chipRadius;"
                           " padding: 6px 16px; font-weight: 600; }"
                           "QPushButton:hover { background: %2; }"
                           "QPushButton:disabled { background: @border; color: @background; }"))
            .arg(ground.name(), ground.darker(115).name()));
    return b;
}

// Call this once per button, since a widget takes a single layout. The button goes on painting its
// own text; the layout merely places the spinner over it, and the stretch after it holds it at the
// left edge. The spinner stays hidden until setSpinning() shows it.
BusySpinner *addSpinner(QPushButton *button, const QColor &color)
{
    auto *row = new QHBoxLayout(button);
    row->setContentsMargins(14, 0, 14, 0);
    auto *spinner = new BusySpinner(18, button);
    QPalette pal = spinner->palette();
    pal.setColor(QPalette::Highlight, color);
    spinner->setPalette(pal);
    spinner->hide();
    row->addWidget(spinner, 0, Qt::AlignVCenter);
    row->addStretch(1);
    return spinner;
}

// The button doesn't remember the icon it loses, so the caller passes the same one on each call to
// have it back when the spinning ends.
void setSpinning(QPushButton *button, BusySpinner *spinner, const QIcon &icon, bool spinning)
{
    spinner->setVisible(spinning);
    button->setIcon(spinning ? QIcon() : icon);
}

QLabel *wrapped(const QString &text, const QString &style, QWidget *parent)
{
    QLabel *l = UiHelpers::plainLabel(text, parent, style);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return l;
}

QIcon compareIcon(const QColor &color)
{
    return LineIcons::drawn([color](QPainter &p) {
        p.setPen(LineIcons::stroke(color, 1.8));
        p.drawRoundedRect(QRectF(3, 5, 7, 14), 1.5, 1.5);
        p.drawRoundedRect(QRectF(14, 5, 7, 14), 1.5, 1.5);
        p.drawLine(QPointF(12, 3), QPointF(12, 21));
    });
}

QIcon splitIcon(const QColor &color)
{
    return LineIcons::drawn([color](QPainter &p) {
        p.setPen(LineIcons::stroke(color, 1.8));
        // A stem rises to the fork at (12, 13), and each branch ends in an arrow head in an upper
        // corner.
        p.drawLine(QPointF(12, 21), QPointF(12, 13));
        p.drawLine(QPointF(12, 13), QPointF(5, 5));
        p.drawLine(QPointF(12, 13), QPointF(19, 5));
        p.drawLine(QPointF(5, 5), QPointF(5, 10));
        p.drawLine(QPointF(5, 5), QPointF(10, 5));
        p.drawLine(QPointF(19, 5), QPointF(14, 5));
        p.drawLine(QPointF(19, 5), QPointF(19, 10));
    });
}

QIcon mergeIcon(const QColor &color)
{
    return LineIcons::drawn([color](QPainter &p) {
        p.setPen(LineIcons::stroke(color, 1.8));
        // Two branches come down from the top, meet at (12, 11) and go on as one stem to an arrow
        // head at the bottom.
        p.drawLine(QPointF(5, 3), QPointF(12, 11));
        p.drawLine(QPointF(19, 3), QPointF(12, 11));
        p.drawLine(QPointF(12, 11), QPointF(12, 21));
        p.drawLine(QPointF(12, 21), QPointF(8, 17));
        p.drawLine(QPointF(12, 21), QPointF(16, 17));
    });
}

QIcon newItemIcon(const QColor &color)
{
    return LineIcons::drawn([color](QPainter &p) {
        p.setPen(LineIcons::stroke(color, 1.8));
        p.drawEllipse(QRectF(3, 3, 18, 18));
        p.drawLine(QPointF(12, 8), QPointF(12, 16));
        p.drawLine(QPointF(8, 12), QPointF(16, 12));
    });
}

QIcon expandIcon(bool expanded)
{
    return LineIcons::drawn([expanded](QPainter &p) {
        p.setPen(LineIcons::stroke(kGrey, 2.0));
        // The y axis grows downwards. Expanded, the tip at 8 lies above the base at 15 and the
        // chevron points up; collapsed, the tip at 16 lies below the base at 9 and it points down.
        const qreal tip = expanded ? 8 : 16, base = expanded ? 15 : 9;
        p.drawPolyline(QPolygonF({QPointF(6, base), QPointF(12, tip), QPointF(18, base)}));
    });
}

QIcon errorIcon(const QColor &color)
{
    return LineIcons::drawn([color](QPainter &p) {
        p.setPen(LineIcons::stroke(color, 2.0));
        p.drawEllipse(QRectF(3, 3, 18, 18));
        p.drawLine(QPointF(12, 7.5), QPointF(12, 13.5));
        // The dot of the exclamation mark is a single point, whose size comes from the pen's width
        // of 2.
        p.drawPoint(QPointF(12, 16.8));
    });
}

} // namespace PackImportLook

} // namespace ormelune
