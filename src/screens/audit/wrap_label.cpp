/*
 * Breaks and paints plain text itself rather than leaving it to QLabel. The height given to
 * layouts and the painting both go through linesOf with the label's own font and line limit, so at
 * a given width the room reserved matches the lines drawn.
 */
#include "screens/audit/wrap_label.h"

#include <QPainter>
#include <QTextLayout>

namespace ormelune {

WrapLabel::WrapLabel(const QString &text, const QColor &color, QWidget *parent, int maxLines)
    : QLabel(parent), m_color(color), m_maxLines(maxLines)
{
    setTextFormat(Qt::PlainText);
    setText(text);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAttribute(Qt::WA_TranslucentBackground);
}

int WrapLabel::heightForWidth(int width) const
{
    // Stays one line tall even for a width of 0 or less, where linesOf returns nothing.
    return qMax(1, int(lines(width).size())) * fontMetrics().lineSpacing();
}

QSize WrapLabel::sizeHint() const
{
    int widest = 0;
    for (const QString &line : text().split(QLatin1Char('\n')))
        widest = qMax(widest, fontMetrics().horizontalAdvance(line));
    // A widest line of 700 pixels asks for 480 and the height it wraps to there; one of 200 asks
    // for 201.
    const int w = qMin(widest + 1, 480);
    return {w, heightForWidth(w)};
}

QSize WrapLabel::minimumSizeHint() const
{
    return {fontMetrics().averageCharWidth() * 6, fontMetrics().lineSpacing()};
}

void WrapLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setPen(m_color);
    p.setFont(font());
    const QFontMetrics fm = fontMetrics();
    // drawText takes the baseline, so the first line starts one ascent down.
    int y = fm.ascent();
    for (const QString &line : lines(width())) {
        p.drawText(0, y, line);
        y += fm.lineSpacing();
    }
}

QStringList WrapLabel::lines(int width) const
{
    return linesOf(text(), font(), width, m_maxLines);
}

QStringList WrapLabel::linesOf(const QString &text, const QFont &font, int width, int maxLines)
{
    QStringList out;
    if (width <= 0)
        return out;
    const QFontMetrics fm(font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    for (const QString &paragraph : text.split(QLatin1Char('\n'))) {
        QTextLayout layout(paragraph, font);
        layout.setTextOption(option);
        layout.beginLayout();
        bool any = false;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // The width must be set before the line's length is read, as this is what breaks it.
            line.setLineWidth(width);
            any = true;
            // With a limit of 2 and one line stored, the whole remainder of this paragraph becomes
            // the second line, elided only if too wide. Later paragraphs are dropped.
            if (maxLines > 0 && out.size() == maxLines - 1) {
                const QString rest = paragraph.mid(line.textStart());
                out << fm.elidedText(rest, Qt::ElideRight, width);
                layout.endLayout();
                return out;
            }
            out << paragraph.mid(line.textStart(), line.textLength()).trimmed();
        }
        layout.endLayout();
        if (!any)
            out << QString();
        if (maxLines > 0 && out.size() >= maxLines)
            return out;
    }
    return out;
}

} // namespace ormelune
