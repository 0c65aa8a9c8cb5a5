#include "widgets/card_text.h"

#include <QFontMetrics>
#include <QTextLayout>

namespace ormelune {

namespace CardText {

namespace {

// More than a line of the widest window holds at the smallest text size.
constexpr int kMostPerLine = 600;

} // namespace

QStringList shownLines(const QString &text, const QFont &font, int width, int maxLines)
{
    QStringList lines;
    if (text.isEmpty() || maxLines <= 0 || width <= 0)
        return lines;
    QString head = text.left(qsizetype(maxLines) * kMostPerLine);
    const bool cut = head.size() < text.size();
    head.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(head, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    bool more = false;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        if (lines.size() == maxLines) {
            more = true;
            break;
        }
        line.setLineWidth(width);
        lines.append(head.mid(line.textStart(), line.textLength()).remove(QChar::LineSeparator));
    }
    layout.endLayout();
    if ((more || cut) && !lines.isEmpty()) {
        const QFontMetrics metrics(font);
        QString &last = lines.last();
        while (!last.isEmpty() && last.back().isSpace())
            last.chop(1);
        last = metrics.elidedText(last + QStringLiteral("…"), Qt::ElideRight, width);
        // A cut that falls after a space leaves no gap before the ellipsis.
        while (last.size() >= 2 && last.at(last.size() - 2).isSpace())
            last.remove(last.size() - 2, 1);
    }
    return lines;
}

} // namespace CardText

} // namespace ormelune
