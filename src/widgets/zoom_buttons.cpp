/*
 * Creates the zoom-out button, percentage label and zoom-in button of a bar, places them in that
 * order and returns pointers to them; no signal is connected here.
 */
#include "widgets/zoom_buttons.h"

#include <QBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace ormelune {

QToolButton *barToolButton(QWidget *parent, const QString &name, const QString &text, const QString &tip)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(text);
    b->setToolTip(tip);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

ZoomButtons ZoomButtons::add(QBoxLayout *bar, QWidget *parent, const QString &prefix, int labelWidth)
{
    // Holds plain pointers: the widgets belong to `parent`, so copying or dropping the struct
    // deletes nothing.
    ZoomButtons z;
    z.out = barToolButton(parent, prefix + QStringLiteral("ZoomOut"), QStringLiteral("−"), QStringLiteral("Réduire"));
    z.in = barToolButton(parent, prefix + QStringLiteral("ZoomIn"), QStringLiteral("+"), QStringLiteral("Agrandir"));
    z.label = new QLabel(parent);
    z.label->setObjectName(prefix + QStringLiteral("ZoomLabel"));
    z.label->setMinimumWidth(labelWidth);
    z.label->setAlignment(Qt::AlignCenter);
    bar->addWidget(z.out);
    bar->addWidget(z.label);
    bar->addWidget(z.in);
    return z;
}

void ZoomButtons::show(double zoom) const
{
    // Rounds rather than truncates: 1.15 * 100 falls just under 115 in floating point and would
    // read 114.
    label->setText(QStringLiteral("%1 %").arg(qRound(zoom * 100)));
}

} // namespace ormelune
