#include "widgets/elided_label.h"

#include "widgets/shown_text.h"

#include <QPainter>

namespace ormelune {

ElidedLabel::ElidedLabel(const QString &text, QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setFullText(text);
}

void ElidedLabel::setFullText(const QString &text)
{
    // No more of a long text than a line can show is held, shown as the
    // tooltip or measured: a name stored long before its field had a bound
    // would otherwise be laid out whole at each paint.
    const QString shown = ShownText::head(text, ShownText::kMostOnOneLine);
    setText(shown);
    setToolTip(shown);
}

QSize ElidedLabel::sizeHint() const
{
    QString line = text();
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QMargins m = contentsMargins();
    return {fontMetrics().horizontalAdvance(line) + 2 + m.left() + m.right(),
            fontMetrics().height() + m.top() + m.bottom()};
}

QSize ElidedLabel::minimumSizeHint() const
{
    const QMargins m = contentsMargins();
    return {qMax(minimumWidth(), 16), fontMetrics().height() + m.top() + m.bottom()};
}

void ElidedLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setFont(font());
    p.setPen(palette().color(foregroundRole()));
    QString line = text();
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QRect r = contentsRect();
    p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, ShownText::elided(fontMetrics(), line, r.width()));
}

} // namespace ormelune
